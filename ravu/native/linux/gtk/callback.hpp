#pragma once

#include <exception>
#include <type_traits>
#include <utility>

#include <glib-object.h>

// Calls C++ code from a C callback. An exception means a bug; it must never unwind through GLib,
// so every callback of the GTK layer runs its body through `guarded`, which logs the exception as a
// critical and answers a value-initialised result instead.
namespace ravu::gtk {

// Reports the exception in flight as a panic caught at `where` and logs it as a GLib critical.
void report_callback_exception(const char* where) noexcept;

template <class F>
auto guarded(const char* where, F&& body) noexcept -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  try {
    return std::forward<F>(body)();
  } catch (...) {
    report_callback_exception(where);
    if constexpr (!std::is_void_v<R>) return R{};
  }
}

// The argument and result types of a lambda's call operator.
template <class F>
struct Signature : Signature<decltype(&F::operator())> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...) const> {
  using Result = R;
  template <template <class, class...> class T>
  using Apply = T<R, A...>;
};
template <class C, class R, class... A>
struct Signature<R (C::*)(A...)> : Signature<R (C::*)(A...) const> {};

// A heap copy of a callable, deleted by `destroy`: the user data of a GLib callback.
template <class F>
struct Boxed {
  static gpointer make(F f) { return new F(std::move(f)); }
  static void destroy(gpointer data) noexcept { delete static_cast<F*>(data); }
  static void destroy_closure(gpointer data, GClosure*) noexcept { destroy(data); }
};

}  // namespace ravu::gtk
