/*
 * Hangs a popover on a widget and drives it from the signals of that widget. A pointer move starts
 * a timed wait that ends in show(), while a leave, a press and an unmap each end in hide(), which
 * cancels the wait before closing the popover. let_go() undoes the set-up and runs on the widget's
 * destruction or the tip's, whichever comes first; the null popover it leaves behind is what later
 * calls check for.
 */
#include "ravu/native/linux/kinds/side_tip.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "ravu/native/linux/kinds/popover.hpp"

namespace ravu::native::kinds {
namespace {

// The toolkit's own wait before a tooltip shows.
constexpr unsigned kHoverMilliseconds = 500;

}  // namespace

SideTip::SideTip(GtkWidget* widget, std::string_view text) : widget_(widget) {
  popover_ = gtk_popover_new();
  gtk_widget_add_css_class(popover_, "ravu-side-tip");
  gtk_popover_set_position(GTK_POPOVER(popover_), GTK_POS_RIGHT);
  gtk_popover_set_has_arrow(GTK_POPOVER(popover_), false);
  gtk_popover_set_autohide(GTK_POPOVER(popover_), false);
  mark_uncomposited(popover_);
  gtk_widget_set_can_focus(popover_, false);
  gtk_widget_set_can_target(popover_, false);
  label_ = gtk_label_new(std::string(text).c_str());
  gtk_widget_set_can_focus(label_, false);
  // A screen reader has its words as the widget's description already.
  for (auto* hidden : {popover_, label_}) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(hidden), GTK_ACCESSIBLE_STATE_HIDDEN, true, -1);
  }
  gtk_popover_set_child(GTK_POPOVER(popover_), label_);
  gtk_widget_set_parent(popover_, widget_);

  motion_ = gtk::Ref<GtkEventController>::adopt(gtk_event_controller_motion_new());
  // Only a move of the pointer starts the wait, as for the toolkit's tooltips: not the pointer
  // found over the widget again where it rested, once a menu it opened has closed.
  entered_ = gtk::Connection::connect(
      motion_.get(), "motion", [this](GtkEventControllerMotion*, double x, double y) {
        // A move counts once it reaches a whole pixel on either axis: from (10, 10), (10.6, 9.5)
        // is ignored and (11, 10) counts. An ignored move leaves the remembered place as it was,
        // so slow drift adds up and counts in the end.
        if (pointer_ && std::abs(x - pointer_->first) < 1 && std::abs(y - pointer_->second) < 1) {
          return;
        }
        pointer_.emplace(x, y);
        if (!gtk_widget_get_visible(popover_)) {
          wait_ = gtk::Source::timeout(kHoverMilliseconds, [this] { show(); });
        }
      });
  left_ = gtk::Connection::connect(motion_.get(), "leave",
                                   [this](GtkEventControllerMotion*) { hide(); });
  press_ = gtk::Ref<GtkEventController>::adopt(GTK_EVENT_CONTROLLER(gtk_gesture_click_new()));
  // Button 0 means every button, and the capture phase sees the press before the widget's children
  // can claim it.
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press_.get()), 0);
  gtk_event_controller_set_propagation_phase(press_.get(), GTK_PHASE_CAPTURE);
  pressed_ = gtk::Connection::connect(press_.get(), "pressed",
                                      [this](GtkGestureClick*, int, double, double) { hide(); });
  // Adding a controller hands over one reference, so an extra one is taken: let_go() still needs
  // both to remove them.
  gtk_widget_add_controller(widget_, GTK_EVENT_CONTROLLER(g_object_ref(motion_.get())));
  gtk_widget_add_controller(widget_, GTK_EVENT_CONTROLLER(g_object_ref(press_.get())));
  unmapped_ = gtk::Connection::connect(widget_, "unmap", [this](GtkWidget*) { hide(); });
  destroyed_ = gtk::Connection::connect(widget_, "destroy", [this](GtkWidget*) { let_go(); });
}

SideTip::~SideTip() { let_go(); }

void SideTip::set_text(std::string_view text) {
  if (label_ == nullptr) return;
  gtk_label_set_text(GTK_LABEL(label_), std::string(text).c_str());
}

void SideTip::show() {
  if (popover_ != nullptr && gtk_widget_get_mapped(widget_)) {
    gtk_popover_popup(GTK_POPOVER(popover_));
  }
}

void SideTip::hide() {
  wait_.cancel();
  if (popover_ != nullptr && gtk_widget_get_visible(popover_)) {
    gtk_popover_popdown(GTK_POPOVER(popover_));
  }
}

// May run twice, as the second run stops at the null popover and no longer touches the widget. The
// signals go first, so unparenting the popover cannot call back into hide().
void SideTip::let_go() {
  wait_.cancel();
  entered_.disconnect();
  left_.disconnect();
  pressed_.disconnect();
  unmapped_.disconnect();
  destroyed_.disconnect();
  if (popover_ == nullptr) return;
  gtk_widget_remove_controller(widget_, motion_.get());
  gtk_widget_remove_controller(widget_, press_.get());
  gtk_widget_unparent(std::exchange(popover_, nullptr));
  label_ = nullptr;
}

}  // namespace ravu::native::kinds
