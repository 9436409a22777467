/*
 * Registers the settings view with a factory that opens a SettingsView for a given window, and
 * hands a registration error back to the caller.
 */
#include "src/client/window_invoke.hpp"
#include "src/settings_view/controller.hpp"
#include "src/settings_view/view.hpp"

namespace zarno::settings_view {

std::expected<void, ravu::ui::ViewError> add_view(ravu::ui::Views& views,
                                                  std::shared_ptr<app::App> app,
                                                  engine::RuntimeHandle runtime) {
  return views.add<Settings>(
      [app = std::move(app), runtime = std::move(runtime)](
          ravu::ui::ViewHandle handle, std::shared_ptr<ravu::ui::NativeWindow> window) {
        // This copies the window pointer, so it must come before window is moved below. app and
        // runtime are copied out of the captures, which leaves them whole for another call.
        auto invoke = std::make_shared<client::WindowInvoke>(window);
        return SettingsView::open({.app = app,
                                   .handle = std::move(handle),
                                   .window = std::move(window),
                                   .invoke = std::move(invoke),
                                   .runtime = runtime});
      });
}

}  // namespace zarno::settings_view
