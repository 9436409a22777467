#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include <gtk/gtk.h>

#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/gtk/source.hpp"

// A tooltip that stands beside its widget, after its end, where the toolkit's own stands below
// it: in a column of places, a tooltip below a place covers the next one. It shows once the
// pointer has moved onto the widget and rested there for the toolkit's hover time, and goes when
// the pointer leaves or presses, or the widget is unmapped; it takes neither the keys nor the
// pointer. Owned by the
// state of the widget's node, which it must not outlive; main thread only.
namespace ravu::native::kinds {

class SideTip {
 public:
  SideTip(GtkWidget* widget, std::string_view text);
  ~SideTip();
  SideTip(const SideTip&) = delete;
  SideTip& operator=(const SideTip&) = delete;

  void set_text(std::string_view text);

 private:
  void show();
  void hide();
  void let_go();

  GtkWidget* widget_;
  GtkWidget* popover_ = nullptr;  // A child of the widget until the tip or the widget goes.
  GtkWidget* label_ = nullptr;    // Owned by the popover.
  gtk::Ref<GtkEventController> motion_, press_;
  gtk::Connection entered_, left_, pressed_, unmapped_, destroyed_;
  gtk::Source wait_;
  std::optional<std::pair<double, double>> pointer_;  // Where the pointer last moved to on it.
};

}  // namespace ravu::native::kinds
