/*
 * Builds the compose window's toolbar for both of its forms, with the `form` input choosing
 * between them. The nodes hold no state: they name input slots for what they show and actions for
 * what a press does, and `read_action` turns the resulting event back into an action. The icon
 * helper here also serves the body and the address fields.
 */
#include "ravu/core/ui/icon_font.hpp"
#include "src/compose_view/slots.hpp"
#include "src/compose_view/tree/regions.hpp"

namespace zarno::compose_view::tree {

using namespace ravu::ui::nodes;
using ravu::ui::prop;

// Attach and Delete draft stand here for the phone form alone; `desk_tools` offers the same
// actions under the body in the desk form, with ids of their own. Send fires the same action as
// the editor's "submit".
Node bar() {
  return toolbar(
      start(match(prop("value", input::form),
                  case_(prop("case", "desk"),
                        row(prop("padding", input::title_lead),
                            text(input::window_title).id("bar-title").style("title"))),
                  case_(prop("case", "phone"),
                        text(input::window_title).id("sheet-title").style("sheet-title")))),
      center(row()),
      end(button("Cancel")
              .id("cancel")
              .prop("emphasis", "link")
              .prop("accelerator", "escape")
              .on_press(Action::close),
          button("Send")
              .id("send")
              .prop("icon", glyph("send", "mail-send-symbolic"))
              .prop("emphasis", input::send_emphasis)
              .prop("enabled", input::can_send)
              .prop("accelerator", "primary+enter")
              .on_press(Action::send)),
      bottom(start(match(prop("value", input::form),
                         case_(prop("case", "phone"),
                               button("Attach")
                                   .id("attach")
                                   .prop("icon", glyph("paperclip", "mail-attachment-symbolic"))
                                   .prop("presentation", "icon")
                                   .on_press(Action::attach)))),
             end(match(prop("value", input::form),
                       case_(prop("case", "phone"),
                             button("Delete draft")
                                 .id("delete-draft-phone")
                                 .prop("icon", glyph("trash-2", "user-trash-symbolic"))
                                 .prop("presentation", "icon")
                                 .on_press(Action::delete_draft))))));
}

// Falls back to an icon built from the two names when the font lookup yields none, so callers get
// an icon either way.
ravu::ui::Icon glyph(std::string_view name, std::string_view platform) {
  return ravu::ui::font_icon(name, platform)
      .value_or(ravu::ui::Icon{std::string(name), std::string(platform), 0});
}

}  // namespace zarno::compose_view::tree
