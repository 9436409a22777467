/*
 * Builds the page for picking a workspace and the page for its name and members. What a person may
 * do is chosen by slots: input::people_kept decides whether there is anything to manage,
 * input::workspace_admin whether the name can be edited and people invited, and the "editable"
 * field of each row whether that member's role can be changed. These are separate, so an admin can
 * still meet a row that is read-only.
 */
#include "ravu/core/ui/builder.hpp"
#include "src/settings_view/tree/regions.hpp"

namespace zarno::settings_view::tree {
namespace {

using namespace ravu::ui::nodes;
using ravu::ui::entries;

// A member's controls are alike on every row; a screen reader says, after each one's name, the
// address of the member it acts on.
Node person_row() {
  // by() matches the text "true" or "false" in "editable", and both branches show the same
  // "role-label": as a menu when the role can change, as a badge when it can't. Any choice in the
  // More menu fires Action::remove_person, so a second command added to input::person_commands
  // would arrive there too.
  return row(
      gap("control"),
      avatar(prop("initials", field("initials")), prop("color", "neutral"), prop("width", "lead")),
      column(gap("tight"), prop("grow", 1),
             row(gap("control"), text(field("email")).id("person-email"),
                 when_field("you", text("(you)", prop("tone", "muted")).id("person-you"))),
             text(field("state"), prop("tone", "muted")).id("person-state")),
      by(field("editable"),
         {{"true",
           row(gap("control"),
               fires(menu(prop("label", field("role-label")),
                          entries("entries", input::roles, "key", "label"),
                          prop("enabled", input::idle), prop("emphasis", "plain"),
                          prop("description", field("email")))
                         .id("person-role"),
                     "choose", Action::person_role_selected),
               fires(menu(prop("label", "More"),
                          prop("icon", glyph("ellipsis", "view-more-horizontal-symbolic")),
                          prop("presentation", "icon"), prop("items", input::person_commands),
                          prop("enabled", input::idle), prop("description", field("email")))
                         .choices("PersonCommand")
                         .id("person-more"),
                     "choose", Action::remove_person))},
          {"false", badge(field("role-label")).id("person-role-read")}}));
}

}  // namespace

// Shows one picker in two layouts. The desk form puts its own "Workspace" text beside the
// dropdown; the phone form has the dropdown alone.
Node workspace_page() {
  // Takes the id as a parameter because by_form needs two separate nodes. Both share
  // input::workspace_id and Action::workspace_selected, so the two forms can't disagree about the
  // selection.
  auto picker = [](std::string id) {
    return fires(dropdown(prop("label", "Workspace"), prop("selected", input::workspace_id),
                          entries("entries", input::workspaces, "key", "label"))
                     .id(std::move(id)),
                 "select", Action::workspace_selected);
  };
  return scrolling(
      {intro("workspace-about", input::page_about),
       by_form(row(gap("control"), text("Workspace", prop("grow", 1)).id("workspace-row"),
                   picker("workspace-desk")),
               picker("workspace"))});
}

Node people_page() {
  // Typing fires Action::workspace_name_changed, but the rename itself waits for "submit", so a
  // half-typed name is not sent as a rename by this field.
  auto name_field = [](std::string id) {
    return fires(
        entry(std::move(id), "Name", "", input::workspace_name, Action::workspace_name_changed),
        "submit", Action::rename_workspace);
  };
  // Admins get the field with its error line beneath; others read the same input::workspace_name
  // as plain text. Since that slot also holds what is being typed, it serves as both the draft and
  // the name shown.
  auto workspace = group(
      "Workspace", "workspace-heading",
      {by(input::workspace_admin,
          {{"true",
            column(by_form(name_field("workspace-name-desk"), name_field("workspace-name-phone")),
                   error_line("workspace-name-error", input::workspace_rename_error))},
           {"false",
            row(gap("control"), text("Name", prop("grow", 1)).id("workspace-name-title-phone"),
                text(input::workspace_name, prop("tone", "muted"))
                    .id("workspace-name-read-phone"))}})});
  // Rows are keyed by "person", and the listed fields are the ones person_row() reads; a field
  // added there must be added here as well. Inviting needs two things: input::workspace_admin for
  // the button to be there and input::idle for it to be enabled. This node and `workspace` are
  // moved into the page below, so neither can be used after that.
  auto members =
      group("Members", "members-heading",
            {repeat(person_row())
                 .id("people-rows")
                 .rows(input::people_rows, "person",
                       {"email", "initials", "role-label", "state", "you", "editable"}),
             when(input::workspace_admin,
                  pressed(button("Invite someone",
                                 prop("icon", glyph("user-plus", "contact-new-symbolic")),
                                 prop("emphasis", "link"), prop("enabled", input::idle))
                              .id("invite-open"),
                          Action::open_invite))});
  // A workspace of this device alone has neither: the page says so instead of offering them.
  return scrolling(
      {intro("people-about", input::page_about),
       by(input::people_kept,
          {{"true", column(gap("section"), std::move(workspace), std::move(members))},
           {"false", text("This workspace is kept on this device alone, so it has no name to "
                          "change and no one to invite.",
                          prop("tone", "muted"))
                         .id("people-unshared")}})});
}

}  // namespace zarno::settings_view::tree
