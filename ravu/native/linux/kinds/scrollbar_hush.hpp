#pragma once

#include <optional>
#include <utility>

#include <gtk/gtk.h>

#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/gtk/source.hpp"

// Keeps a scrolled window's overlay scrollbar down through the fade that a move of its view
// starts, for a move that the person does not see as a scroll (the view made shorter under a bar
// that came above it, the row with the keys kept whole): the toolkit fades the scrollbar in at
// every change of the position. The scrollbar is back once that fade is over, at once when none
// began, and as soon as the pointer moves over the view. Main thread only.
namespace ravu::native::kinds {

class ScrollbarHush {
 public:
  ScrollbarHush() = default;
  ScrollbarHush(const ScrollbarHush&) = delete;
  ScrollbarHush& operator=(const ScrollbarHush&) = delete;
  ~ScrollbarHush() {
    end_.cancel();
    stop();
  }

  // Hushes the window's vertical scrollbar, unless it shows already.
  void start(GtkScrolledWindow* window);
  void stop();

 private:
  // Stops once the handler that asks for it has returned.
  void stop_soon();

  gtk::WeakRef<GtkWidget> bar_, window_;
  gtk::Ref<GtkEventController> watch_;
  gtk::Connection opacity_, motion_;
  gtk::Source quiet_, end_;
  bool rose_ = false;
  std::optional<std::pair<double, double>> pointer_;
};

}  // namespace ravu::native::kinds
