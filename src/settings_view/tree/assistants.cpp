/*
 * Builds the page that lists the assistants and the page of a single one. Activating a row of the
 * list fires Action::open_assistant, and the single page then reads its permissions from
 * input::permission_rows. Both pages call activity() for the same group, and it reads the same
 * slots on either page: nothing here filters the rows by assistant, so whoever fills
 * input::activity_rows decides whose activity shows. Removal is a question first, put by a dialog
 * in dialogs.cpp.
 */
#include "ravu/core/ui/builder.hpp"
#include "src/settings_view/tree/regions.hpp"

namespace zarno::settings_view::tree {
namespace {

using namespace ravu::ui::nodes;

// The activity group, on the assistants page ("all") and on one assistant's page ("one").
Node activity(const std::string& which) {
  // Keeps the ids of the two activity groups apart: activity("one") turns "activity-rows" into
  // "activity-rows-one", and activity("all") gives "activity-rows-all". An id written in this
  // function without the helper would be the same on both pages. The explicit std::string is
  // needed because a string_view can't be joined to a literal with +. Capturing by reference is
  // fine while the calls stay inside this function, where `which` is still alive.
  const auto id = [&](std::string_view name) { return std::string(name) + "-" + which; };
  return column(
      gap("control"), heading_of("Activity", id("activity-heading")),
      when(input::activity_empty,
           text("Nothing yet.", prop("tone", "muted")).id(id("activity-empty"))),
      when(
          input::activity_shown,
          card({repeat(row(gap("control"),
                           text(field("when"), prop("tone", "muted")).id(id("activity-when")),
                           text(field("summary"), prop("grow", 1)).id(id("activity-summary")),
                           text(field("outcome"), prop("tone", "muted")).id(id("activity-outcome")),
                           when_field("undo", pressed(button("Undo", prop("emphasis", "link"))
                                                          .id(id("activity-undo")),
                                                      Action::undo_activity))))
                    .id(id("activity-rows"))
                    .rows(input::activity_rows, "id",
                          {"when", "summary", "outcome", "undo", "edge"})})),
      when(input::activity_more,
           pressed(button("Show more", prop("emphasis", "link"), prop("enabled", input::idle))
                       .id(id("activity-more")),
                   Action::more_activity)));
}

}  // namespace

// The waiting card, the empty line and the list each hang on a slot of their own. Nothing here
// makes input::assistants_empty and input::assistants_shown opposites, so whoever sets them must
// keep them so, or the page shows both or neither. Rows are keyed by "client", and a name read
// with field() has to be in the list given to rows(): a new field("x") in the item needs "x" there
// too. The list has its own scrolling turned off because scrolling() already wraps the page.
Node assistants_page() {
  return scrolling(
      {intro("assistants-about", input::page_about),
       when(input::assistants_waiting_shown,
            card({row(
                gap("control"),
                text(input::assistants_waiting, prop("grow", 1)).id("assistants-waiting"),
                pressed(button("Review").id("assistants-review"), Action::review_approvals))})),
       when(input::assistants_empty,
            text("No assistants yet. Add Zarno to ChatGPT, Claude or another assistant and it "
                 "shows here.",
                 prop("tone", "muted"))
                .id("assistants-empty")),
       when(input::assistants_shown,
            list(prop("label", "Assistants"), prop("click-activates", true), prop("scrolls", false),
                 fires(
                     item(row(gap("control"),
                              avatar(prop("initials", field("initials")), prop("color", "neutral"),
                                     prop("width", "lead")),
                              column(gap("tight"), prop("grow", 1),
                                     text(field("name")).id("assistant-name"),
                                     text(field("accounts"), prop("tone", "muted"))
                                         .id("assistant-accounts")),
                              text(field("waiting"), prop("tone", "muted")).id("assistant-waiting"),
                              icon(prop("name", glyph("chevron-right", "go-next-symbolic"))))),
                     "activate", Action::open_assistant))
                .id("assistant-rows")
                .rows(input::assistant_rows, "client",
                      {"name", "initials", "accounts", "waiting", "edge"})),
       activity("all")});
}

// Each permission row takes its selected mode from field("mode"), while the modes to pick from are
// one shared list, input::modes. The warning needs two fields: "warned" decides whether the line
// is there and "warning" holds its words, so a row with words but no flag shows nothing. The
// remove button fires Action::ask_remove_assistant, which only asks; Action::remove_assistant is
// fired by the dialog's confirm. That button rests unless input::idle is set, but the mode pickers
// have no such condition.
Node assistant_page() {
  return scrolling(
             {intro("assistant-about", input::page_about),
              heading_of("What it may do", "permissions-heading"),
              card({repeat(column(gap("control"),
                                  row(gap("control"),
                                      column(gap("tight"), prop("grow", 1),
                                             text(field("label")).id("permission-label"),
                                             text(field("about"), prop("tone", "muted"))
                                                 .id("permission-about")),
                                      fires(segmented(prop("selected", field("mode")),
                                                      ravu::ui::entries("entries", input::modes,
                                                                        "key", "label"))
                                                .id("permission-mode"),
                                            "select", Action::permission_selected)),
                                  when_field("warned", text(field("warning"), prop("tone", "warn"))
                                                           .id("permission-warning"))))
                        .id("permission-rows")
                        .rows(input::permission_rows, "id",
                              {"label", "about", "mode", "warning", "warned", "edge"})}),
              activity("one"),
              card({pressed(button("Remove assistant",
                                   prop("icon", glyph("trash-2", "user-trash-symbolic")),
                                   prop("emphasis", "danger-plain"), prop("enabled", input::idle))
                                .id("assistant-remove-offer"),
                            Action::ask_remove_assistant),
                    text("It loses access to Zarno at once. What it did stays in Activity.",
                         prop("tone", "muted"))
                        .id("assistant-remove-about")})})
      .id("assistant-scroll");
}

}  // namespace zarno::settings_view::tree
