#pragma once

#include <string>
#include <string_view>

#include "ravu/native/linux/nodes/node.hpp"

// The window kind's services to the rest of the host: the window's bars, its size class and its
// minimise action. Main thread only.
namespace ravu::native::kinds {

// Brings the window's header bar in line with its decorations, the root's "window-icon" and what
// the window manager offers (minimise, maximise).
void sync_bars(nodes::UiState& state);
// Gives the window a "window.minimize" action that minimises it, or hides it where it cannot be
// minimised; for windows that hide instead of closing.
void enable_hide_on_minimize(nodes::UiState& state);
// The size class of a window of that width, from a "size-classes" table such as "compact:720":
// the name of the first entry whose limit is above the width, else "regular".
std::string size_class_at(const nodes::json::Object& props, int width);
// Whether the window is in its "compact" size class now.
bool window_compact(const nodes::UiState& state);
// The decoration layout with "icon", "maximize" or "minimize" dropped, and "minimize" added at
// the start of the end side.
struct LayoutEdits {
  bool drop_icon = false, drop_maximize = false, drop_minimize = false, add_minimize = false;
};
std::string rewrite_decoration_layout(std::string_view layout, const LayoutEdits& edits);

}  // namespace ravu::native::kinds
