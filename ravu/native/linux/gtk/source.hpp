#pragma once

#include <type_traits>
#include <utility>

#include <gtk/gtk.h>

#include "ravu/native/linux/gtk/callback.hpp"
#include "ravu/native/linux/gtk/object.hpp"

// Scoped main-loop sources and frame-clock ticks. A handle is used on the thread that runs the
// default main context (the GTK main thread).
namespace ravu::gtk {

// An idle or timeout source on the default main context. The lambda returns nothing (the source
// runs once) or a bool (true to run again). Dropping the handle removes the source; the lambda is
// destroyed when the source ends either way.
class Source {
 public:
  Source() = default;
  Source(Source&& other) noexcept : source_(std::exchange(other.source_, nullptr)) {}
  Source& operator=(Source&& other) noexcept {
    if (this != &other) {
      cancel();
      source_ = std::exchange(other.source_, nullptr);
    }
    return *this;
  }
  ~Source() { cancel(); }

  template <class F>
  static Source idle(int priority, F f) {
    return attach(g_idle_source_new(), priority, &call<F>, Boxed<F>::make(std::move(f)),
                  &Boxed<F>::destroy);
  }
  template <class F>
  static Source timeout(unsigned milliseconds, F f) {
    return attach(g_timeout_source_new(milliseconds), G_PRIORITY_DEFAULT, &call<F>,
                  Boxed<F>::make(std::move(f)), &Boxed<F>::destroy);
  }

  void cancel();
  // Whether the source is still attached (it has not run its last time and was not cancelled).
  bool active() const;

 private:
  template <class F>
  static gboolean call(gpointer data) noexcept {
    return guarded("main loop source", [&]() -> gboolean {
      auto& f = *static_cast<F*>(data);
      if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
        f();
        return G_SOURCE_REMOVE;
      } else {
        return f() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      }
    });
  }
  static Source attach(GSource* source, int priority, GSourceFunc call, gpointer data,
                       GDestroyNotify destroy);

  GSource* source_ = nullptr;  // Our own reference.
};

// A frame-clock tick callback of a widget. The lambda takes the frame clock and returns true to
// keep ticking. Dropping the handle removes the callback while the widget lives.
class Tick {
 public:
  Tick() = default;
  Tick(Tick&& other) noexcept : widget_(other.widget_), id_(std::exchange(other.id_, 0)) {
    other.widget_.set(nullptr);
  }
  Tick& operator=(Tick&& other) noexcept {
    if (this != &other) {
      cancel();
      widget_ = other.widget_;
      id_ = std::exchange(other.id_, 0);
      other.widget_.set(nullptr);
    }
    return *this;
  }
  ~Tick() { cancel(); }

  template <class F>
  static Tick add(GtkWidget* widget, F f) {
    return attach(widget, &call<F>, Boxed<F>::make(std::move(f)), &Boxed<F>::destroy);
  }
  void cancel();

 private:
  template <class F>
  static gboolean call(GtkWidget*, GdkFrameClock* clock, gpointer data) noexcept {
    return guarded("tick callback", [&]() -> gboolean {
      return (*static_cast<F*>(data))(clock) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    });
  }
  static Tick attach(GtkWidget* widget, GtkTickCallback call, gpointer data,
                     GDestroyNotify destroy);

  WeakRef<GtkWidget> widget_;
  guint id_ = 0;
};

}  // namespace ravu::gtk
