#pragma once

#include <string_view>

#include "ravu/native/linux/nodes/node.hpp"

// What the icon-like kinds (icons, dots, avatars) tell assistive technology, and the application's
// own icon that the app icon and a button's face show. Main thread only.
namespace ravu::native::kinds {

// "img" when the node's name prop is non-empty or the node has an accessible id, else "": an
// icon is an image for assistive technology only when something names it.
std::string_view icon_describe(nodes::Node& node);

// A new image of the application's own icon in the window: the icon file the window was given,
// when one was and it loads; otherwise the themed icon named by the id of the window's
// application when the icon theme of its display has it, else a generic application icon.
GtkWidget* app_icon_image(const nodes::UiState* window);

}  // namespace ravu::native::kinds
