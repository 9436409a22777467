#pragma once

#include <string_view>

#include "src/engine/store.hpp"

// How the appearance preferences reach the windows; `App::apply_design` applies them.
namespace zarno::app {

// The word of the scheme, as a window's configuration and theme command take it: "light",
// "dark" or "system". Pure.
std::string_view scheme_word(store::Scheme scheme);

// The scheme word the windows' theme command takes: the chosen scheme under Zarno's theme, and
// "system" under the desktop's own look, which follows the desktop. Pure.
std::string_view theme_word(store::Look look, store::Scheme scheme);

}  // namespace zarno::app
