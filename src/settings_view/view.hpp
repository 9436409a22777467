#pragma once

#include <expected>
#include <memory>

#include "ravu/core/ui/action.hpp"
#include "ravu/core/ui/descriptor.hpp"
#include "ravu/core/ui/view.hpp"
#include "ravu/core/ui/view_error.hpp"
#include "src/engine/app.hpp"
#include "src/engine/runtime_handle.hpp"

namespace zarno::settings_view {

class SettingsView;

// The settings window as a view type of the native UI runtime, registered under the name
// "settings".
struct Settings {
  // The window's description: its node tree over `input_specs` and `choice_sets`. Built once,
  // on first use; any thread may read it.
  static const ravu::ui::ViewDescriptor& descriptor();

  // Runs the action an event names on the window's controller. Fails, calling nothing, for an
  // action index beyond the last, a payload that is missing or of the wrong kind, or a keyed
  // action without its row key. Called on the UI runtime's event worker, one event at a time.
  static std::expected<void, ravu::ui::EventError> dispatch(SettingsView& view,
                                                            const ravu::ui::ViewHandle& handle,
                                                            const ravu::ui::ActionEvent& event);
};

// Registers the settings window under "settings": each window of it gets its own controller over
// the shared application, with its background work on `runtime`. Called once, by the
// application's view registration.
std::expected<void, ravu::ui::ViewError> add_view(ravu::ui::Views& views,
                                                  std::shared_ptr<app::App> app,
                                                  engine::RuntimeHandle runtime);

}  // namespace zarno::settings_view
