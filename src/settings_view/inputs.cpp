/*
 * Lists the inputs of the settings window's interface with the name and first value of each. The
 * entries table ties a slot from the header to a name and a kind, and initial turns the kind into
 * a JSON value. input_specs walks the table once and returns the specs in table order. That order
 * is part of the contract: nodes refer to an input by its slot's index, so an entry's place in the
 * table must equal that index, and input_specs aborts the program when it does not.
 */
#include "src/settings_view/inputs.hpp"

#include <array>
#include <cstdlib>
#include <string_view>

namespace zarno::settings_view {
namespace {

// Holds views of the names and not copies, which suits a constexpr table of string literals: they
// last as long as the program. input_specs makes owned strings of the names for its callers.
struct Entry {
  ravu::ui::InputSlot slot;
  std::string_view name;
  // The kind decides the type that an input starts with: false for flag, an empty string for text,
  // an empty array for list, and the entry's own word for word. The first value thus has its
  // proper type before anything has been set.
  enum class Kind { flag, text, list, word } kind;
  // Read for the kind word alone. The default lets the other entries leave it out, and a value
  // given to one of them would be ignored by initial.
  std::string_view word = {};
};

using enum Entry::Kind;

// A new input needs its slot, a raised input_count and an entry at the matching place. The form
// entry, for example, has 22 entries before it, so its slot must have index 22. Putting an entry
// in the middle shifts all that follow, and their slots have to shift with it. More entries than
// input_count do not compile; fewer do, and leave blank ones at the end.
constexpr std::array<Entry, input_count> entries{{
    {input::personal_delete, "personal-delete", flag},
    {input::personal_signout, "personal-signout", flag},
    {input::can_sign_out, "can-sign-out", flag},
    {input::personal_email, "personal-email", text},
    {input::personal_ask, "personal-ask", text},
    {input::personal_can_delete, "personal-can-delete", flag},
    {input::workspace_admin, "workspace-admin", flag},
    {input::me_empty, "me-empty", flag},
    {input::page_padding, "page-padding", text},
    {input::page_fill, "page-fill", text},
    {input::page_edge, "page-edge", text},
    {input::page_radius, "page-radius", text},
    {input::group_surface, "group-surface", text},
    {input::workspace_name, "workspace-name", text},
    {input::workspace_id, "workspace-id", text},
    {input::workspaces, "workspaces", list},
    {input::people_rows, "people-rows", list},
    {input::invite_email, "invite-email", text},
    {input::invite_role, "invite-role", text},
    {input::roles, "roles", list},
    {input::person_commands, "person-commands", list},
    {input::invite_open, "invite-open", flag},
    {input::form, "form", word, "desk"},
    {input::look_about, "look-about", text},
    {input::clock_about, "clock-about", text},
    {input::sections, "sections", list},
    {input::sections_mail, "sections-mail", list},
    {input::sections_workspace, "sections-workspace", list},
    {input::sections_device, "sections-device", list},
    {input::sections_mail_shown, "sections-mail-shown", flag},
    {input::sections_workspace_shown, "sections-workspace-shown", flag},
    {input::sections_device_shown, "sections-device-shown", flag},
    {input::me_initials, "me-initials", text},
    {input::me_name, "me-name", text},
    {input::me_line, "me-line", text},
    {input::account_initials, "account-initials", text},
    {input::section, "section", list},
    {input::back_shown, "back-shown", flag},
    {input::back_label, "back-label", text},
    {input::window_title, "window-title", text},
    {input::page_title, "page-title", text},
    {input::page_about, "page-about", text},
    {input::head_action_shown, "head-action-shown", flag},
    {input::head_action_label, "head-action-label", text},
    {input::head_action_enabled, "head-action-enabled", flag},
    {input::page, "page", word, "personal"},
    {input::idle, "idle", flag},
    {input::busy, "busy", flag},
    {input::can_manage, "can-manage", flag},
    {input::manage_idle, "manage-idle", flag},
    {input::error, "error", text},
    {input::plan_shown, "plan-shown", flag},
    {input::plan, "plan", text},
    {input::foot_shown, "foot-shown", flag},
    {input::save_label, "save-label", text},
    {input::can_save, "can-save", flag},
    {input::accounts_shape, "accounts-shape", word, "empty"},
    {input::accounts, "accounts", list},
    {input::accounts_offline, "accounts-offline", flag},
    {input::provider, "provider", word, "imap"},
    {input::account_help, "account-help", text},
    {input::account_help_shown, "account-help-shown", flag},
    {input::account_label, "account-label", text},
    {input::account_email, "account-email", text},
    {input::account_display, "account-display", text},
    {input::imap_host, "imap-host", text},
    {input::imap_port, "imap-port", text},
    {input::smtp_host, "smtp-host", text},
    {input::smtp_port, "smtp-port", text},
    {input::session_url, "session-url", text},
    {input::password, "password", text},
    {input::password_placeholder, "password-placeholder", text},
    {input::smtp_warning, "smtp-warning", text},
    {input::editing_account, "editing-account", flag},
    {input::identities, "identities", list},
    {input::identity_open, "identity-open", flag},
    {input::identity_title, "identity-title", text},
    {input::identity_save_label, "identity-save-label", text},
    {input::identity_name, "identity-name", text},
    {input::identity_email, "identity-email", text},
    {input::identity_signature, "identity-signature", text},
    {input::identity_default, "identity-default", flag},
    {input::delete_explain_open, "delete-explain-open", flag},
    {input::delete_confirm_open, "delete-confirm-open", flag},
    {input::account_delete_explain, "account-delete-explain", text},
    {input::account_delete_ask, "account-delete-ask", text},
    {input::delete_name, "delete-name", text},
    {input::delete_name_label, "delete-name-label", text},
    {input::delete_can_confirm, "delete-can-confirm", flag},
    {input::spaces, "spaces", list},
    {input::view_rename_open, "view-rename-open", flag},
    {input::view_draft, "view-draft", text},
    {input::view_rename_error, "view-rename-error", text},
    {input::new_space, "new-space", text},
    {input::new_space_error, "new-space-error", text},
    {input::can_add_space, "can-add-space", flag},
    {input::start_space_shown, "start-space-shown", flag},
    {input::start_space, "start-space", text},
    {input::start_space_error, "start-space-error", text},
    {input::start_spaces, "start-spaces", list},
    {input::page_error_shown, "page-error-shown", flag},
    {input::rule_error_shown, "rule-error-shown", flag},
    {input::rules_shape, "rules-shape", word, "empty"},
    {input::rules, "rules", list},
    {input::rule_name, "rule-name", text},
    {input::rule_enabled, "rule-enabled", flag},
    {input::rule_advanced, "rule-advanced", flag},
    {input::rule_q, "rule-q", text},
    {input::conditions, "conditions", list},
    {input::rule_actions, "rule-actions", list},
    {input::action_types, "action-types", list},
    {input::rule_views, "rule-views", list},
    {input::condition_views, "condition-views", list},
    {input::notify_views, "notify-views", list},
    {input::badge_views, "badge-views", list},
    {input::storage_shown, "storage-shown", flag},
    {input::metadata_size, "metadata-size", text},
    {input::clear_open, "clear-open", flag},
    {input::clear_title, "clear-title", text},
    {input::clear_ask, "clear-ask", text},
    {input::clear_label, "clear-label", text},
    {input::stores, "stores", list},
    {input::scheme, "scheme", word, "light"},
    {input::looks, "looks", list},
    {input::look, "look", text},
    {input::clock, "clock", word, "h12"},
    {input::assistant_rows, "assistant-rows", list},
    {input::assistants_shown, "assistants-shown", flag},
    {input::assistants_empty, "assistants-empty", flag},
    {input::assistants_waiting, "assistants-waiting", text},
    {input::assistants_waiting_shown, "assistants-waiting-shown", flag},
    {input::permission_rows, "permission-rows", list},
    {input::modes, "modes", list},
    {input::activity_rows, "activity-rows", list},
    {input::activity_shown, "activity-shown", flag},
    {input::activity_empty, "activity-empty", flag},
    {input::activity_more, "activity-more", flag},
    {input::assistant_remove_open, "assistant-remove-open", flag},
    {input::assistant_remove_ask, "assistant-remove-ask", text},
    {input::done_shown, "done-shown", flag},
    {input::people_save_shown, "people-save-shown", flag},
    {input::about_line, "about-line", text},
    {input::discard_open, "discard-open", flag},
    {input::workspace_rename_error, "workspace-rename-error", text},
    {input::discard_message, "discard-message", text},
    {input::people_kept, "people-kept", flag},
    {input::server_away, "server-away", flag},
    {input::online_idle, "online-idle", flag},
    {input::delete_confirm_label, "delete-confirm-label", text},
    {input::identity_name_first, "identity-name-first", flag},
    {input::identity_email_first, "identity-email-first", flag},
    {input::identity_signature_first, "identity-signature-first", flag},
    {input::me_description, "me-description", text},
}};

// The value depends on the kind, and for a word on the entry's text too: the form entry starts as
// "desk" and the clock entry as "h12", while personal-email starts as an empty string.
json::Value initial(const Entry& entry) {
  switch (entry.kind) {
    case flag: return json::Value(false);
    case text: return json::Value("");
    case list: return json::Array();
    // A word input starts on a real choice instead of an empty text, so whatever compares it with
    // the known words has a match from the beginning.
    case word: return json::Value(entry.word);
  }
  // The switch covers all four kinds, so this is not reached with the table above. It gives the
  // function a result on every path, and a kind added without a case would start as null.
  return json::Value(nullptr);
}

}  // namespace

std::vector<ravu::ui::InputSpec> input_specs() {
  std::vector<ravu::ui::InputSpec> specs;
  // The final size is known, so one allocation is enough for the whole list.
  specs.reserve(entries.size());
  for (const auto& entry : entries) {
    // A slot out of step with its place would bind nodes to the wrong input.
    if (entry.slot.index != specs.size()) std::abort();
    // Each pass adds exactly one spec. Skipping an entry would make the check above fail at the
    // next one, since the size would then lag behind the index.
    specs.push_back({std::string(entry.name), initial(entry)});
  }
  return specs;
}

}  // namespace zarno::settings_view
