#pragma once

#include <functional>

#include <adwaita.h>

#include "ravu/native/linux/gtk/object.hpp"

// Timed animations of a widget. Main thread only.
namespace ravu::gtk {

// Animates a value from `from` to `to` over the duration with an ease-out curve, calling `step`
// with each value; it starts at once. When the desktop asks for reduced motion the animation ends
// at once on its last value. The animation lives while the handle or the widget's frame clock
// holds it; dropping the handle skips it to its end.
// Whether GTK's settings let widgets animate: the widget's settings, or the default ones without
// a widget.
bool animations_enabled(GtkWidget* widget = nullptr);

class Animation {
 public:
  Animation() = default;
  Animation(GtkWidget* widget, double from, double to, unsigned milliseconds,
            std::function<void(double)> step);
  Animation(Animation&&) noexcept = default;
  Animation& operator=(Animation&& other) noexcept;
  ~Animation();

  bool running() const;

 private:
  Ref<AdwAnimation> animation_;
};

}  // namespace ravu::gtk
