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
  return fires(
      list(item(row(gap("control"), icon(prop("name", field("glyph")), prop("tone", field("tint"))),
                    text(field("label"), prop("grow", 1)))))
          .id(std::move(id))
          .rows(rows, "key", fields),
      "activate", action);
}

Node me_desk_menu() {
  return fires(
      popover(prop("anchor", "me"), prop("open", input::me_desk_open),
              picks("me-desk-commands", input::me_commands, kMeFields, Action::me_desk_pick))
          .id("me-desk-menu"),
      "close", Action::close_me);
}

Node batch_move() {
  return fires(popover(prop("open", input::batch_move_open),
                       column(gap("control"), text("Move", prop("style", "heading")),
                              fires(list(item(text(field("label"))))
                                        .id("batch-move-list")
                                        .rows(input::batch_move_entries, "key",
                                              {"key", "label", "group", "current", "edge"}),
                                    "activate", Action::batch_move_picked)))
                   .id("batch-move"),
               "close", Action::close_batch_move);
}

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

Node palette_desk() {
  auto go_list = [](std::string id, ravu::ui::InputSlot rows, ravu::ui::InputSlot selected,
                    Action pick, std::string label) {
    return fires(
        fires(list(prop("selection", selected), prop("label", std::move(label)),
                   item(row(gap("control"),
                            icon(prop("name", field("glyph")), prop("tone", field("tint"))),
                            text(field("label"), prop("grow", 1)),
                            text(field("count"), prop("tone", "muted"), prop("numeric", true)))))
                  .id(std::move(id))
                  .rows(rows, "key", kDestinationFields),
              "select", Action::destination_selected),
        "activate", pick);
  };
  return column(
      gap("section"), prop("width", "palette"),
      fires(fires(search_field(prop("text", input::palette_typed),
                               prop("placeholder", "Search mail, or jump to a view or place"),
                               prop("focus-on-show", true))
                      .id("palette-input"),
                  "change", Action::palette_typed_changed),
            "submit", Action::palette_submit),
      when(input::palette_search_shown,
           pressed(row(gap("control"), prop("press", true), prop("label", "Search"),
                       icon(prop("name", ravu::ui::Icon{.name = "search"})),
                       text("Search", prop("tone", "muted")),
                       text(input::palette_search_label, prop("grow", 1)).id("palette-search"),
                       text("↵", prop("tone", "muted"))),
                   Action::palette_search)),
      when(input::palette_go_shown,
           column(gap("tight"), text("Go to", prop("style", "caption"), prop("tone", "muted")),
                  go_list("tiles", input::palette_tiles, input::tile, Action::pick_palette_tile,
                          "Views"),
                  go_list("destinations", input::destinations, input::destination,
                          Action::pick_destination, "Jump to a view"))),
      column(gap("tight"), text("Actions", prop("style", "caption"), prop("tone", "muted")),
             when(input::can_write,
                  pressed(row(gap("control"), prop("press", true), prop("label", "Write a message"),
                              text("Write a message", prop("grow", 1)),
                              text("C", prop("style", "key"))),
                          Action::write)),
             row(gap("control"), text("Check mail", prop("grow", 1)),
                 pressed(button("Check mail", prop("icon", input::check_icon),
                                prop("enabled", input::can_check_mail),
                                prop("tooltip", input::check_title),
                                prop("busy", input::check_busy), prop("presentation", "icon"))
                             .id("check-mail"),
                         Action::check_mail)),
             pressed(row(gap("control"), prop("press", true), prop("label", "Settings"),
                         text("Settings", prop("grow", 1)), text(",", prop("style", "key"))),
                     Action::open_settings),
             row(gap("control"), text("Layout", prop("grow", 1)),
                 fires(segmented(prop("selected", input::layout)).id("layout").choices("Layout"),
                       "select", Action::layout_selected))),
      text("↑↓ move · ↵ open · esc close", prop("style", "caption"), prop("tone", "muted"),
           prop("align", "center")));
}

Node palette_phone() {
  return column(
      gap("section"), pressed(button("Done"), Action::close_palette),
      fires(menu(prop("label", input::switcher_label),
                 ravu::ui::entries("entries", input::switcher_entries, "key", "label", std::nullopt,
                                   "current"))
                .id("switcher-phone"),
            "choose", Action::switch_to),
      text("Views", prop("style", "caption")),
      picks("mailbox-views", input::palette_tiles, kDestinationFields, Action::pick_palette_tile),
      picks("mailbox-places", input::destinations, kDestinationFields, Action::pick_destination),
      repeat(pressed(button(field("label"), prop("icon", field("glyph"))), Action::pick_aside))
          .id("aside")
          .rows(input::aside_places, "key", kDestinationFields),
      pressed(row(gap("control"), prop("press", true), prop("label", "Check mail"),
                  text("Check mail", prop("grow", 1)),
                  text(input::check_short, prop("tone", "muted")).id("mailbox-check-state"))
                  .id("mailbox-check-row"),
              Action::check_mail),
      pressed(row(gap("control"), prop("press", true), prop("label", "Settings"),
                  text("Settings", prop("grow", 1)))
                  .id("mailbox-settings-row"),
              Action::open_settings));
}

Node palette() {
  return fires(popover(prop("scrim", true), prop("open", input::palette_open),
                       by(input::form, {{"desk", palette_desk()}, {"phone", palette_phone()}}))
                   .id("palette"),
               "close", Action::close_palette);
}

Node details() {
  return fires(popover(prop("anchor", "rail-toggle-phone"), prop("open", input::details_open),
                       thread_details("details-"))
                   .id("details"),
               "close", Action::close_details);
}

}  // namespace

std::vector<Node> popovers() {
  std::vector<Node> out;
  out.push_back(me_desk_menu());
  out.push_back(batch_move());
  out.push_back(me_menu());
  out.push_back(palette());
  out.push_back(details());
  return out;
}

}  // namespace zarno::main_view::tree
