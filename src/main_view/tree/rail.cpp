/*
 * Declares a column of icon buttons for the desk form: a scrolling list of places, one button per
 * row of input::rail_places, and below it an account button shown only while input::me_shown
 * holds. Nothing is computed here: labels, badges and pressed states are bound to inputs and row
 * fields, and presses leave as Action::pick_rail and Action::toggle_me.
 */
#include "src/main_view/tree/regions.hpp"

namespace zarno::main_view::tree {

using namespace ravu::ui::nodes;
using ravu::ui::field;
using ravu::ui::prop;

// The match on input::form swaps the whole layout, so "phone" gets an empty row with neither
// places nor account button. The account button is a sibling of the scroll, not its child, so it
// stays put while the places move; the scroll's "grow" takes the spare height and leaves the
// button at the column's end.
Node rail() {
  return by(
      input::form,
      {{"desk",
        column(
            gap("control"), prop("width", "rail"), prop("padding", "rail"),
            // The places scroll rather than hold the window taller than a short screen.
            scroll(
                prop("grow", 1), prop("scrollbar", false), prop("label", "Places"),
                // Set close, so that every place stands whole in the smallest window.
                column(gap("tight"), prop("padding", "ring"),
                       repeat(pressed(button(field("label"), prop("icon", field("glyph")),
                                             prop("dot", field("badge")),
                                             prop("count", field("badge-count")),
                                             prop("tooltip", field("pill")),
                                             prop("tooltip-side", "end"),
                                             prop("pressed", field("current")),
                                             prop("presentation", "icon"), prop("emphasis", "rail"))
                                          .id("rail-place")
                                          .choices("Glyph"),
                                      Action::pick_rail))
                           .id("rail")
                           .rows(input::rail_places, "key",
                                 {"key", "glyph", "label", "pill", "badge", "badge-count",
                                  "current", "tint"}))),
            when(input::me_shown,
                 pressed(
                     button(input::me_initials, prop("icon", input::me_face),
                            prop("tooltip", "Account"), prop("tooltip-side", "end"),
                            prop("spoken", input::me_spoken), prop("pressed", input::me_desk_open),
                            prop("presentation", input::me_presentation), prop("emphasis", "rail"))
                         .id("me")
                         .choices("MeFace"),
                     Action::toggle_me)))},
       {"phone", row()}});
}

}  // namespace zarno::main_view::tree
