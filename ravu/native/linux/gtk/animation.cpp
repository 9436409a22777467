/*
 * Drives a value over time with a libadwaita timed animation and hands each value to a step
 * callback boxed on the heap. The animation target owns that box and deletes it along with itself.
 * The handle holds a reference to the animation, and replacing or destroying the handle skips the
 * animation to its end.
 */
#include "ravu/native/linux/gtk/animation.hpp"

#include <memory>

#include "ravu/native/linux/gtk/callback.hpp"
#include "ravu/native/linux/gtk/compat.hpp"

namespace ravu::gtk {
namespace {

using Step = std::function<void(double)>;

}  // namespace

Animation::Animation(GtkWidget* widget, double from, double to, unsigned milliseconds, Step step) {
  auto* target = adw_callback_animation_target_new(
      [](double value, gpointer data) {
        guarded("animation step", [&] { (*static_cast<Step*>(data))(value); });
      },
      std::make_unique<Step>(std::move(step)).release(),
      [](gpointer data) { delete static_cast<Step*>(data); });
  animation_ = Ref<AdwAnimation>::adopt(
      adw_timed_animation_new(widget, from, to, reduced_motion() ? 0 : milliseconds, target));
  adw_timed_animation_set_easing(ADW_TIMED_ANIMATION(animation_.get()), ADW_EASE_OUT_CUBIC);
  adw_animation_play(animation_.get());
}

// The old animation is skipped before its reference goes; otherwise the frame clock could keep it
// playing beside the new one.
Animation& Animation::operator=(Animation&& other) noexcept {
  if (this != &other) {
    if (animation_) adw_animation_skip(animation_.get());
    animation_ = std::move(other.animation_);
  }
  return *this;
}

// Skipping an unfinished animation runs the step once more with the final value, so whatever the
// step captures must still be alive here.
Animation::~Animation() {
  if (animation_) adw_animation_skip(animation_.get());
}

bool Animation::running() const {
  return animation_ && adw_animation_get_state(animation_.get()) == ADW_ANIMATION_PLAYING;
}

bool animations_enabled(GtkWidget* widget) {
  auto* settings = widget != nullptr ? gtk_widget_get_settings(widget) : gtk_settings_get_default();
  gboolean enabled = true;
  if (settings != nullptr) g_object_get(settings, "gtk-enable-animations", &enabled, nullptr);
  return enabled != FALSE;
}

}  // namespace ravu::gtk
