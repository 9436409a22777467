/*
 * Builds the popover from which the user picks the identity a message is sent from. `from_menu`
 * holds two lists over the same rows, `input::identities`, and the form input decides which one
 * shows. Both lists answer a pick with the same action, so the code behind it need not know the
 * form.
 */
#include "src/compose_view/slots.hpp"
#include "src/compose_view/tree/regions.hpp"

namespace zarno::compose_view::tree {
namespace {

using namespace ravu::ui::nodes;
using ravu::ui::field;
using ravu::ui::gap;
using ravu::ui::prop;

// The row fields that the bindings of both lists draw on. Only the phone list binds `edge`; the
// desk list uses the other three.
const std::vector<std::string> kIdentityFields{"name", "address", "edge", "current"};

// The check that marks the identity the message is sent from.
Node current_mark() {
  // Bound to the row's own data, so the mark moves when the rows change and not by the click
  // itself.
  return when(prop("shown", field("current")),
              icon(prop("name", glyph("check", "object-select-symbolic")), prop("size", "small"),
                   prop("tone", "accent")));
}

// One line for each identity. The address takes the spare width, which pushes the mark to the
// row's end.
Node desk_list() {
  return column(
      prop("max-width", "popover"),
      list(item(row(gap("control"), text(field("name")).id("from-identity").style("menu-entry"),
                    text(field("address"))
                        .id("from-identity-address")
                        .style("menu-entry")
                        .prop("tone", "muted")
                        .prop("grow", 1),
                    current_mark()))
               .id("from-identity-row")
               .prop("checked", field("current"))
               .on("activate", Action::from_pick, carried(Action::from_pick)))
          .rows(input::identities, "email", kIdentityFields)
          .id("from-identities")
          .prop("label", "From")
          .prop("row-variant", "menu")
          .prop("separators", false)
          .prop("surface", "none")
          .prop("scrolls", false));
}

// The name stands above the address here. The ids differ from the desk list's because both lists
// are built into one tree, where nodes can be looked up by id.
Node phone_list() {
  return column(
      gap("section"), text("From").id("from-sheet-title").style("sheet-title"),
      column(
          prop("card", true),
          list(item(row(prop("padding", "none none none card-x"), prop("height", "sheet-row"),
                        row(prop("edge", field("edge")), prop("height", "sheet-row"),
                            column(text(field("name")).id("from-identity-phone").style("sheet-row"),
                                   text(field("address"))
                                       .id("from-identity-phone-address")
                                       .style("small")
                                       .prop("tone", "muted")),
                            current_mark(), row(prop("width", "row-end")))))
                   .prop("checked", field("current"))
                   .on("activate", Action::from_pick, carried(Action::from_pick)))
              .rows(input::identities, "email", kIdentityFields)
              .id("from-identities-phone")
              .prop("label", "From")
              .prop("row-variant", "flush")));
}

}  // namespace

// Tab and Shift+Tab in the list close it and go on from the From row, as they would from the row.
Node from_menu(std::uint32_t from_line) {
  // Whether it is open is an input, so closing has to come back as `close_from` for the view to
  // keep that input in step.
  return popover(prop("anchor", from_line), prop("open", input::from_open), prop("align", "start"),
                 prop("tab", "onward"),
                 match(prop("value", input::form), case_(prop("case", "desk"), desk_list()),
                       case_(prop("case", "phone"), phone_list())))
      .id("from-menu")
      .on("close", Action::close_from, carried(Action::close_from));
}

}  // namespace zarno::compose_view::tree
