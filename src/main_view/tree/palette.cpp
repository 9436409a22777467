#include <string>
#include <vector>

#include "ravu/core/ui/icon_font.hpp"
#include "src/main_view/actions.hpp"
#include "src/main_view/inputs.hpp"
#include "src/main_view/tree/command_surfaces.hpp"

namespace zarno::main_view::tree {
namespace {

using namespace ravu::ui::nodes;
using ravu::ui::field;
using ravu::ui::gap;
using ravu::ui::Node;
using ravu::ui::prop;
namespace payload = ravu::ui::payload;

const std::vector<std::string> kPlaceFields = {
    "glyph", "label", "unread-shown", "count",    "number",  "current", "pill",
    "dot",   "tint",  "edge",         "lit-fill", "corners", "badge",   "badge-count"};

// The title of a section of the palette.
Node section(std::string title) {
  return text(std::move(title)).prop("style", "caption").prop("tone", "muted");
}

// A place's icon, coloured by its tint.
Node place_icon() {
  return icon(field("glyph")).choices("Glyph").prop("tint", field("tint")).prop("size", "small");
}

// A row of the palette's lists: the place's icon and label with its unread count, then a tile's
// number key, or the total of a place in the "Jump to a view" list. Only the lit row is drawn
// lit, by its list's selection: the current place, lit on opening, takes no fill of its own.
Node place_row(bool tiles) {
  auto row =
      ravu::ui::nodes::row(gap("control"), place_icon(), text(field("label")).prop("grow", true),
                           text(field("unread-shown")).prop("tone", "accent").prop("whole", true));
  if (tiles) {
    row.add(badge(field("number")).prop("monospace", true));
  } else {
    row.add(text(field("count")).prop("tone", "faint").prop("whole", true));
  }
  return row;
}

// A phone card row: the place's icon, label and count, edged and rounded as a card list.
Node card_row() {
  return row(gap("control"), prop("edge", field("edge")), prop("corners", field("corners")),
             prop("fill", field("lit-fill")), place_icon(), text(field("label")).prop("grow", true),
             text(field("unread-shown")).prop("tone", "faint"));
}

// A fixed action of the palette, with the key that does the same. A screen reader says the
// action's words alone: the key is only drawn.
Node action_row(std::string label, std::string key) {
  return row(gap("control"), prop("label", label), text(label).prop("grow", true),
             badge(std::move(key)).prop("monospace", true));
}

Node desk() {
  return column(
      gap("section"),
      search_field(prop("text", input::palette_typed),
                   prop("placeholder", "Search mail, or jump to a view or place"))
          .id("palette-input")
          .autofocus()
          .on("change", Action::palette_typed_changed, payload::text)
          .on("submit", Action::palette_submit)
          // The arrows move the lit place while the typing stays in the field.
          .on("up", Action::step_up)
          .on("down", Action::step_down),
      // Below the field the palette scrolls once it would pass 60% of the window's height, or the
      // room below its place on the screen; an edge past which more places follow fades, and the
      // lit place scrolls into sight clear of it. Each change of the typed text starts the places
      // afresh from their top, where the search and the first match stand. It is as wide as a
      // popover, so that a search's words stand on one line, and narrower in a window that has
      // less room.
      scroll(
          prop("max-height-fraction", 0.6), prop("max-width", "popover"), prop("edge-fade", "both"),
          prop("reset-on", input::palette_typed), prop("label", "Commands and places"),
          column(
              gap("section"),
              when(
                  prop("shown", input::palette_search_shown),
                  column(
                      gap("tight"), section("Search"),
                      row(gap("control"),
                          icon(*ravu::ui::font_icon("search", "edit-find-symbolic"))
                              .prop("size", "small"),
                          text(input::palette_search_label).id("palette-search").prop("grow", true),
                          badge("↵").prop("monospace", true))
                          .prop("fill", input::palette_search_fill)
                          .prop("in-view", input::palette_search_lit)
                          .id("palette-search-row")
                          .on_press(Action::palette_search))),
              // Both lists are sized to their rows and drawn flat, so that one with no match takes
              // no room and draws no empty box.
              when(prop("shown", input::palette_go_shown),
                   column(gap("tight"), section("Go to"),
                          list(prop("label", "Views"), prop("selection", input::tile),
                               prop("scrolls", false), prop("surface", "none"),
                               prop("row-variant", "palette"),
                               place_row(true).on("activate", Action::pick_palette_tile))
                              .id("tiles")
                              .rows(input::palette_tiles, "key", kPlaceFields)
                              .on("select", Action::destination_selected, payload::keys),
                          list(prop("label", "Jump to a view"),
                               prop("selection", input::destination), prop("scrolls", false),
                               prop("surface", "none"), prop("row-variant", "palette"),
                               place_row(false).on("activate", Action::pick_destination))
                              .id("destinations")
                              .rows(input::destinations, "key", kPlaceFields)
                              .on("select", Action::destination_selected, payload::keys))),
              // Each action row is lit, as a place is, when the arrows or the typing reach it,
              // and then scrolled into sight as a lit place is.
              column(
                  gap("tight"), section("Actions"),
                  when(prop("shown", input::can_write),
                       action_row("Write a message", "C")
                           .prop("fill", input::palette_write_fill)
                           .prop("in-view", input::palette_write_lit)
                           .id("palette-write")
                           .on_press(Action::write)),
                  // The row's words say what the button does: the button shows its icon
                  // alone and keeps the words for a screen reader.
                  row(gap("control"), prop("fill", input::palette_check_fill),
                      prop("in-view", input::palette_check_lit),
                      text("Check mail").prop("grow", true),
                      button(prop("label", "Check mail"), prop("icon", input::check_icon),
                             prop("presentation", "icon"), prop("enabled", input::can_check_mail),
                             prop("tooltip", input::check_title), prop("busy", input::check_busy))
                          .choices("CheckIcon")
                          .id("check-mail")
                          .on_press(Action::check_mail)),
                  action_row("Settings", ",")
                      .prop("fill", input::palette_settings_fill)
                      .prop("in-view", input::palette_settings_lit)
                      .id("palette-settings")
                      .on_press(Action::open_settings),
                  // The last row the arrows reach.
                  row(gap("control"), prop("label", "Layout"),
                      prop("fill", input::palette_layout_fill),
                      prop("in-view", input::palette_layout_lit), text("Layout").prop("grow", true),
                      segmented(prop("selected", input::layout))
                          .id("layout")
                          .choices("Layout")
                          .on("select", Action::layout_selected, payload::choice("Layout")))
                      .id("palette-layout")
                      .on_press(Action::palette_layout)))),
      // Under the scrolled part, so that it shows however little room the window leaves.
      text("↑↓ move · ↵ open · esc close").style("caption").prop("tone", "faint"));
}

Node phone() {
  return column(
      gap("section"),
      row(gap("control"), heading("Mailboxes").prop("grow", true),
          button("Done").id("mailboxes-done").on_press(Action::close_palette)),
      menu(
          prop("label", input::switcher_label), prop("shown", input::switcher_shown),
          ravu::ui::entries("entries", input::switcher_entries, "key", "label", "group", "current"))
          .id("switcher-phone")
          .on("select", Action::switch_to, payload::text),
      list(prop("label", "Views"), card_row().on("activate", Action::pick_palette_tile))
          .id("mailbox-views")
          .rows(input::palette_tiles, "key", kPlaceFields),
      list(prop("label", "Places"), card_row().on("activate", Action::pick_destination))
          .id("mailbox-places")
          .rows(input::destinations, "key", kPlaceFields),
      column(gap("tight"), section("Set aside"),
             row(gap("row"),
                 repeat(column(gap("tight"), prop("card", true), prop("fill", field("lit-fill")),
                               place_icon(), text(field("label")),
                               text(field("unread-shown")).prop("tone", "faint"))
                            .id("aside-card")
                            .on_press(Action::pick_aside))
                     .id("aside")
                     .rows(input::aside_places, "key", kPlaceFields))),
      row(gap("control"), text("Check mail").prop("grow", true),
          text(input::check_short).id("mailbox-check-state").prop("tone", "faint"))
          .id("mailbox-check-row")
          .on_press(Action::check_mail),
      row(gap("control"), text("Settings").prop("grow", true))
          .id("mailbox-settings-row")
          .on_press(Action::open_settings));
}

}  // namespace

Node palette() {
  return popover(prop("open", input::palette_open), prop("scrim", true),
                 match(prop("value", input::form), case_(prop("case", "desk"), desk()),
                       case_(prop("case", "phone"), phone())))
      .id("palette")
      .on("close", Action::close_palette);
}

}  // namespace zarno::main_view::tree
