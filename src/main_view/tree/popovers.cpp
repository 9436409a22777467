/*
 * Builds four popovers and hands them out as one vector. Each takes its open state from an input
 * and answers "close" with an action, so nothing here keeps state of its own. Rows come from
 * inputs too, and a pick leaves as an action fired by the row's item, apart from the popover's
 * close.
 */
#include "src/main_view/tree/regions.hpp"

namespace zarno::main_view::tree {
namespace {

using namespace ravu::ui::nodes;
using ravu::ui::field;
using ravu::ui::prop;

const std::vector<std::string> kMeFields{"key", "label", "glyph", "current", "edge"};
const std::vector<std::string> kDestinationFields{
    "key", "glyph", "label", "unread-shown", "count",   "number", "current",    "pill",
    "dot", "tint",  "edge",  "lit-fill",     "corners", "badge",  "badge-count"};

// A list of entries with icons, each firing `action` on activation.
Node picks(std::string id, ravu::ui::InputSlot rows, const std::vector<std::string>& fields,
           Action action) {
  // The action sits on the item template inside the list, so activation belongs to a row. Rows are
  // keyed by "key", so `fields` has to include it.
  return list(fires(item(row(gap("control"),
                             icon(prop("name", field("glyph")), prop("tone", field("tint")))
                                 .choices("MeGlyph"),
                             text(field("label"), prop("grow", 1)))),
                    "activate", action))
      .id(std::move(id))
      .rows(rows, "key", fields);
}

// The account menu's commands are words alone: its rows carry no glyph.
Node me_desk_menu() {
  // Opens by its own input but closes through close_me, which me_menu fires as well: a change to
  // that action reaches both menus.
  return fires(popover(prop("anchor", "me"), prop("open", input::me_desk_open), prop("side", "top"),
                       list(prop("label", "Account"), prop("surface", "none"),
                            fires(item(text(field("label"))), "activate", Action::me_desk_pick))
                           .id("me-desk-commands")
                           .rows(input::me_commands, "key", {"key", "label"}))
                   .id("me-desk-menu"),
               "close", Action::close_me);
}

// Alone among these popovers it names no anchor. The rows carry five fields, though the template
// draws just the label.
Node batch_move() {
  return fires(
      popover(prop("open", input::batch_move_open),
              column(gap("control"), text("Move", prop("style", "heading")),
                     list(fires(item(text(field("label"))), "activate", Action::batch_move_picked))
                         .id("batch-move-list")
                         .rows(input::batch_move_entries, "key",
                               {"key", "label", "group", "current", "edge"})))
          .id("batch-move"),
      "close", Action::close_batch_move);
}

// The sort and type lists come and go with their captions, while the actions list is
// unconditional: with me_sorts_shown false and me_types_shown true, "Show" comes first. Each list
// fires its own action, which tells the picks apart.
Node me_menu() {
  return fires(
      popover(prop("anchor", "me-phone"), prop("open", input::me_open),
              column(gap("control"),
                     when(input::me_sorts_shown,
                          column(text("Sort", prop("style", "caption")),
                                 picks("me-sorts", input::me_sorts, kMeFields, Action::me_pick))),
                     when(input::me_types_shown, column(text("Show", prop("style", "caption")),
                                                        picks("me-types", input::me_types,
                                                              kMeFields, Action::me_pick_type))),
                     picks("me-actions", input::me_actions, kMeFields, Action::me_pick_action)))
          .id("me-menu"),
      "close", Action::close_me);
}

Node details() {
  return fires(popover(prop("anchor", "rail-toggle-phone"), prop("open", input::details_open),
                       thread_details("details-", true))
                   .id("details"),
               "close", Action::close_details);
}

}  // namespace

// All four are built on every call, open or not.
std::vector<Node> popovers() {
  std::vector<Node> out;
  out.push_back(me_desk_menu());
  out.push_back(batch_move());
  out.push_back(me_menu());
  out.push_back(details());
  return out;
}

}  // namespace zarno::main_view::tree
