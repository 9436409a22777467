/*
 * Builds the dialogs of the settings view, which dialogs() hands over as one list. All are built
 * together, and each one's "open" slot decides whether it shows. Typed text leaves through a
 * change action and comes back through a slot, so no draft is kept here, and the rules for
 * enabling a confirm button are worked out elsewhere. Several dialogs show the same input::error,
 * so a message still set when one closes would be there in the next to open.
 */
#include "ravu/core/ui/builder.hpp"
#include "src/settings_view/tree/regions.hpp"

namespace zarno::settings_view::tree {
namespace {

using namespace ravu::ui::nodes;

// Wraps the dialog twice, so one node carries both handlers: the inner call adds "confirm", the
// outer one "cancel". Both actions have the same type, so swapping the arguments compiles and
// would make the cancel button do the deed.
Node with_answers(Node dialog, Action confirm, Action cancel) {
  return fires(fires(std::move(dialog), "confirm", confirm), "cancel", cancel);
}

// A dialog whose fields take Escape as the window does: Escape anywhere in it, on its buttons or
// its switch as much as in a field, does what it does in the field.
Node escape_keeps(Node dialog) { return fires(std::move(dialog), "escape", Action::escape); }

// An entry that takes the focus when its dialog opens, for dialogs with one obvious field to type
// in. It adds no "submit" or "escape" handler; callers that want those wrap the result in fires(),
// as invite() does with both and rename_view() with "escape". A dialog should use it for one field
// at most, since two would compete for the focus.
Node focused_entry(std::string id, std::string label, std::string placeholder, InputSlot value,
                   Action action) {
  return entry(std::move(id), std::move(label), std::move(placeholder), value, action).autofocus();
}

// Asks before signing out; the button on the personal page only fires Action::offer_sign_out. The
// confirm button has no "confirm-enabled" slot, so this dialog doesn't hold it back while other
// work runs.
Node sign_out() {
  return with_answers(
      dialog(prop("open", input::personal_signout), prop("title", "Sign out"),
             prop("icon", glyph("log-out", "system-log-out-symbolic")),
             prop("message",
                  "This device forgets your sign-in and the mail it keeps for your workspaces. "
                  "Your mail stays in your accounts."),
             prop("confirm-label", "Sign out"), prop("confirm-tone", "danger"))
          .id("sign-out"),
      Action::sign_out, Action::cancel_sign_out);
}

// Here "cancel" is the answer that keeps things: it fires Action::keep_editing and its button is
// labelled to match, while "confirm" drops the edits. The message is a slot, so its wording can
// follow what is about to be lost.
Node discard_changes() {
  return with_answers(
      dialog(prop("open", input::discard_open), prop("title", "Discard changes?"),
             prop("message", input::discard_message), prop("confirm-label", "Discard"),
             prop("confirm-tone", "danger"), prop("cancel-label", "Keep editing"))
          .id("discard-changes"),
      Action::discard_changes, Action::keep_editing);
}

// The typed address goes out through Action::personal_email_changed and returns in
// input::personal_email. The comparison is not made here: its outcome arrives as
// input::personal_can_delete, which enables the confirm button. Unlike delete_confirm(), no
// "submit" handler is added to the field, so the delete action is wired to the dialog's confirm
// alone.
Node delete_me() {
  return with_answers(
      dialog(prop("open", input::personal_delete), prop("title", "Delete my account"),
             prop("icon", glyph("trash-2", "user-trash-symbolic")),
             prop("confirm-label", "Delete forever"), prop("confirm-tone", "danger"),
             prop("confirm-enabled", input::personal_can_delete),
             column(gap("row"),
                    text("Your workspaces and their mail copy in Zarno will be deleted.")
                        .id("delete-me-workspaces"),
                    text("Your mail at your provider will stay.").id("delete-me-provider"),
                    text(input::personal_ask).id("delete-me-ask"),
                    focused_entry("personal-email", "Type your email", "", input::personal_email,
                                  Action::personal_email_changed),
                    error_line("delete-me-error", input::error)))
          .id("delete-me"),
      Action::delete_me, Action::cancel_delete_me);
}

// One dialog serves whichever identity the slots describe; its title and save label are slots too.
// Where the focus starts is also chosen from outside, by one of three slots: identity_name_first,
// identity_email_first or identity_signature_first. Nothing here stops two from being true at
// once, so whoever sets them must pick one.
Node identity() {
  // Escape in a field asks before a changed identity is dropped.
  auto name = [](std::string id) {
    // Built once for each form, so the id is a parameter: "identity-form-name" and
    // "identity-form-name-phone". Both read the same slot and fire the same action, so they edit
    // one value, and a change to this lambda reaches both forms.
    return fires(entry(std::move(id), "Name", "Robin Example", input::identity_name,
                       Action::identity_name_changed)
                     .prop("autofocus", input::identity_name_first),
                 "escape", Action::escape);
  };
  // Works as the name field does, with a focus slot of its own.
  auto email = [](std::string id) {
    return fires(entry(std::move(id), "Email", "robin@example.com", input::identity_email,
                       Action::identity_email_changed)
                     .prop("autofocus", input::identity_email_first),
                 "escape", Action::escape);
  };
  // Three handlers end up on the dialog: "confirm" and "cancel" from with_answers, then "escape"
  // from escape_keeps. The default-address switch has only a "toggle" handler, so it relies on
  // that outer one. Save is held back by input::manage_idle, the same slot that holds back the
  // delete-account steps.
  return escape_keeps(with_answers(
      dialog(
          prop("open", input::identity_open), prop("title", input::identity_title),
          prop("confirm-label", input::identity_save_label),
          prop("confirm-enabled", input::manage_idle),
          column(
              gap("row"),
              // The page's own line is behind the dialog: the dialog says why its Save rests.
              accounts_offline("identity-offline"),
              by_form(column(gap("row"), name("identity-form-name"), email("identity-form-email")),
                      column(gap("row"), name("identity-form-name-phone"),
                             email("identity-form-email-phone"))),
              fires(fires(text_field(
                              prop("label", "Signature"), prop("text", input::identity_signature),
                              prop("placeholder", "Signed off the mail you send as this address"),
                              prop("multiline", true),
                              prop("autofocus", input::identity_signature_first))
                              .id("identity-form-signature"),
                          "change", Action::identity_signature_changed),
                    "escape", Action::escape),
              fires(switch_(prop("label", "Default address"),
                            prop("checked", input::identity_default))
                        .id("identity-form-default"),
                    "toggle", Action::identity_default_toggled),
              text("New mail and replies use the default address unless you pick another.",
                   prop("tone", "muted"))
                  .id("identity-default-about"),
              error_line("identity-error", input::error)))
          .id("identity"),
      Action::save_identity, Action::cancel_identity));
}

// First of two steps in deleting a mail account. Its confirm fires
// Action::continue_delete_account, which deletes nothing by itself; the deletion is confirmed in
// delete_confirm(). Each step has its own "open" slot, but both cancel with
// Action::cancel_delete_account, so that one action has to end the flow from either step.
Node delete_explain() {
  return with_answers(
      dialog(prop("open", input::delete_explain_open), prop("title", "Delete account"),
             prop("icon", glyph("trash-2", "user-trash-symbolic")),
             prop("message", input::account_delete_explain), prop("confirm-label", "Continue"),
             prop("confirm-tone", "danger"), prop("confirm-enabled", input::manage_idle))
          .id("delete-explain"),
      Action::continue_delete_account, Action::cancel_delete_account);
}

// Second step, where the account's name is typed. The button waits for input::delete_can_confirm,
// but the field's "submit" fires Action::delete_account with no condition attached here, so the
// rule for Enter rests with whatever handles that action. The field is made with text_field
// because its label is a slot, while focused_entry takes its label as a plain string.
Node delete_confirm() {
  return with_answers(
      dialog(prop("open", input::delete_confirm_open), prop("title", "Delete account"),
             prop("icon", glyph("trash-2", "user-trash-symbolic")),
             prop("message", input::account_delete_ask),
             prop("confirm-label", input::delete_confirm_label), prop("confirm-tone", "danger"),
             prop("confirm-enabled", input::delete_can_confirm),
             column(gap("row"),
                    // Enter in the field deletes only once the name is typed exactly, as the
                    // button does; the dialog's own Enter, outside the field, cancels.
                    fires(fires(text_field(prop("label", input::delete_name_label),
                                           prop("text", input::delete_name),
                                           prop("placeholder", "Account name"))
                                    .id("delete-name")
                                    .autofocus(),
                                "change", Action::delete_name_changed),
                          "submit", Action::delete_account),
                    error_line("delete-error", input::error)))
          .id("delete-confirm"),
      Action::delete_account, Action::cancel_delete_account);
}

// Enter in the email field and the Invite button fire the same Action::invite_person, so both take
// one path. The ways out differ: the cancel button fires Action::close_invite, Escape fires
// Action::escape. The roles offered come from input::roles, which also fills the role menus on the
// people page, so a change to that slot shows in both places.
Node invite() {
  return escape_keeps(with_answers(
      dialog(prop("open", input::invite_open), prop("title", "Invite someone"),
             prop("icon", glyph("user-plus", "contact-new-symbolic")),
             prop("confirm-label", "Invite"), prop("confirm-enabled", input::idle),
             column(gap("row"),
                    // Escape in the field closes the window and keeps the address typed.
                    fires(fires(focused_entry("invite-email", "Email", "someone@example.com",
                                              input::invite_email, Action::invite_email_changed),
                                "submit", Action::invite_person),
                          "escape", Action::escape),
                    fires(dropdown(prop("label", "Role"), prop("selected", input::invite_role),
                                   ravu::ui::entries("entries", input::roles, "key", "label"))
                              .id("invite-role"),
                          "select", Action::invite_role_selected),
                    text("They get an email with a link to join this workspace.",
                         prop("tone", "muted"))
                        .id("invite-about"),
                    error_line("invite-error", input::error)))
          .id("invite"),
      Action::invite_person, Action::close_invite));
}

// Leaving by Escape and leaving by cancel are not the same here: cancel fires
// Action::cancel_rename_view, while Escape goes to Action::escape, which keeps the name. Merging
// the two handlers would lose that difference. Save waits for input::online_idle, and the error
// line reads its own input::view_rename_error, not the input::error that other dialogs share.
Node rename_view() {
  return escape_keeps(with_answers(
      dialog(prop("open", input::view_rename_open), prop("title", "Rename view"),
             prop("icon", glyph("pencil", "document-edit-symbolic")), prop("confirm-label", "Save"),
             prop("confirm-enabled", input::online_idle),
             column(gap("row"),
                    // Escape in the field keeps a changed name: it saves it.
                    fires(focused_entry("view-draft", "Name", "", input::view_draft,
                                        Action::view_label_changed),
                          "escape", Action::escape),
                    text("Senders you approved to this view keep landing in it.",
                         prop("tone", "muted"))
                        .id("view-rename-about"),
                    // The page's own line is behind the dialog's overlay: the dialog says why
                    // its Save rests while the server is away.
                    away_line(input::server_away, "spaces and views can't be changed",
                              "view-rename-offline"),
                    error_line("view-rename-error", input::view_rename_error)))
          .id("rename-view"),
      Action::save_view, Action::cancel_rename_view));
}

// Answers the question raised from an assistant's page by Action::ask_remove_assistant. The
// message comes from a slot, so it can speak of the assistant concerned; the two actions carry no
// id from here.
Node remove_assistant() {
  return with_answers(
      dialog(prop("open", input::assistant_remove_open), prop("title", "Remove assistant"),
             prop("icon", glyph("trash-2", "user-trash-symbolic")),
             prop("message", input::assistant_remove_ask), prop("confirm-label", "Remove"),
             prop("confirm-tone", "danger"), prop("confirm-enabled", input::idle))
          .id("remove-assistant"),
      Action::remove_assistant, Action::cancel_remove_assistant);
}

// Title, message and confirm label are all slots, so this one dialog can ask about different
// things to clear. The icon and the danger tone stay fixed, and the same Action::clear_store is
// fired whatever the wording, so its handler must know what was asked about.
Node clear_store() {
  return with_answers(
      dialog(prop("open", input::clear_open), prop("title", input::clear_title),
             prop("icon", glyph("hard-drive", "drive-harddisk-symbolic")),
             prop("message", input::clear_ask), prop("confirm-label", input::clear_label),
             prop("confirm-tone", "danger"), prop("confirm-enabled", input::idle))
          .id("clear-store"),
      Action::clear_store, Action::cancel_clear);
}

}  // namespace

// A dialog that isn't added here is never part of the view, even if its "open" slot is set. Each
// builder returns a temporary that push_back can move from; a braced list would copy every Node
// instead.
std::vector<Node> dialogs() {
  std::vector<Node> all;
  all.push_back(sign_out());
  all.push_back(delete_me());
  all.push_back(identity());
  all.push_back(delete_explain());
  all.push_back(delete_confirm());
  all.push_back(invite());
  all.push_back(rename_view());
  all.push_back(remove_assistant());
  all.push_back(clear_store());
  all.push_back(discard_changes());
  return all;
}

}  // namespace zarno::settings_view::tree
