#pragma once

#include <utility>

#include <glib-object.h>

#include "ravu/native/linux/gtk/callback.hpp"
#include "ravu/native/linux/gtk/object.hpp"

// Scoped signal connections that take a lambda. Main thread only, like the objects they watch.
namespace ravu::gtk {

// One signal handler. Dropping the value disconnects it, unless the object has gone already; the
// lambda is destroyed when the handler is disconnected or the object finalised.
class Connection {
 public:
  Connection() = default;
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  ~Connection();

  // Connects the lambda to the detailed signal of the object. The lambda takes the signal's own
  // parameters (the emitting object first) and returns the signal's result type.
  template <class F>
  static Connection connect(gpointer object, const char* signal, F f, bool after = false) {
    using Call = typename Signature<F>::template Apply<Trampoline>;
    return attach(object, signal, G_CALLBACK(&Call::template call<F>), Boxed<F>::make(std::move(f)),
                  &Boxed<F>::destroy_closure, after);
  }

  void disconnect();
  bool connected() const;

 private:
  template <class R, class... A>
  struct Trampoline {
    template <class F>
    static R call(A... args, gpointer data) noexcept {
      return guarded("signal handler", [&] { return (*static_cast<F*>(data))(args...); });
    }
  };

  static Connection attach(gpointer object, const char* signal, GCallback callback, gpointer data,
                           GClosureNotify destroy, bool after);

  WeakRef<GObject> object_;
  gulong id_ = 0;
};

}  // namespace ravu::gtk
