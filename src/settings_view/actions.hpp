/*
 * Numbers the actions of the settings window and fixes, for each number, what kind of payload its
 * event brings. An event's index is looked up in carried_by, which gives the action and its
 * Carries kind; read_action then reads that kind into a Payload for the handler. The enumeration,
 * the table and action_count have to change together, and a compile-time check ties the table's
 * order to the enumeration.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ravu/core/ui/action.hpp"
#include "src/settings_view/choices.hpp"

// The actions of the settings window. Every event that a node of the window reports reaches the
// controller as one of these, by index; what the event carries is fixed per action. Constant;
// any thread may use it.
namespace zarno::settings_view {

// The values count up from 0 without gaps, from offer_sign_out at 0 to discard_changes at 111, and
// serve as positions in carried_by. A new action needs an enumerator here, a row at the same
// position in the table and a higher action_count. Moving an enumerator changes the index that
// events must carry for it and for those it passes.
enum class Action : std::uint32_t {
  offer_sign_out,
  cancel_sign_out,
  sign_out,
  offer_delete_me,
  cancel_delete_me,
  personal_email_changed,
  delete_me,
  workspace_selected,
  workspace_name_changed,
  rename_workspace,
  invite_email_changed,
  invite_role_selected,
  open_invite,
  close_invite,
  invite_person,
  // Carries the chosen role as text along with the row's key, unlike invite_role_selected, which
  // has no row and carries the text alone.
  person_role_selected,
  remove_person,
  section_selected,
  close,
  open_section,
  open_section_mail,
  open_section_workspace,
  open_section_device,
  back,
  head_action,
  save,
  escape,
  cancel_plan,
  confirm_plan,
  add_account,
  open_account,
  provider_selected,
  // From here to password_changed the actions carry plain text, and account_field in accounts.cpp
  // maps each of them to the form field it replaces.
  account_label_changed,
  account_email_changed,
  account_display_changed,
  imap_host_changed,
  imap_port_changed,
  smtp_host_changed,
  smtp_port_changed,
  session_url_changed,
  password_changed,
  edit_identity,
  ask_remove_identity,
  remove_identity,
  cancel_remove_identity,
  identity_name_changed,
  identity_email_changed,
  identity_signature_changed,
  identity_default_toggled,
  cancel_identity,
  save_identity,
  add_identity,
  // Deleting an account goes through offer_delete_account, continue_delete_account and
  // delete_account. None of the three carries the account, so the handlers take it from the open
  // form's state.
  offer_delete_account,
  continue_delete_account,
  delete_name_changed,
  delete_account,
  cancel_delete_account,
  rename_view,
  // Neither this action nor cancel_rename_view and save_view carries a key; only rename_view says
  // which view is meant. The matching actions for spaces carry the space's key every time.
  view_label_changed,
  cancel_rename_view,
  save_view,
  remove_view,
  // Carries a row key beside the text, and add_view carries the key alone; new_space_changed and
  // add_space have no key.
  new_view_changed,
  add_view,
  new_space_changed,
  add_space,
  rename_space,
  space_label_changed,
  cancel_rename_space,
  save_space,
  remove_space,
  start_space_selected,
  rule_toggled,
  rule_up,
  rule_down,
  edit_rule,
  apply_rule,
  ask_delete_rule,
  delete_rule,
  cancel_delete_rule,
  rule_name_changed,
  rule_enabled_toggled,
  condition_kind_selected,
  condition_value_changed,
  remove_condition,
  add_condition,
  action_type_selected,
  action_target_selected,
  action_tag_changed,
  remove_action,
  add_action,
  notify_view_toggled,
  badge_view_toggled,
  // The activated pair carries only the row's key, while the toggled pair also brings the new
  // flag, so a handler of an activation has to work out the new value itself.
  notify_view_activated,
  badge_view_activated,
  // Carries the key of what is to be cleared; clear_store and cancel_clear carry nothing, so the
  // key has to be remembered between the question and the answer.
  ask_clear,
  clear_store,
  cancel_clear,
  scheme_selected,
  look_selected,
  clock_selected,
  open_me,
  open_assistant,
  permission_selected,
  undo_activity,
  more_activity,
  review_approvals,
  ask_remove_assistant,
  remove_assistant,
  cancel_remove_assistant,
  keep_editing,
  discard_changes,
};

// How many actions the window has.
inline constexpr std::size_t action_count = 112;

// What an action's event carries: nothing, a text, a flag, a list of keys or an enumeration's
// wire word, each with or without the key of the list row it came from.
enum class Carries : std::uint8_t {
  // Nothing is read from the event, so a value that it happens to bring does not make it fail.
  nothing,
  text,
  flag,
  keys,
  // For a row in a nested list the key is the event's item, not the outer row's key: an item "b"
  // in the outer row "a" gives "b". The outer key must be present even then.
  key,
  key_text,
  key_flag,
  // The word must name a PersonCommand, but it is only checked: Payload has no member for it, and
  // the handler receives just the key.
  key_person_command,
  key_condition_kind,
  // For this kind and the two after it, a word that names no enumerator fails the event instead of
  // falling back to a default.
  provider,
  scheme,
  clock,
};

// What each action carries, in action order.
inline constexpr std::array<std::pair<Action, Carries>, action_count> carried_by{{
    {Action::offer_sign_out, Carries::nothing},
    {Action::cancel_sign_out, Carries::nothing},
    {Action::sign_out, Carries::nothing},
    {Action::offer_delete_me, Carries::nothing},
    {Action::cancel_delete_me, Carries::nothing},
    {Action::personal_email_changed, Carries::text},
    {Action::delete_me, Carries::nothing},
    {Action::workspace_selected, Carries::text},
    {Action::workspace_name_changed, Carries::text},
    {Action::rename_workspace, Carries::nothing},
    {Action::invite_email_changed, Carries::text},
    {Action::invite_role_selected, Carries::text},
    {Action::open_invite, Carries::nothing},
    {Action::close_invite, Carries::nothing},
    {Action::invite_person, Carries::nothing},
    {Action::person_role_selected, Carries::key_text},
    {Action::remove_person, Carries::key_person_command},
    {Action::section_selected, Carries::keys},
    {Action::close, Carries::nothing},
    {Action::open_section, Carries::key},
    {Action::open_section_mail, Carries::key},
    {Action::open_section_workspace, Carries::key},
    {Action::open_section_device, Carries::key},
    {Action::back, Carries::nothing},
    {Action::head_action, Carries::nothing},
    {Action::save, Carries::nothing},
    {Action::escape, Carries::nothing},
    {Action::cancel_plan, Carries::nothing},
    {Action::confirm_plan, Carries::nothing},
    {Action::add_account, Carries::nothing},
    {Action::open_account, Carries::key},
    {Action::provider_selected, Carries::provider},
    {Action::account_label_changed, Carries::text},
    {Action::account_email_changed, Carries::text},
    {Action::account_display_changed, Carries::text},
    {Action::imap_host_changed, Carries::text},
    {Action::imap_port_changed, Carries::text},
    {Action::smtp_host_changed, Carries::text},
    {Action::smtp_port_changed, Carries::text},
    {Action::session_url_changed, Carries::text},
    {Action::password_changed, Carries::text},
    {Action::edit_identity, Carries::key},
    {Action::ask_remove_identity, Carries::key},
    {Action::remove_identity, Carries::key},
    {Action::cancel_remove_identity, Carries::key},
    {Action::identity_name_changed, Carries::text},
    {Action::identity_email_changed, Carries::text},
    {Action::identity_signature_changed, Carries::text},
    {Action::identity_default_toggled, Carries::flag},
    {Action::cancel_identity, Carries::nothing},
    {Action::save_identity, Carries::nothing},
    {Action::add_identity, Carries::nothing},
    {Action::offer_delete_account, Carries::nothing},
    {Action::continue_delete_account, Carries::nothing},
    {Action::delete_name_changed, Carries::text},
    {Action::delete_account, Carries::nothing},
    {Action::cancel_delete_account, Carries::nothing},
    {Action::rename_view, Carries::key},
    {Action::view_label_changed, Carries::text},
    {Action::cancel_rename_view, Carries::nothing},
    {Action::save_view, Carries::nothing},
    {Action::remove_view, Carries::key},
    {Action::new_view_changed, Carries::key_text},
    {Action::add_view, Carries::key},
    {Action::new_space_changed, Carries::text},
    {Action::add_space, Carries::nothing},
    {Action::rename_space, Carries::key},
    {Action::space_label_changed, Carries::key_text},
    {Action::cancel_rename_space, Carries::key},
    {Action::save_space, Carries::key},
    {Action::remove_space, Carries::key},
    {Action::start_space_selected, Carries::text},
    {Action::rule_toggled, Carries::key_flag},
    {Action::rule_up, Carries::key},
    {Action::rule_down, Carries::key},
    {Action::edit_rule, Carries::key},
    {Action::apply_rule, Carries::key},
    {Action::ask_delete_rule, Carries::key},
    {Action::delete_rule, Carries::key},
    {Action::cancel_delete_rule, Carries::key},
    {Action::rule_name_changed, Carries::text},
    {Action::rule_enabled_toggled, Carries::flag},
    {Action::condition_kind_selected, Carries::key_condition_kind},
    {Action::condition_value_changed, Carries::key_text},
    {Action::remove_condition, Carries::key},
    {Action::add_condition, Carries::nothing},
    {Action::action_type_selected, Carries::key_text},
    {Action::action_target_selected, Carries::key_text},
    {Action::action_tag_changed, Carries::key_text},
    {Action::remove_action, Carries::key},
    {Action::add_action, Carries::nothing},
    {Action::notify_view_toggled, Carries::key_flag},
    {Action::badge_view_toggled, Carries::key_flag},
    {Action::notify_view_activated, Carries::key},
    {Action::badge_view_activated, Carries::key},
    {Action::ask_clear, Carries::key},
    {Action::clear_store, Carries::nothing},
    {Action::cancel_clear, Carries::nothing},
    {Action::scheme_selected, Carries::scheme},
    {Action::look_selected, Carries::text},
    {Action::clock_selected, Carries::clock},
    {Action::open_me, Carries::nothing},
    {Action::open_assistant, Carries::key},
    {Action::permission_selected, Carries::key_text},
    {Action::undo_activity, Carries::key},
    {Action::more_activity, Carries::nothing},
    {Action::review_approvals, Carries::nothing},
    {Action::ask_remove_assistant, Carries::nothing},
    {Action::remove_assistant, Carries::nothing},
    {Action::cancel_remove_assistant, Carries::nothing},
    {Action::keep_editing, Carries::nothing},
    {Action::discard_changes, Carries::nothing},
}};

// Compilation stops when a row is out of place. A row left out in the middle moves the later ones
// up, so the first of them no longer matches its position; one left out at the end leaves a zeroed
// row, whose action 0 differs from 111.
static_assert([] {
  for (std::size_t at = 0; at < carried_by.size(); ++at) {
    if (std::to_underlying(carried_by[at].first) != at) return false;
  }
  return true;
}());

// An action's payload as its handler receives it. Only the members that the action's kind
// carries are set; `key` borrows from the event and lives as long as it.
struct Payload {
  // Empty when the action's kind has no key. A handler that starts work outlasting the event has
  // to copy it into a string first.
  std::optional<std::string_view> key;
  // An empty text can mean a cleared field or an action that carries no text; only the action
  // tells which.
  std::string text;
  // Filled for section_selected alone, the one action whose kind is `keys`.
  std::vector<std::string> keys;
  bool flag = false;
  // This and the enumerations below start at the enumerator of value zero, which looks like a real
  // choice; read them only for an action that carries them.
  Provider provider{};
  Scheme scheme{};
  Clock clock{};
  text::ConditionKind condition_kind{};
};

// The action an event names, with its payload checked and converted. Fails with `invalid_value`
// for an index beyond the last action, a missing or mistyped value or a word of no member (the
// value is checked before the row key), and with `missing_key` when a keyed action's event has no
// row key. Pure.
std::expected<std::pair<Action, Payload>, ravu::ui::EventError> read_action(
    const ravu::ui::ActionEvent& event);

}  // namespace zarno::settings_view
