#include "src/main_view/tree/regions.hpp"

namespace zarno::main_view::tree {

using namespace ravu::ui::nodes;
using ravu::ui::prop;

Node notice() {
  return fires(toast(prop("text", input::notice), prop("icon", input::notice_glyph),
                     prop("action-label", input::notice_action))
                   .id("notice")
                   .choices("NoticeGlyph"),
               "action", Action::undo);
}

}  // namespace zarno::main_view::tree
