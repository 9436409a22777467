/*
 * Routes one user action to the SettingsView method that answers it. dispatch reads the action and
 * its payload from the event, offers them to frame first, and then to the page functions in turn
 * until one returns true. They share the payload by reference: a case that moves the text out also
 * returns true, so a function that returns false hands the payload on untouched. Before the pages
 * run, the focused node and the event's key are noted in the view's state. A success result says
 * that the event could be read, not that some function answered it.
 */
#include <string>
#include <utility>

#include "src/settings_view/actions.hpp"
#include "src/settings_view/controller.hpp"
#include "src/settings_view/view.hpp"

namespace zarno::settings_view {
namespace {

using ravu::ui::ViewHandle;

// Each page answers its own actions; an action that no page answers yet does nothing.

bool frame(SettingsView& view, Action action, Payload& payload) {
  // dispatch returns as soon as one of these actions is answered, so none of them is noted in
  // worked_in. An action added here is left out of that note, while one added to a page function
  // is noted whenever a node has the focus.
  switch (action) {
    case Action::section_selected: view.section_selected(payload.keys); return true;
    // The view is not told which of the four actions it was, so the key alone has to name the
    // section.
    case Action::open_section:
    case Action::open_section_mail:
    case Action::open_section_workspace:
    case Action::open_section_device: view.open_section(payload.key.value_or("")); return true;
    case Action::back: view.back(); return true;
    case Action::escape: view.escape(); return true;
    case Action::keep_editing: view.keep_editing(); return true;
    case Action::discard_changes: view.discard_changes(); return true;
    case Action::close: view.close(); return true;
    case Action::save: view.save(); return true;
    default: return false;
  }
}

bool personal(SettingsView& view, Action action, Payload& payload) {
  switch (action) {
    case Action::offer_sign_out: view.offer_sign_out(); return true;
    case Action::cancel_sign_out: view.cancel_sign_out(); return true;
    case Action::sign_out: view.sign_out(); return true;
    case Action::offer_delete_me: view.offer_delete_me(); return true;
    case Action::cancel_delete_me: view.cancel_delete_me(); return true;
    case Action::personal_email_changed:
      view.personal_email_changed(std::move(payload.text));
      return true;
    case Action::delete_me: view.delete_me(); return true;
    case Action::open_me: view.open_me(); return true;
    default: return false;
  }
}

bool notifications(SettingsView& view, Action action, Payload& payload) {
  const auto key = payload.key.value_or("");
  switch (action) {
    case Action::notify_view_toggled: view.notify_view_toggled(key, payload.flag); return true;
    case Action::badge_view_toggled: view.badge_view_toggled(key, payload.flag); return true;
    case Action::notify_view_activated: view.notify_view_activated(key); return true;
    case Action::badge_view_activated: view.badge_view_activated(key); return true;
    default: return false;
  }
}

bool appearance(SettingsView& view, Action action, Payload& payload) {
  switch (action) {
    case Action::scheme_selected: view.scheme_selected(payload.scheme); return true;
    case Action::look_selected: view.look_selected(payload.text); return true;
    case Action::clock_selected: view.clock_selected(payload.clock); return true;
    default: return false;
  }
}

bool workspace_and_people(SettingsView& view, Action action, Payload& payload) {
  const auto key = payload.key.value_or("");
  switch (action) {
    case Action::workspace_selected: view.workspace_selected(std::move(payload.text)); return true;
    case Action::workspace_name_changed:
      view.workspace_name_changed(std::move(payload.text));
      return true;
    case Action::rename_workspace: view.rename_workspace(); return true;
    case Action::open_invite: view.open_invite(); return true;
    case Action::close_invite: view.close_invite(); return true;
    case Action::invite_email_changed:
      view.invite_email_changed(std::move(payload.text));
      return true;
    case Action::invite_role_selected:
      view.invite_role_selected(std::move(payload.text));
      return true;
    case Action::invite_person: view.invite_person(); return true;
    // The key says whose role changes and the text says to which role, so one event has to carry
    // both.
    case Action::person_role_selected:
      view.person_role_selected(std::string(key), std::move(payload.text));
      return true;
    case Action::remove_person: view.remove_person(std::string(key)); return true;
    default: return false;
  }
}

bool accounts_and_identities(SettingsView& view, Action action, Payload& payload) {
  const auto key = payload.key.value_or("");
  switch (action) {
    case Action::add_account: view.open_account_now(std::nullopt); return true;
    case Action::open_account: view.open_account(key); return true;
    case Action::provider_selected: view.provider_selected(payload.provider); return true;
    // The nine text fields of the account form share one method. The action is passed along
    // because it is what tells the method which field the text belongs to, so a new field needs a
    // case here and its own handling in account_field_changed.
    case Action::account_label_changed:
    case Action::account_email_changed:
    case Action::account_display_changed:
    case Action::imap_host_changed:
    case Action::imap_port_changed:
    case Action::smtp_host_changed:
    case Action::smtp_port_changed:
    case Action::session_url_changed:
    case Action::password_changed:
      view.account_field_changed(action, std::move(payload.text));
      return true;
    case Action::offer_delete_account: view.offer_delete_account(); return true;
    case Action::continue_delete_account: view.continue_delete_account(); return true;
    case Action::cancel_delete_account: view.cancel_delete_account(); return true;
    case Action::delete_name_changed:
      view.delete_name_changed(std::move(payload.text));
      return true;
    case Action::delete_account: view.delete_account(); return true;
    // The word new is looked up like any other id. edit_identity_now finds no stored identity
    // under it, so the form opens blank and without an id, and saving it then creates an identity
    // instead of patching one.
    case Action::add_identity: view.edit_identity_now("new"); return true;
    case Action::edit_identity: view.edit_identity_now(key); return true;
    case Action::identity_name_changed:
    case Action::identity_email_changed:
    case Action::identity_signature_changed:
      view.identity_field_changed(action, std::move(payload.text));
      return true;
    case Action::identity_default_toggled: view.identity_default_toggled(payload.flag); return true;
    case Action::cancel_identity: view.cancel_identity(); return true;
    case Action::save_identity: view.save_identity(); return true;
    // The removal methods take a string of their own, unlike edit_identity_now, which needs the id
    // only during the call. Asking keeps the id in the state, and removing hands it to a task that
    // can outlive this event.
    case Action::ask_remove_identity: view.ask_remove_identity(std::string(key)); return true;
    case Action::cancel_remove_identity: view.cancel_remove_identity(); return true;
    // The id comes from this event and not from the one stored when the question was asked, so the
    // control that confirms has to send the key again.
    case Action::remove_identity: view.remove_identity(std::string(key)); return true;
    default: return false;
  }
}

bool views_and_spaces(SettingsView& view, Action action, Payload& payload) {
  const auto key = payload.key.value_or("");
  switch (action) {
    // Renaming passes the key once, at the start. The label changes, the cancel and the save carry
    // no key, so the view has to remember what is being renamed. Spaces work the same way below.
    case Action::rename_view: view.rename_view(key); return true;
    case Action::view_label_changed: view.view_label_changed(std::move(payload.text)); return true;
    case Action::cancel_rename_view: view.cancel_rename_view(); return true;
    case Action::save_view: view.save_view(); return true;
    case Action::remove_view: view.remove_view(std::string(key)); return true;
    case Action::new_view_changed:
      view.new_view_changed(std::string(key), std::move(payload.text));
      return true;
    case Action::add_view: view.add_view(std::string(key)); return true;
    case Action::new_space_changed: view.new_space_changed(std::move(payload.text)); return true;
    case Action::add_space: view.add_space(); return true;
    case Action::rename_space: view.rename_space(key); return true;
    case Action::space_label_changed:
      view.space_label_changed(std::move(payload.text));
      return true;
    case Action::cancel_rename_space: view.cancel_rename_space(); return true;
    case Action::save_space: view.save_space(); return true;
    case Action::remove_space: view.remove_space(std::string(key)); return true;
    case Action::start_space_selected:
      view.start_space_selected(std::move(payload.text));
      return true;
    default: return false;
  }
}

bool storage(SettingsView& view, Action action, Payload& payload) {
  const auto key = payload.key.value_or("");
  switch (action) {
    // The key comes with the question only. clear_store is called without it, so the view must
    // keep what ask_clear was given, unlike with rules and identities, where the confirming action
    // brings its key again.
    case Action::ask_clear: view.ask_clear(key); return true;
    case Action::cancel_clear: view.cancel_clear(); return true;
    case Action::clear_store: view.clear_store(); return true;
    default: return false;
  }
}

bool rules(SettingsView& view, Action action, Payload& payload) {
  const auto key = payload.key.value_or("");
  switch (action) {
    case Action::rule_toggled: view.rule_toggled(std::string(key), payload.flag); return true;
    // The direction is a signed step, -1 for up and 1 for down. Whether the rule has room to move
    // is left to move_rule.
    case Action::rule_up: view.move_rule(std::string(key), -1); return true;
    case Action::rule_down: view.move_rule(std::string(key), 1); return true;
    case Action::ask_delete_rule: view.ask_delete_rule(std::string(key)); return true;
    case Action::cancel_delete_rule: view.cancel_delete_rule(); return true;
    case Action::delete_rule: view.delete_rule(std::string(key)); return true;
    case Action::apply_rule: view.apply_rule(std::string(key)); return true;
    case Action::confirm_plan: view.confirm_plan(); return true;
    case Action::cancel_plan: view.cancel_plan(); return true;
    // page_frame offers a head button on the accounts page as well as on the rules page. None of
    // the page functions looks at the open section, so telling the two apart is left to the view.
    case Action::head_action: view.head_action(); return true;
    case Action::edit_rule: view.edit_rule_now(std::string(key)); return true;
    case Action::rule_name_changed: view.rule_name_changed(std::move(payload.text)); return true;
    case Action::rule_enabled_toggled: view.rule_enabled_toggled(payload.flag); return true;
    case Action::add_condition: view.add_condition(); return true;
    case Action::remove_condition: view.remove_condition(key); return true;
    case Action::condition_kind_selected:
      view.condition_kind_selected(key, payload.condition_kind);
      return true;
    case Action::condition_value_changed:
      view.condition_value_changed(key, std::move(payload.text));
      return true;
    case Action::add_action: view.add_action(); return true;
    case Action::remove_action: view.remove_action(key); return true;
    case Action::action_type_selected: view.action_type_selected(key, payload.text); return true;
    // A selected target and a changed tag go to the same method, which is not told which of the
    // two it got.
    case Action::action_target_selected:
    case Action::action_tag_changed:
      view.set_action_target(key, std::move(payload.text));
      return true;
    default: return false;
  }
}

bool assistants(SettingsView& view, Action action, Payload& payload) {
  const auto key = payload.key.value_or("");
  switch (action) {
    case Action::open_assistant: view.open_assistant(key); return true;
    case Action::permission_selected:
      view.permission_selected(std::string(key), std::move(payload.text));
      return true;
    case Action::more_activity: view.more_activity(); return true;
    case Action::undo_activity: view.undo_activity(key); return true;
    case Action::review_approvals: view.review_approvals(); return true;
    case Action::ask_remove_assistant: view.ask_remove_assistant(); return true;
    case Action::cancel_remove_assistant: view.cancel_remove_assistant(); return true;
    case Action::remove_assistant: view.remove_assistant(); return true;
    default: return false;
  }
}

}  // namespace

std::expected<void, ravu::ui::EventError> Settings::dispatch(SettingsView& view,
                                                             const ViewHandle& handle,
                                                             const ravu::ui::ActionEvent& event) {
  auto read = read_action(event);
  if (!read) return std::unexpected(read.error());
  // The binding refers into read, so a handler moves the text out of the payload itself and not
  // out of a copy. read has to outlive every use of action and payload.
  auto& [action, payload] = *read;
  if (frame(view, action, payload)) return {};
  // The focus is read before a page function runs because a handler may move it:
  // cancel_remove_identity, for one, ends with focus_on, and asking afterwards could give another
  // node. With nothing focused, no note is made.
  if (auto node = handle.focused()) {
    view.with_state([&](SettingsState& state) {
      // The key is copied into a string so that the note does not depend on the event. A missing
      // key is noted as nullopt and stays distinct from an empty one, whereas the page functions
      // turn it into an empty text.
      state.worked_in.emplace(
          *node, payload.key ? std::optional<std::string>(*payload.key) : std::nullopt);
    });
  }
  // The braces form a list of function pointers, so all page functions need the same signature.
  // Their order makes no difference as long as no action has a case in two of them.
  for (auto* page : {personal, notifications, appearance, workspace_and_people,
                     accounts_and_identities, views_and_spaces, storage, rules, assistants}) {
    if (page(view, action, payload)) break;
  }
  return {};
}

}  // namespace zarno::settings_view
