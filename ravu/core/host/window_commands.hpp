#pragma once

#include <expected>

#include "ravu/core/runtime/runtime.hpp"

// The built-in commands of the scope "__window", through which pages and native code drive any
// window by its label.
namespace ravu::host {

// Registers "__window:list", "__window:current", "__window:show", "__window:hide",
// "__window:open_devtools", "__window:close_devtools", "__window:toggle_devtools",
// "__window:set_theme", "__window:get_theme", "__window:set_menu_visible" and
// "__window:is_menu_visible", in this order; stops at the first name that is taken. The handlers
// run on the request's worker thread and reach the window through its host. Called on the
// building thread.
std::expected<void, runtime::RegisterError> register_window_commands(runtime::Runtime& runtime);

}  // namespace ravu::host
