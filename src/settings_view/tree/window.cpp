/*
 * Assembles the settings window's node tree and defines the helpers that the page files share.
 * `Settings::descriptor` builds the tree once from `root`, which puts the toolbar, the body, the
 * dialogs and the Escape shortcut into a window; the body sets the sidebar beside the page area,
 * where `input::page` picks the page. Desk and phone layouts both live in this one tree, and
 * `input::form` chooses between them, so a control that both need is described twice under
 * different ids. Events are tied to actions through `fires`, which works out what value the event
 * must bring along.
 */
#include <cstdlib>
#include <format>
#include <optional>
#include <utility>

#include "platform/src/log.hpp"
#include "ravu/core/ui/icon_font.hpp"
#include "src/settings_view/choices.hpp"
#include "src/settings_view/tree/regions.hpp"
#include "src/settings_view/view.hpp"

namespace zarno::settings_view {
namespace tree {
namespace {

using namespace ravu::ui::nodes;

// Translates what an action carries into the payload its event has to deliver. Kinds with a `key_`
// prefix map to the same payload as those without: `key_text` and `text` both ask for text, and
// `key` alone asks for nothing, because the key is not part of what the control itself delivers.
// The choice kinds name a choice set, which must match the name used there.
ravu::ui::ActionPayload carried(Action action) {
  using ravu::ui::payload::choice;
  // There is no `default`, so a compiler that checks enum switches can point out a new `Carries`
  // value that has no case yet.
  switch (carried_by.of(action)) {
    case Carries::nothing:
    case Carries::key: return ravu::ui::payload::none;
    case Carries::text:
    case Carries::key_text: return ravu::ui::payload::text;
    case Carries::keys: return ravu::ui::payload::keys;
    case Carries::flag:
    case Carries::key_flag: return ravu::ui::payload::flag;
    case Carries::key_person_command: return choice("PersonCommand");
    case Carries::key_condition_kind: return choice("ConditionKind");
    case Carries::provider: return choice("Provider");
    case Carries::scheme: return choice("Scheme");
    case Carries::clock: return choice("Clock");
  }
  // Reached only by a value that no case lists; without it the function could run off its end,
  // which is undefined for a function that returns a value.
  return ravu::ui::payload::none;
}

// Back stands at the start in both forms; the controls at the end appear on the phone only, since
// on the desk `page_head` holds their counterparts. The match on `foot_shown` makes the page's
// Save and Done exclude each other: Done can show only when `foot_shown` is false and `done_shown`
// is true. The workspace Save and the head action have flags of their own and can stand beside
// either.
Node toolbar_bar() {
  return toolbar(
      start(when(input::back_shown,
                 pressed(button(input::back_label,
                                prop("icon", glyph("chevron-left", "go-previous-symbolic")),
                                prop("emphasis", "back"))
                             .id("back"),
                         Action::back))),
      end(by(input::form,
             {{"phone",
               row(gap("control"),
                   when(input::people_save_shown,
                        pressed(button("Save", prop("emphasis", "ink"),
                                       prop("enabled", input::idle), prop("busy", input::busy))
                                    .id("rename-workspace-phone"),
                                Action::rename_workspace)),
                   when(input::head_action_shown,
                        pressed(button(input::head_action_label,
                                       prop("icon", glyph("plus", "list-add-symbolic")),
                                       prop("presentation", "icon"), prop("emphasis", "round"),
                                       prop("enabled", input::head_action_enabled))
                                    .id("head-action-phone"),
                                Action::head_action)),
                   by(input::foot_shown,
                      {{"true",
                        pressed(button("Save", prop("emphasis", "ink"),
                                       prop("enabled", input::can_save), prop("busy", input::busy))
                                    .id("save-phone"),
                                Action::save)},
                       {"false", when(input::done_shown,
                                      pressed(button("Done", prop("emphasis", "link")).id("done"),
                                              Action::close))}}))},
              {"desk", row(gap("none"))}})));
}

// The desk's navigation. Choosing and opening a section are separate: the list's "select" sends
// `section_selected`, while activating an item, or pressing its tile, sends `open_section`. The
// highlighted row follows `input::section`, so it is the input and not the click that has the last
// word. Rows are keyed by `id`, with headings taken from `group`.
Node sidebar() {
  // The profile card stands at the top, its ring clear of the window's edge above it.
  return column(
      gap("section"), prop("width", "sidebar"), prop("padding", "ring none none none"),
      pressed(
          row(gap("control"), prop("label", "Accounts"), prop("description", input::me_description),
              avatar(prop("initials", input::me_initials), prop("color", "neutral"),
                     prop("width", "lead")),
              column(gap("tight"), text(input::me_name).id("me-name"),
                     text(input::me_line, prop("tone", "muted")).id("me-line")))
              .id("me-card"),
          Action::open_me),
      // The sections scroll, so that a short window still shows the page beside them.
      fires(list(prop("selection", input::section), prop("section", field("group")),
                 prop("click-activates", true), prop("label", "Settings sections"), prop("grow", 1),
                 prop("separators", false),
                 fires(item(row(gap("control"),
                                tint_tile("SectionGlyph", "section-tile-", Action::open_section),
                                text(field("label"), prop("grow", 1)).id("section-label"),
                                text(field("count"), prop("tone", "muted")).id("section-count"))),
                       "activate", Action::open_section))
                .id("sections")
                .rows(input::sections, "id", {"edge", "label", "glyph", "count", "group", "tint"}),
            "select", Action::section_selected));
}

// The desk's title row, whose buttons answer to the same flags and send the same actions as the
// phone's in `toolbar_bar`; a change to when one shows belongs in both places. One difference is
// that Save takes its words from `save_label` here, where the phone has a fixed "Save".
Node page_head() {
  return row(
      gap("control"),
      text(input::page_title, prop("style", "title-large"), prop("grow", 1)).id("page-title"),
      when(input::people_save_shown,
           pressed(button("Save", prop("emphasis", "primary"), prop("enabled", input::idle),
                          prop("busy", input::busy))
                       .id("rename-workspace-desk"),
                   Action::rename_workspace)),
      when(
          input::head_action_shown,
          pressed(button(input::head_action_label, prop("icon", glyph("plus", "list-add-symbolic")),
                         prop("presentation", "icon"), prop("emphasis", "default"),
                         prop("enabled", input::head_action_enabled))
                      .id("head-action"),
                  Action::head_action)),
      when(input::foot_shown,
           pressed(button(input::save_label, prop("emphasis", "primary"),
                          prop("enabled", input::can_save), prop("busy", input::busy))
                       .id("save"),
                   Action::save)));
}

// The bar that asks to confirm or cancel a plan. The two buttons are lambdas taking an id because
// each form needs its own copy: the desk puts text and buttons in one row, the phone puts the text
// above them.
Node plan_bar() {
  auto cancel = [](std::string id) {
    return pressed(button("Cancel").id(std::move(id)), Action::cancel_plan);
  };
  // Confirm waits for `idle` and shows `busy`; Cancel is bound to neither, so it does not grey
  // while something is under way.
  auto confirm = [](std::string id) {
    return pressed(button("Confirm", prop("emphasis", "primary"), prop("enabled", input::idle),
                          prop("busy", input::busy))
                       .id(std::move(id)),
                   Action::confirm_plan);
  };
  return when(input::plan_shown,
              by_form(row(gap("control"), text(input::plan, prop("grow", 1)).id("plan"),
                          cancel("plan-cancel"), confirm("plan-confirm")),
                      column(gap("control"), text(input::plan).id("plan-phone"),
                             row(gap("control"), prop("justify", "end"),
                                 cancel("plan-cancel-phone"), confirm("plan-confirm-phone")))));
}

// Every page is built along with the tree, not when it is opened; `input::page` only selects which
// one shows. A new page needs a case here whose name is exactly the value that input will hold.
Node pages() {
  return by(input::page, {{"personal", personal_page()},
                          {"index", index_page()},
                          {"accounts", accounts_page()},
                          {"account", account_page()},
                          {"workspace", workspace_page()},
                          {"people", people_page()},
                          {"views", views_page()},
                          {"rules", rules_page()},
                          {"rule", rule_page()},
                          {"notifications", notifications_page()},
                          {"storage", storage_page()},
                          {"assistants", assistants_page()},
                          {"assistant", assistant_page()},
                          {"appearance", appearance_page()}});
}

// Stacks the title row, the page, the plan bar and the error line. The last two are siblings of
// the page rather than part of it, so they do not move when a page made by `scrolling` scrolls.
// The phone gets an empty column in place of the title row.
Node page_area() {
  // The page lies open on the window: its groups are the only boxes, never a box in a box.
  return column(gap("section"), prop("grow", 1), prop("padding", input::page_padding),
                by_form(page_head(), column(gap("none"))), pages(), plan_bar(),
                when(input::page_error_shown, error_line("error", input::error)));
}

// On the phone an empty column takes the sidebar's place, so the page area is the only part with
// content.
Node body() {
  return row(gap("section"), prop("grow", 1), prop("align", "stretch"),
             by_form(sidebar(), column(gap("none"))), page_area());
}

Node root() {
  std::vector<Node> children;
  children.push_back(toolbar_bar());
  children.push_back(body());
  // `dialogs()` returns a temporary that lives for the whole loop, so its nodes can be moved out
  // one by one.
  for (auto& dialog : dialogs()) children.push_back(std::move(dialog));
  // Escape sends one action wherever it is pressed; what it closes or leaves is not decided in the
  // tree.
  children.push_back(fires(shortcut(prop("keys", "escape")).id("escape"), "press", Action::escape));
  auto root = ravu::ui::nodes::window(prop("title", input::window_title), std::move(children));
  return std::move(root).id("settings");
}

}  // namespace

// The payload is derived from the action, so a caller cannot pair an action with the wrong one.
// Calls can be nested to tie several events to one node, as the new-space field does with "change"
// inside and "submit" outside.
Node fires(Node node, std::string event, Action action) {
  return std::move(node).on(std::move(event), action, carried(action));
}

Node pressed(Node node, Action action) { return fires(std::move(node), "press", action); }

ravu::ui::Icon glyph(std::string_view name, std::string_view platform) {
  // If the font has no such glyph, the icon is made from the two names alone and its other members
  // keep their defaults.
  if (auto icon = ravu::ui::font_icon(name, platform)) return *icon;
  return {.name = std::string(name), .platform = std::string(platform)};
}

// Turns the list into a match node, adding the cases in the order given. Case names are text even
// for a flag, which is why the rule card's `confirming` has the cases "true" and "false". The
// vector is taken by value so that each child can be moved out of it.
Node by(ravu::ui::PropertyValue value, std::vector<std::pair<std::string, Node>> cases) {
  auto node = match(prop("value", value));
  for (auto& [name, child] : cases) node.add(case_(prop("case", name), std::move(child)));
  return node;
}

// Builds seven buttons, one per tint, and lets the row's `tint` field pick one, because the colour
// is part of a fixed emphasis name. With the prefix "view-tile-", the tint "blue" gives the id
// "view-tile-blue" and the emphasis "tile-blue". A tint that is not in the list below has no case,
// so a new one must be added there.
Node tint_tile(std::string glyphs, std::string id_prefix, std::optional<Action> action) {
  std::vector<std::pair<std::string, Node>> tiles;
  for (const auto* tint : {"blue", "amber", "green", "slate", "coral", "sky", "orange"}) {
    // `glyphs` and `id_prefix` are copied and not moved, as the next turn of the loop needs them
    // again.
    auto tile = button(field("label"), prop("icon", field("glyph")), prop("presentation", "icon"),
                       prop("emphasis", std::format("tile-{}", tint)))
                    .choices(glyphs)
                    .id(id_prefix + tint);
    // The row around a pressable tile opens the same section, so the row is the one stop; a
    // tile without an action only shows its row's colour and icon, and is no stop at all.
    tile.add(prop("focusable", false));
    // With no action the tile gets no press event at all, as in the rows of views.
    tiles.emplace_back(tint, action ? pressed(std::move(tile), *action) : std::move(tile));
  }
  return by(field("tint"), std::move(tiles));
}

Node by_form(Node desk, Node phone) {
  // Filled by `emplace_back` so that both nodes are moved; a braced list would copy them, with
  // everything beneath them.
  std::vector<std::pair<std::string, Node>> cases;
  cases.emplace_back("desk", std::move(desk));
  cases.emplace_back("phone", std::move(phone));
  return by(input::form, std::move(cases));
}

Node heading_of(std::string words, std::string id) {
  return text(std::move(words), prop("tone", "muted"), prop("style", "label")).id(std::move(id));
}

Node card(std::vector<Node> children) {
  return column(gap("row"), prop("card", true), prop("emphasis", input::group_surface),
                std::move(children));
}

// An empty heading yields the bare card, and `heading_id` then goes unused. Otherwise the heading
// stands outside the card's surface, in a column around both.
Node group(std::string heading, std::string heading_id, std::vector<Node> children) {
  if (heading.empty()) return card(std::move(children));
  return column(gap("control"), heading_of(std::move(heading), std::move(heading_id)),
                card(std::move(children)));
}

Node intro_of(std::string id, ravu::ui::PropertyValue value) {
  return text(value, prop("tone", "muted")).id(std::move(id));
}

// `what` is read while the text is formatted here and not kept, so a view of a short-lived string
// will do.
Node away_line(InputSlot shown, std::string_view what, std::string id) {
  return when(shown,
              text(std::format("Zarno's server can't be reached, so {} until it's back.", what),
                   prop("tone", "warn"))
                  .id(std::move(id)));
}

// Sets no condition on when it shows: the window's error and the rule editor's are wrapped in
// `when` by their callers.
Node error_of(std::string id, ravu::ui::PropertyValue value) {
  return text(value, prop("tone", "danger"), prop("announce", "polite")).id(std::move(id));
}

// Ties only "change"; a field that should also answer Enter needs a further `fires` for "submit".
// The node is returned, so a caller can go on adding to it, as the rule editor does with
// `autofocus()`.
Node entry_of(std::string id, std::string label, std::string placeholder,
              ravu::ui::PropertyValue value, Action action) {
  return fires(text_field(prop("label", std::move(label)), prop("text", value),
                          prop("placeholder", std::move(placeholder)))
                   .id(std::move(id)),
               "change", action);
}

// A page scrolls under its title, which a screen reader gives the pane as its name. A row added
// or removed above the control with the keyboard leaves that control in view.
Node scrolling(std::vector<Node> children) {
  return scroll(prop("grow", 1), prop("label", input::page_title), prop("keep-focus", true),
                column(gap("section"), std::move(children)));
}

// The line stands under the page's title, outside what scrolls: however far the page is scrolled,
// it stays in sight beside the controls it explains.
Node scrolling(Node standing, std::vector<Node> children) {
  // Both this column and the scroll inside it grow, so the scrolling part takes the height that
  // the standing line leaves.
  return column(gap("section"), prop("grow", 1), std::move(standing),
                scrolling(std::move(children)));
}

}  // namespace tree

// The static is initialised on the first call, once even if threads race for it, and later calls
// return the same object, which lasts until the program ends. The tree is handed to `build_view`
// together with the input specs and choice sets it refers to by name.
const ravu::ui::ViewDescriptor& Settings::descriptor() {
  static const ravu::ui::ViewDescriptor built = [] {
    auto view = ravu::ui::build_view("settings", tree::root(), input_specs(), choice_sets());
    if (!view) {
      // The tree is part of the program; a fault in it is a build fault.
      log::error("settings window tree", view.error().full());
      // There is no descriptor to return a reference to at this point, so the program stops once
      // the full error has been logged.
      std::abort();
    }
    return *std::move(view);
  }();
  return built;
}

}  // namespace zarno::settings_view
