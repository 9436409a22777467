#include <limits>

#include "src/compose_view/attachment.hpp"
#include "src/compose_view/slots.hpp"
#include "src/compose_view/tree/regions.hpp"

namespace zarno::compose_view::tree {
namespace {

static_assert(kAttachmentLimit <= std::numeric_limits<std::uint32_t>::max());

using namespace ravu::ui::nodes;
using ravu::ui::field;
using ravu::ui::gap;
using ravu::ui::prop;

// One attached file: its badge, its name, its size and the button that removes it.
Node attachment_chip() {
  return row(gap("tight"), prop("fill", "bg.panel-2"), prop("radius", "control"),
             prop("padding", "tight"), prop("align", "center"),
             badge(field("badge")).id("attachment-badge"),
             text(field("name")).id("attachment-name").prop("truncate", true),
             text(field("size")).id("attachment-size").style("caption").prop("tone", "faint"),
             button(prop("label", field("remove-label")))
                 .id("attachment-remove")
                 .prop("icon", glyph("x", "window-close-symbolic"))
                 .prop("emphasis", "inline")
                 .prop("presentation", "icon")
                 .on_press(Action::remove_attachment));
}

// The desk form's buttons under the body.
Node desk_tools() {
  return match(prop("value", input::form),
               case_(prop("case", "desk"),
                     row(prop("padding", "tight control tight control"),
                         button("Attach")
                             .id("attach-desk")
                             .prop("icon", glyph("paperclip", "mail-attachment-symbolic"))
                             .prop("emphasis", "plain")
                             .prop("presentation", "icon")
                             .on_press(Action::attach),
                         row(prop("grow", true)),
                         button("Delete draft")
                             .id("delete-draft")
                             .prop("icon", glyph("trash-2", "user-trash-symbolic"))
                             .prop("emphasis", "plain")
                             .prop("presentation", "icon")
                             .on_press(Action::delete_draft))));
}

}  // namespace

Node body() {
  return column(
      prop("grow", true),
      column(
          gap("control"), prop("grow", true), prop("padding", input::body_padding),
          prop("card", input::two_panels),
          // Why Send was refused, under the fields that hold the address at fault.
          text(input::send_refused, prop("tone", "danger"), prop("announce", "polite"))
              .id("send-refused"),
          // The editor keeps room for its formatting bar and two lines of text,
          // however many fields and files stand around it.
          column(prop("height", "compose-body"), prop("grow", true),
                 web(prop("mode", "app"), prop("source", "editor.html"), prop("value", input::body),
                     prop("label", "Message"), prop("fit", "fill"), prop("grow", true),
                     prop("paste-limit", static_cast<std::uint32_t>(kAttachmentLimit)))
                     .id("body")
                     .on("change", Action::body_changed, carried(Action::body_changed))
                     .on("submit", Action::send, carried(Action::send))),
          // Past two lines of files, the files scroll. Without files the pane
          // is not there, so that it is no stop on the way through with Tab.
          when(prop("shown", input::files_shown),
               scroll(prop("max-height", "attachments"), prop("gutter", "auto"),
                      prop("label", "Attached files"),
                      column(prop("padding", "none none tight none"),
                             row(prop("wrap", true), gap("tight"),
                                 repeat(attachment_chip())
                                     .rows(input::attachments, "id",
                                           {"badge", "name", "size", "remove-label"})
                                     .id("attachments"))))),
          // Files that could not be attached are named here, beside the files.
          text(input::refused_files, prop("tone", "danger"), prop("announce", "polite"))
              .id("refused-files")),
      desk_tools());
}

}  // namespace zarno::compose_view::tree
