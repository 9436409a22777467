#pragma once

#include <cstdint>

#include "ravu/core/ui/builder.hpp"

// The regions of the compose window's tree, each drawn by one function. Built once, on first use
// of the descriptor; single-threaded like every tree.
namespace zarno::compose_view::tree {

using ravu::ui::Node;

// The bar: the title, Cancel and Send, and in the phone form the attach and delete buttons.
Node bar();
// The address fields, the From row and the subject.
Node fields();
// The body editor, the attachment chips and, in the desk form, the attach and delete buttons.
Node body();
// The picker of sending identities, pointing at the From row (node `from_line`).
Node from_menu(std::uint32_t from_line);
// The icon of a glyph of the application's font, with the desktop's symbolic icon of the same
// meaning beside it.
ravu::ui::Icon glyph(std::string_view name, std::string_view platform);

}  // namespace zarno::compose_view::tree
