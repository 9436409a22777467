/*
 * Puts a CSS class on a window's vertical scrollbar when its view moves, and takes it off again
 * once the toolkit's fade has run its course. start() arms three watches: a timeout for a fade
 * that never begins, the bar's opacity, and the pointer's motion over the window. Each of them
 * ends in stop(), which undoes all that start() set up and may be called when nothing is hushed.
 */
#include "ravu/native/linux/kinds/scrollbar_hush.hpp"

#include <cmath>

namespace ravu::native::kinds {
namespace {

constexpr const char* kHushed = "ravu-hushed";
// How soon a fade begins after the move that starts it.
constexpr unsigned kFadeBegins = 250;

}  // namespace

void ScrollbarHush::start(GtkScrolledWindow* window) {
  auto* bar = gtk_scrolled_window_get_vscrollbar(window);
  if (bar == nullptr || !gtk_scrolled_window_get_overlay_scrolling(window)) return;
  if (bar_.lock()) {
    // Hushed already: the new move's fade is waited for too.
    if (!rose_) quiet_ = gtk::Source::timeout(kFadeBegins, [this] { stop(); });
    return;
  }
  if (gtk_widget_get_opacity(bar) > 0) return;
  bar_.set(bar);
  window_.set(GTK_WIDGET(window));
  rose_ = false;
  pointer_.reset();
  gtk_widget_add_css_class(bar, kHushed);
  opacity_ = gtk::Connection::connect(bar, "notify::opacity", [this](GtkWidget* at, GParamSpec*) {
    if (gtk_widget_get_opacity(at) > 0) {
      // rose_ tells the zero opacity before the fade from the zero after it; only the latter ends
      // the hush.
      rose_ = true;
      quiet_.cancel();
    } else if (rose_) {
      stop_soon();
    }
  });
  quiet_ = gtk::Source::timeout(kFadeBegins, [this] {
    if (!rose_) stop();
  });
  watch_ = gtk::Ref<GtkEventController>::adopt(gtk_event_controller_motion_new());
  gtk_event_controller_set_propagation_phase(watch_.get(), GTK_PHASE_CAPTURE);
  // The first motion may be the window's own, handed again where the pointer rests.
  motion_ = gtk::Connection::connect(
      watch_.get(), "motion", [this](GtkEventControllerMotion*, double x, double y) {
        if (!pointer_) {
          pointer_.emplace(x, y);
        } else if (std::abs(x - pointer_->first) >= 1 || std::abs(y - pointer_->second) >= 1) {
          stop_soon();
        }
      });
  // The window takes over the reference it is handed, so the extra one leaves watch_ its own,
  // which stop() needs to remove the controller.
  gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(g_object_ref(watch_.get())));
}

void ScrollbarHush::stop_soon() {
  // stop() disconnects the very handlers that call this and removes their controller, so it runs
  // from the main loop and not inside them.
  end_ = gtk::Source::idle(G_PRIORITY_HIGH, [this] { stop(); });
}

void ScrollbarHush::stop() {
  quiet_.cancel();
  opacity_.disconnect();
  motion_.disconnect();
  if (auto window = window_.lock(); window && watch_) {
    gtk_widget_remove_controller(window.get(), watch_.get());
  }
  watch_ = gtk::Ref<GtkEventController>();
  if (auto bar = bar_.lock()) gtk_widget_remove_css_class(bar.get(), kHushed);
  bar_.set(nullptr);
  window_.set(nullptr);
}

}  // namespace ravu::native::kinds
