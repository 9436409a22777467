/*
 * Builds the bar at the top of the window for two forms, desk and phone. toolbar() has a start, a
 * centre and an end slot and fills each from the helpers above it, choosing by the form and, in
 * the centre, by the dock as well. Nothing here holds state: inputs decide which branch shows, and
 * a press, choice or edit leaves as an Action. Every branch is in the tree from the beginning, so
 * the wide and narrow versions of one control carry different ids. band_way stands outside the
 * unnamed namespace because other regions can place it too.
 */
#include "src/main_view/tree/regions.hpp"

namespace zarno::main_view::tree {
namespace {

using namespace ravu::ui::nodes;
using ravu::ui::field;
using ravu::ui::prop;

// Row fields of input::bar_tiles, shared by the desk pills and the phone pills. Each row template
// reads just some of them, but a field that a template reads has to stay in this list: the desk
// pill needs "pill", "spoken", "dot" and "current", the phone pill "glyph", "label", "count",
// "unread-shown" and "current".
const std::vector<std::string> kDestinationFields{
    "key", "glyph", "label", "unread-shown", "count",   "number", "current",     "pill",
    "dot", "tint",  "edge",  "lit-fill",     "corners", "badge",  "badge-count", "spoken"};

// In a narrow window the bar's wordy buttons keep only their icons, so that the view pills and
// the window's own buttons still fit; the words stay as the accessible name and the tooltip.
Node write_button(std::string id, std::string presentation) {
  // The presentation changes while the label stays "Write", so the icon form still has its name.
  // Both forms carry the key "c" and the same action; the caller puts them in opposite cases, so
  // one of them shows at a time.
  return pressed(button("Write", prop("icon", glyph("square-pen", "document-edit-symbolic")),
                        prop("accelerator", "c"), prop("emphasis", "primary"),
                        prop("presentation", std::move(presentation)))
                     .id(std::move(id)),
                 Action::write);
}

// Called twice with different ids, once for words and once for an icon. Both menus read the same
// entries and report sort_selected, so a choice means the same at either width.
Node sort_menu(std::string id, std::string presentation) {
  return fires(menu(prop("label", "Sort"), prop("icon", glyph("list", "view-list-symbolic")),
                    prop("presentation", std::move(presentation)),
                    ravu::ui::entries("entries", input::sort_entries, "key", "label", std::nullopt,
                                      "current"))
                   .id(std::move(id)),
               "choose", Action::sort_selected);
}

// The order is write, space switcher, view pills. search_words_shown picks the wide or the narrow
// write button, the same input that shortens the search and sort controls in desk_end, so they
// change shape together.
Node desk_start() {
  return row(
      gap("control"), prop("padding", input::bar_lead),
      when(input::can_write,
           by(input::search_words_shown, {{"true", write_button("write", "label")},
                                          {"false", write_button("write-narrow", "icon")}})),
      when(input::switcher_shown,
           fires(menu(prop("label", input::switcher_label),
                      ravu::ui::entries("entries", input::switcher_entries, "key", "label",
                                        std::nullopt, "current"))
                     .id("switcher-bar"),
                 "choose", Action::switch_to)),
      // Tabs that do not fit fade out at the edge beyond which more follow; the current one and the
      // focused one stay in sight.
      scroll(prop("orientation", "horizontal"), prop("scrollbar", false), prop("label", "Views"),
             prop("edge-fade", "both"),
             row(gap("tight"), prop("padding", "ring"),
                 repeat(pressed(button(field("pill"), prop("spoken", field("spoken")),
                                       prop("dot", field("dot")), prop("pressed", field("current")),
                                       prop("in-view", field("current")), prop("style", "pill"))
                                    .id("view-pill"),
                                Action::pick_bar_tile))
                     .id("view-pills")
                     .rows(input::bar_tiles, "key", kDestinationFields))));
}

// Empty unless rows are being selected. The same input brings up the count in phone_center and the
// select-all button in phone_end, so the three appear and leave together.
Node phone_start() {
  return when(input::selecting, pressed(button("Cancel").id("bar-done"), Action::done_selecting));
}

// Takes the centre slot when the dock input is "search". Each edit reports filter_changed, and
// submit reports run_search. Cancel fires a toggle rather than a plain close, so it means "close"
// only because this row shows while the search is open; its shortcut does the same.
Node search_dock() {
  return row(gap("control"), prop("fill", "card"), prop("radius", "control"),
             fires(fires(search_field(prop("text", input::filter), prop("placeholder", "Search"))
                             .id("dock-filter")
                             .autofocus(),
                         "change", Action::filter_changed),
                   "submit", Action::run_search),
             pressed(button("Cancel", prop("accelerator", "primary+f")).id("dock-search-cancel"),
                     Action::toggle_filter));
}

// The view pills come from the same rows as on the desk, but in two shapes. The current view shows
// its label, with a dot taken from "unread-shown", and the other views show their count next to
// the icon. Both shapes report pick_bar_tile, and each has its own id, so code that looks a pill
// up by id has to know both.
Node phone_more() {
  return row(
      gap("control"), prop("fill", "card"), prop("radius", "control"),
      pressed(button("Account",
                     by(input::me_anonymous,
                        {{"true", icon(prop("name", glyph("user", "avatar-default-symbolic")))},
                         {"false", text(input::me_initials).id("me-phone-initials")}}))
                  .id("me-phone"),
              Action::toggle_me),
      when(input::can_write,
           icon_button("write-phone", "Write", glyph("square-pen", "document-edit-symbolic"),
                       Action::write)),
      repeat(by(field("current"),
                {{"true", pressed(button(field("label"), prop("icon", field("glyph")),
                                         prop("dot", field("unread-shown")))
                                      .id("view-pill-phone")
                                      .choices("Glyph"),
                                  Action::pick_bar_tile)},
                 {"false", pressed(button(field("count"), prop("icon", field("glyph")))
                                       .id("view-pill-other")
                                       .choices("Glyph"),
                                   Action::pick_bar_tile)}}))
          .id("view-pills-phone")
          .rows(input::bar_tiles, "key", kDestinationFields),
      when(input::check_busy, spinner(prop("label", "Checking mail")).id("checking")));
}

// The two conditions are independent, and the column stacks the parts if both hold. mark_label has
// other readers: it is the count here, the place beside Back in thread_dock and the label of the
// palette button in desk_end, so a change to its text reaches all three.
Node phone_center() {
  return column(when(input::selecting, text(input::mark_label).id("selected-count")),
                when(input::bar_more_shown, phone_more()));
}

// Moving and state buttons need two things: can_write must hold and screening must be "false".
// With screening "true" an empty row takes their place, while Back and More remain. In More, an
// item with a submenu hands its choice to that submenu's own action: picking an entry under
// "move-to" reports thread_move_to, as the separate menu does, and not thread_command.
Node thread_dock() {
  return row(
      gap("control"),
      pressed(button("Back", text(input::mark_label).id("thread-place")).id("thread-back"),
              Action::back),
      when(input::rail_toggle_shown,
           pressed(button("Thread details", prop("pressed", input::rail_open),
                          prop("icon", glyph("panel-left", "sidebar-show-symbolic")))
                       .id("rail-toggle-phone"),
                   Action::toggle_rail)),
      when(input::can_write,
           by(input::screening,
              {{"false",
                row(gap("control"),
                    fires(menu(prop("label", "Move to"),
                               ravu::ui::entries("entries", input::state_entries, "key", "label"))
                              .id("dock-move-to"),
                          "choose", Action::thread_move_to),
                    repeat(pressed(button(field("label")).id("dock-state-now"), Action::state_now))
                        .id("dock-thread-states")
                        .rows(input::thread_states, "name",
                              {"name", "label", "tip", "pick-label"}))},
               {"true", row()}})),
      fires(menu(prop("label", "More"), prop("items", input::thread_commands),
                 submenu_of("move-to", input::state_entries, Action::thread_move_to),
                 submenu_of("route", input::routes, Action::route_thread),
                 submenu_of("rule", input::rule_scopes, Action::thread_rule))
                .id("dock-thread-more")
                .choices("ThreadCommand"),
            "choose", Action::thread_command));
}

// The parts depend on separate inputs, so several can show side by side: the way to the requests
// or the screened-out mail, two spinners and the status words. The status text may be cut short,
// and its tooltip input goes with it.
Node view_end() {
  return row(
      gap("control"),
      // A narrow bar leaves the band to the list's head, beside the list's title, so that the view
      // tabs keep its room.
      when(input::head_band,
           by(input::search_words_shown, {{"true", band_way("", true)}, {"false", row()}})),
      when(input::augmenting, spinner(prop("label", "Searching all mail…")).id("augmenting")),
      when(input::head_busy, spinner(prop("label", "Working")).id("head-progress")),
      // The space switcher takes room at the start, not the status words' place: how the mail
      // stands shows at every width wide enough for it.
      when(input::head_activity_shown,
           text(input::head_activity, prop("tooltip", input::head_activity_tip),
                prop("tone", "muted"), prop("style", "caption"), prop("truncate", true))
               .id("head-activity")));
}

// The bar input chooses twice, at the front and near the end: "view" gives the view's status and
// sorting, "thread" gives the position and the details toggle. Search and the palette button stand
// outside that choice and serve both. In the wide search pill, the shortcut text gives way when
// the space switcher is shown. Sorting has three shapes: plain text for "fixed", a menu for
// "choice" and nothing for "none".
Node desk_end() {
  return row(
      gap("control"),
      by(input::bar,
         {{"view", view_end()},
          {"thread", text(input::position, prop("tone", "muted"), prop("style", "caption"),
                          prop("numeric", true), prop("truncate", true))
                         .id("position")}}),
      by(input::search_words_shown,
         {{"true",
           pressed(row(gap("tight"), prop("fill", "control"), prop("radius", "pill"),
                       prop("padding", "control"), prop("press", true), prop("label", "Search"),
                       icon(prop("name", glyph("search", "edit-find-symbolic"))),
                       text("Search", prop("tone", "muted"), prop("truncate", true)),
                       by(input::switcher_shown,
                          {{"false", text(input::search_key, prop("style", "caption"),
                                          prop("tone", "muted"), prop("truncate", true))
                                         .id("search-pill-key")},
                           {"true", row()}}))
                       .id("search-pill"),
                   Action::open_palette)},
          {"false", icon_button("search-glass", "Search", glyph("search", "edit-find-symbolic"),
                                Action::open_palette, "primary+k")}}),
      by(input::bar,
         {{"view",
           by(input::sort_shape,
              {{"fixed", text(input::sort_label, prop("tone", "muted"), prop("style", "caption"))
                             .id("sort-fixed")},
               {"choice",
                by(input::search_words_shown, {{"true", sort_menu("sort", "label")},
                                               {"false", sort_menu("sort-narrow", "icon")}})},
               {"none", row()}})},
          {"thread", when(input::rail_toggle_shown,
                          pressed(button("Thread details", prop("pressed", input::rail_open),
                                         prop("icon", glyph("panel-left", "sidebar-show-symbolic")),
                                         prop("presentation", "icon"))
                                      .id("rail-toggle"),
                                  Action::toggle_rail))}}),
      when(input::mark_shown,
           pressed(button(input::mark_label, prop("icon", input::mark_icon),
                          prop("tooltip", input::mark_tip), prop("pressed", input::palette_open),
                          prop("presentation", input::mark_presentation),
                          prop("disclosure", input::mark_disclosure))
                       .id("mark")
                       .choices("MarkIcon"),
                   Action::toggle_palette)));
}

Node phone_end() {
  return when(
      input::selecting,
      pressed(
          button(input::select_all_label, prop("accelerator", "primary+a")).id("bar-select-all"),
          Action::select_all));
}

}  // namespace

// Each slot checks app_shown on its own, so before the app shows the bar is still there with its
// slots empty. The library's toolbar is called by its full name because this function has the same
// one. The centre holds the dock part and the phone part next to each other; values with nothing
// to show are listed with an empty row.
Node toolbar() {
  return ravu::ui::nodes::toolbar(
      prop("floating", input::bar_floats), prop("back", false),
      start(when(input::app_shown,
                 by(input::form, {{"desk", desk_start()}, {"phone", phone_start()}}))),
      // One row without a gap of its own: two empty parts side by side in the slot would still
      // keep a gap's width between them, and at the least width that gap overlaps the end.
      center(when(input::app_shown,
                  row(by(input::dock, {{"search", search_dock()},
                                       {"thread", thread_dock()},
                                       {"home", row()},
                                       {"batch", row()},
                                       {"none", row()}}),
                      by(input::form, {{"desk", row()}, {"phone", phone_center()}})))),
      end(when(input::app_shown, by(input::form, {{"desk", desk_end()}, {"phone", phone_end()}}))));
}

// A button that leads to the screened-out mail or to the requests, or nothing, as band_action
// says. The suffix keeps the ids of several copies apart: "-x" gives "to-screener-x", and the
// toolbar passes "".
Node band_way(const std::string& suffix, bool plain) {
  // Captures by reference, which holds because it runs only while this function is building its
  // nodes.
  const auto way = [&](ravu::ui::PropertyValue label, std::string id,
                       std::optional<std::string> key, Action action) {
    auto shown = button(std::move(label));
    if (plain) shown = std::move(shown).prop("emphasis", "plain");
    // Without a key the property is left off altogether rather than set to an empty string. The
    // requests button passes "s", and the screened-out one passes nullopt.
    if (key) shown = std::move(shown).prop("accelerator", *key);
    return pressed(std::move(shown).id(std::move(id) + suffix), action);
  };
  return by(
      input::band_action,
      {{"screened-out",
        way(input::screened_out_label, "to-screened-out", std::nullopt, Action::open_screened_out)},
       {"screener", way(ravu::ui::value_of("Requests"), "to-screener", "s", Action::open_screener)},
       {"none", row()}});
}

}  // namespace zarno::main_view::tree
