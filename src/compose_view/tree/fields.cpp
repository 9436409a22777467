#include "src/compose_view/slots.hpp"
#include "src/compose_view/tree/regions.hpp"

namespace zarno::compose_view::tree {
namespace {

using namespace ravu::ui::nodes;
using ravu::ui::entries;
using ravu::ui::gap;
using ravu::ui::prop;

// An address field, offering the names of the people known to the message and marking each
// piece that is no address with the reason.
Node address(std::string id, std::string label, ravu::ui::InputSlot value, Action changed,
             bool placeholder) {
  auto field = token_field(prop("label", std::move(label)), prop("presentation", "line"),
                           prop("text", value), entries("names", input::people, "address", "name"),
                           entries("faults", input::address_faults, "address", "reason"))
                   .id(std::move(id))
                   .on("change", changed, carried(changed));
  if (placeholder) field = std::move(field).prop("placeholder", "Add people");
  return field;
}

// The To field with its Cc/Bcc button, then the Cc and Bcc fields when they are shown. Tab from To
// stops on Cc/Bcc, where a person on the way to the subject may type at once: the words go on into
// the next field instead of being lost. The phone form names its nodes apart and leaves out the
// placeholders.
Node addresses(bool phone) {
  const std::string suffix = phone ? "-phone" : "";
  auto to = address("to" + suffix, "To", input::to, Action::to_changed, !phone)
                .prop("grow", true)
                .autofocus();
  auto line = phone ? row(gap("control"), std::move(to)) : row(prop("align", "end"), std::move(to));
  line.add(when(prop("shown", input::extra_hidden),
                row(prop("edge", "bottom"), prop("padding", "none tight none none"),
                    button("Cc/Bcc")
                        .id("show-extra" + suffix)
                        .prop("emphasis", "link")
                        .prop("typing", "onward")
                        .on_press(Action::show_extra))));
  return column(std::move(line),
                when(prop("shown", input::extra_shown),
                     address("cc" + suffix, "Cc", input::cc, Action::cc_changed, !phone),
                     address("bcc" + suffix, "Bcc", input::bcc, Action::bcc_changed, !phone)));
}

// The sender: a row that opens the identity picker, or a free text field without identities. It
// stands, and Tab reaches it, between the addresses and the subject.
Node from_row() {
  return match(
      prop("value", input::from_shape),
      case_(prop("case", "pick"),
            row(prop("label", input::from_name), prop("edge", "bottom"),
                prop("height", "form-line"), gap("control"), prop("padding", input::from_padding),
                text("From").id("from-name").prop("tone", "muted"),
                text(input::from_label).id("from-value").prop("truncate", true),
                icon(prop("name", glyph("chevrons-up-down", "pan-down-symbolic"))))
                .id("from-line")
                .on_press(Action::toggle_from)),
      case_(prop("case", "free"),
            text_field(prop("label", "From"), prop("text", input::from),
                       prop("placeholder", "you@example.com"))
                .id("from-free")
                .on("change", Action::from_changed, carried(Action::from_changed))));
}

}  // namespace

Node fields() {
  // The subject line stands whole under the addresses, however many there are: those and the From
  // row stand at their full height before the files and the body give up any of theirs, and only
  // a window too short for that and the body's least makes them scroll, above the subject. The
  // field with the keyboard stays in sight as the window or the fields around it change size.
  return column(
      prop("padding", input::fields_padding), prop("card", input::two_panels),
      scroll(prop("fit", "content"), prop("min-height", "compose-fields"), prop("gutter", "auto"),
             prop("label", "Message header"), prop("keep-focus", true),
             column(prop("padding", input::fields_room),
                    match(prop("value", input::form), case_(prop("case", "desk"), addresses(false)),
                          case_(prop("case", "phone"), addresses(true))),
                    from_row())),
      // The subject line stands as tall as the address lines above it. Enter in it goes on to the
      // body, as Tab does.
      column(
          prop("padding", input::subject_room),
          row(prop("padding", "tight none"),
              text_field(prop("label", "Subject"), prop("presentation", "line"),
                         prop("text", input::subject), prop("grow", true), prop("enter", "onward"))
                  .id("subject")
                  .on("change", Action::subject_changed, carried(Action::subject_changed))
                  .on("selection", Action::subject_selected, carried(Action::subject_selected)))));
}

}  // namespace zarno::compose_view::tree
