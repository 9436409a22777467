/*
 * Brings up the settings window on a seed. `focused` stays empty when no live window is in the
 * slot, and only then is a new one created; a failed focus returns its error instead.
 */
#include "src/engine/settings_window.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "src/engine/app.hpp"
#include "src/engine/window_ops.hpp"

namespace zarno::app {

std::expected<void, std::string> show_settings(App& app, settings_view::SettingsSeed seed) {
  auto focused = app.settings_window.with(
      [&](std::weak_ptr<SettingsWindow>& slot) -> std::optional<std::expected<void, std::string>> {
        auto view = slot.lock();
        if (!view) return std::nullopt;
        view->apply_seed(seed);
        if (auto focus = window_ops()->focus("settings"); !focus) {
          return std::unexpected(focus.error().full());
        }
        return std::expected<void, std::string>{};
      });
  if (focused) return *focused;
  // Set before the creation, because the opening window reads it.
  app.settings_seed.set(std::move(seed));
  return create_window(app, "settings");
}

}  // namespace zarno::app
