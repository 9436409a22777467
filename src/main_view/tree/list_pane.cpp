/*
 * Builds the pane that lists mail or files, together with the controls above it. list_pane()
 * stacks the search and scope strip, the selection bar and the offline notice, then lets the
 * stream input choose the body: loading, error, empty, mail or files. The selection bar takes its
 * buttons from batch_buttons(), which follow the kind of thing selected. All branches are built at
 * once and shown by input values, so state lives in the inputs and user events leave as actions.
 */
#include "src/main_view/tree/regions.hpp"

namespace zarno::main_view::tree {
namespace {

using namespace ravu::ui::nodes;
using ravu::ui::field;
using ravu::ui::prop;

// The fields a chip row must carry; "key" also identifies the row. This vector is filled during
// static initialization, so chips() must not be called from another file's static initializer,
// where it could still be empty.
const std::vector<std::string> kChipFields{"key", "label", "glyph", "current"};

// strip_shown governs the whole strip: while it is false the search field stays hidden even if
// filter_open is true. Typing and submitting are separate events: a change fires filter_changed,
// and submit fires run_search.
Node header_strip() {
  return when(input::strip_shown,
              row(gap("control"), prop("padding", "strip"),
                  when(input::filter_open,
                       fires(fires(search_field(prop("text", input::filter),
                                                prop("placeholder", "Search"), prop("grow", 1))
                                       .id("filter")
                                       .autofocus(),
                                   "change", Action::filter_changed),
                             "submit", Action::run_search)),
                  // The scope is chosen here alone: its chips stand above a phone's list.
                  fires(segmented(prop("selected", input::scope),
                                  ravu::ui::entries("entries", input::scopes, "key", "label"))
                            .id("scope"),
                        "select", Action::scope_selected)));
}

// The desk-style set of batch controls, placed inside the scrolling part of batch_bar(). Many fire
// the same actions as the bottom bar's batch dock, such as trash_key, approve_key and
// open_files_key, so a change to what one of those does reaches both places.
Node batch_buttons() {
  // The label is a PropertyValue so that it can be an input, such as delete_label, or fixed text
  // wrapped in value_of(). The enabled slot defaults to batch_idle; the deletes for drafts and
  // mail and mail's "Back to Requests" pass a stricter or different condition of their own.
  auto button_for = [](std::string id, ravu::ui::PropertyValue label, Action action,
                       ravu::ui::InputSlot enabled = input::batch_idle) {
    return keyed(button(std::move(label), prop("enabled", enabled)).id(std::move(id)), action);
  };
  // The event is "choose" for each menu, so the action passed in is what separates, say, a move
  // from a route.
  auto menu_for = [](std::string id, std::string label, ravu::ui::InputSlot entries,
                     Action action) {
    return fires(menu(prop("label", std::move(label)), prop("enabled", input::batch_idle),
                      ravu::ui::entries("entries", entries, "key", "label"))
                     .id(std::move(id)),
                 "choose", action);
  };
  // Shared by senders, screened-out and mail, each with its own id. It captures button_for by
  // reference, which holds because it is called before batch_buttons() returns.
  auto clear_state = [&](std::string id) {
    return when(input::can_clear_state,
                button_for(std::move(id), ravu::ui::value_of("Remove from Later"),
                           Action::batch_clear_state));
  };
  // With approve_routes set, senders get "Approve to…" beside the plain Approve, whereas the
  // bottom bar swaps one for the other. For mail, each row of batch_states yields a pair of
  // buttons, one firing batch_state_now and one batch_state_pick, so two rows draw four buttons.
  return by(
      input::batch_kind,
      {{"drafts", button_for("batch-delete-drafts", input::delete_label, Action::trash_key,
                             input::batch_delete_enabled)},
       {"senders",
        row(gap("control"),
            menu_for("batch-senders-move", "Move to…", input::move_destinations,
                     Action::batch_move_to),
            clear_state("batch-senders-clear-state"),
            button_for("batch-approve", ravu::ui::value_of("Approve"), Action::approve_key),
            when(input::approve_routes,
                 menu_for("batch-approve-to", "Approve to…", input::routes, Action::batch_route)),
            button_for("batch-deny", ravu::ui::value_of("Decline"), Action::deny_key))},
       {"screened-out",
        row(gap("control"),
            menu_for("batch-out-move", "Move to…", input::move_destinations, Action::batch_move_to),
            clear_state("batch-out-clear-state"),
            when(input::can_screen,
                 button_for("batch-undeny", ravu::ui::value_of("Back to Requests"),
                            Action::undeny_key)))},
       {"files", row(gap("control"),
                     button_for("batch-open", ravu::ui::value_of("Open"), Action::open_files_key),
                     button_for("batch-save", ravu::ui::value_of("Save…"), Action::shift_s))},
       {"mail",
        row(gap("control"), menu_for("batch-mark", "Mark", input::mark_options, Action::batch_mark),
            menu_for("batch-move-to", "Move to…", input::move_destinations, Action::batch_move_to),
            clear_state("batch-clear-state"),
            repeat(row(gap("tight"),
                       pressed(button(field("label"), prop("tooltip", field("tip")),
                                      prop("enabled", input::batch_idle))
                                   .id("batch-state"),
                               Action::batch_state_now),
                       pressed(button(field("pick-label"), prop("enabled", input::batch_idle))
                                   .id("batch-state-until"),
                               Action::batch_state_pick)))
                .id("batch-states")
                .rows(input::batch_states, "name", {"name", "label", "tip", "pick-label"}),
            when(input::can_route,
                 menu_for("batch-route", "Route to…", input::routes, Action::batch_route_senders)),
            button_for("batch-back-to-screener", ravu::ui::value_of("Back to Requests"),
                       Action::batch_back_to_screener, input::back_to_screener_enabled),
            button_for("batch-trash", input::delete_label, Action::trash_key,
                       input::batch_delete_enabled))},
       {"none", row()}});
}

// The bar above the rows while mail is marked or being picked; nothing at all otherwise, so that
// its padding never pushes the list down. It keeps to one line at every width: the buttons that do
// not fit fade out at the edge beyond which more follow, and the focused one stays in sight.
Node batch_bar() {
  // Marking takes precedence over selecting. With marking "true" the count, spinner and Clear sit
  // outside the scroll, so they stay in view while the buttons move. With marking "false" and
  // selecting on, the bar holds just the select-all button, pushed to the end by a spacer.
  return by(
      input::marking,
      {{"true",
        row(gap("control"), prop("padding", "strip"), prop("align", "center"),
            text(input::marked_count, prop("style", "heading"), prop("numeric", true)).id("marked"),
            when(input::batch_busy, spinner(prop("label", "Working")).id("batch-busy")),
            scroll(prop("orientation", "horizontal"), prop("scrollbar", false),
                   prop("label", "Selection"), prop("edge-fade", "both"), prop("grow", 1),
                   row(gap("control"), prop("padding", "ring"), batch_buttons()))
                .id("batch-buttons"),
            pressed(
                button("Clear", prop("tooltip", "Clear the selection"), prop("emphasis", "plain"))
                    .id("clear-marks"),
                Action::clear_marks))},
       {"false",
        when(
            input::selecting,
            row(gap("control"), prop("padding", "strip"), spacer(),
                pressed(button(input::select_all_label, prop("emphasis", "plain")).id("select-all"),
                        Action::select_all)))}});
}

// The way out of an empty list, chosen by empty_action; "none" leaves the text without a button.
Node empty_button() {
  return by(
      input::empty_action,
      {{"account-settings", pressed(button("Open account settings").id("account-settings"),
                                    Action::open_account_settings)},
       {"clear-filter",
        pressed(button("Clear the filter").id("clear-filter"), Action::clear_filter)},
       {"add-account", pressed(button("Add account", prop("emphasis", "primary")).id("add-account"),
                               Action::add_account)},
       {"none", row()}});
}

// It holds the keyboard in the list's stead, named by its title, and the list's keys act from it.
Node empty_state() {
  // This replaces the list, so it repeats the place's title from head_title at its top.
  // empty_title is used twice, as the label of the focusable column and as the visible heading,
  // which keeps the two the same.
  return column(
             gap("section"), prop("grow", input::empty_grow), prop("padding", input::empty_pad),
             prop("focusable", true), prop("label", input::empty_title),
             column(
                 gap("tight"), prop("padding", "list-head"),
                 row(gap("control"), prop("align", "baseline"),
                     text(input::head_title, prop("style", "title-large")).id("empty-place-title"),
                     spacer(), list_band("empty", false)),
                 when(input::intro_strip_shown,
                      text("New senders wait here until you decide.", prop("tone", "muted"))
                          .id("empty-subtitle"))),
             column(gap("row"), ravu::ui::centered(), prop("grow", 1),
                    icon(prop("name", input::empty_glyph), prop("size", "empty"),
                         prop("tone", "muted"))
                        .id("empty-glyph")
                        .choices("Glyph"),
                    text(input::empty_title, prop("style", "heading")).id("stream-empty"),
                    text(input::empty_text, prop("tone", "muted"), prop("align", "center"))
                        .id("stream-empty-text"),
                    empty_button()))
      .id("empty-state");
}

}  // namespace

// Shared with the file view's heading, which calls it once with scope_chips and scope_chip and
// once with type_chips and type_chip. The current field decides which chips look pressed; a press
// fires the action and changes nothing here. The result has no id, so a caller that needs one sets
// it.
Node chips(ravu::ui::InputSlot rows, Action action) {
  return repeat(pressed(button(field("label"), prop("icon", field("glyph")),
                               prop("pressed", field("current")), prop("style", "chip"))
                            .choices("ChipGlyph"),
                        action))
      .rows(rows, "key", kChipFields);
}

// The strip, the selection bar and the offline notice stand outside the stream choice, so they do
// not depend on which body is shown. The loading spinner runs on stream_loading, a separate input
// from the "loading" case, so both must agree for it to be seen turning. In the error case the
// heading is fixed and stream_error supplies the detail.
Node list_pane() {
  return column(
      gap("none"), prop("grow", 1), header_strip(), batch_bar(),
      // Offline, the desk says so above whatever the list shows: rows, files, nothing or a
      // failure.
      when(input::offline_strip,
           column(prop("padding", "list-head"),
                  text(input::offline_words, prop("tone", "muted"), prop("style", "caption"))
                      .id("offline-desk"))),
      by(input::stream,
         {{"loading",
           column(ravu::ui::centered(), prop("grow", 1), spacer(),
                  spinner(prop("label", "Loading…"), prop("active", input::stream_loading))
                      .id("stream-loading"),
                  spacer())},
          {"error", column(gap("row"), ravu::ui::centered(), prop("grow", 1),
                           text("Could not reach zarno-server", prop("style", "heading")),
                           text(input::stream_error, prop("tone", "muted")).id("stream-error"))},
          {"empty", empty_state()},
          {"mail", mail_list()},
          {"files", files_list()}}));
}

}  // namespace zarno::main_view::tree
