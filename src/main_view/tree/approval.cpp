/*
 * Builds the modal that asks the user to approve or deny a request, with its title, summary,
 * facts, waiting text and error text bound to inputs. Answers leave as actions.
 */
#include "src/main_view/tree/regions.hpp"

namespace zarno::main_view::tree {

using namespace ravu::ui::nodes;
using ravu::ui::field;
using ravu::ui::prop;

// Both answers are buttons in the content, so the dialog's own event is just "cancel", labelled
// "Later": it fires close_approval and sends neither answer. Deny and Approve share approval_idle,
// so they are disabled together. Facts are keyed by "name", which should therefore differ from row
// to row.
Node approval() {
  return fires(
      dialog(
          prop("open", input::approval_open), prop("title", input::approval_title),
          prop("cancel-label", "Later"),
          prop("icon", glyph("shield-check", "security-high-symbolic")),
          column(
              gap("row"),
              when(input::approval_summary_shown,
                   text(input::approval_summary).id("approval-summary")),
              repeat(row(gap("control"), text(field("name"), prop("tone", "muted")),
                         text(field("value"), prop("grow", 1), prop("selectable", true))))
                  .id("approval-facts")
                  .rows(input::approval_facts, "name", {"name", "value"}),
              text(input::approval_wait, prop("tone", "muted")).id("approval-wait"),
              text(input::approval_error, prop("tone", "danger"), prop("announce", "polite"))
                  .id("approval-error"),
              row(gap("control"), prop("align", "end"),
                  pressed(button("Deny", prop("enabled", input::approval_idle)).id("approval-deny"),
                          Action::deny_action),
                  pressed(button("Approve", prop("enabled", input::approval_idle),
                                 prop("emphasis", "primary"))
                              .id("approval-approve"),
                          Action::approve_action))))
          .id("approval"),
      "cancel", Action::close_approval);
}

}  // namespace zarno::main_view::tree
