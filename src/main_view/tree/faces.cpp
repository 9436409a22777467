/*
 * Draws an avatar from the current row's initials and color, so its rows must supply both fields.
 */
#include "src/main_view/tree/regions.hpp"

namespace zarno::main_view::tree {

using ravu::ui::field;
using ravu::ui::prop;

Node person_face() {
  return ravu::ui::nodes::avatar(prop("initials", field("initials")),
                                 prop("color", field("color")));
}

}  // namespace zarno::main_view::tree
