#pragma once

#include <string_view>

#include "ravu/native/linux/nodes/node.hpp"

// What the icon-like kinds (icons, dots, avatars) tell assistive technology. Main thread only.
namespace ravu::native::kinds {

// "img" when the node's name prop is non-empty or the node has an accessible id, else "": an
// icon is an image for assistive technology only when something names it.
std::string_view icon_describe(nodes::Node& node);

}  // namespace ravu::native::kinds
