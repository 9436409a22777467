#pragma once

#include <expected>

#include "ravu/core/ui/action.hpp"
#include "ravu/core/ui/descriptor.hpp"
#include "ravu/core/ui/view.hpp"

namespace zarno::main_view {

class MainView;

// The main window as a view type of the native UI runtime, registered under the name "zarno".
struct Zarno {
  // The window's description: its node tree over `input_specs` and `choice_sets`. Built once,
  // on first use; any thread may read it.
  static const ravu::ui::ViewDescriptor& descriptor();

  // Runs the action an event names on the window's controller. Fails, calling nothing, for an
  // action index beyond the last, a payload that is missing or of the wrong kind, or a keyed
  // action without its row key. Called on the UI runtime's event worker, one event at a time.
  static std::expected<void, ravu::ui::EventError> dispatch(MainView& view,
                                                            const ravu::ui::ViewHandle& handle,
                                                            const ravu::ui::ActionEvent& event);
};

}  // namespace zarno::main_view
