/*
 * Builds a toast whose text, icon and action label all come from inputs; its "action" event fires
 * undo and its "hold" event fires notice_held.
 */
#include "src/main_view/tree/regions.hpp"

namespace zarno::main_view::tree {

using namespace ravu::ui::nodes;
using ravu::ui::prop;

Node notice() {
  return fires(fires(toast(prop("text", input::notice), prop("icon", input::notice_glyph),
                           prop("action-label", input::notice_action))
                         .id("notice")
                         .choices("NoticeGlyph"),
                     "action", Action::undo),
               "hold", Action::notice_held);
}

}  // namespace zarno::main_view::tree
