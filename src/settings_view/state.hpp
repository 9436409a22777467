#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/src/json/record.hpp"
#include "platform/src/json/value.hpp"
#include "server/src/bucket/identities.hpp"
#include "server/src/bucket/records.hpp"
#include "server/src/bucket/settings.hpp"
#include "server/src/workspaces/directory_records.hpp"
#include "src/client/records.hpp"
#include "src/text/account_form.hpp"
#include "src/text/rule_form.hpp"

// The whole state of one settings window: which section and page are open, the data it loaded,
// and what each page holds while the user works on it. Plain values; the window's controller
// keeps one behind its mutex.
namespace zarno::settings_view {

// A section of the window, in declaration order.
enum class SectionId {
  accounts,
  assistants,
  personal,
  workspace,
  people,
  views,
  rules,
  notifications,
  storage,
  appearance
};

// The section's key, the exact lower-case text that list rows and actions carry.
std::string_view key(SectionId section);
// The section whose key is exactly `key` (case-sensitive); none for any other text.
std::optional<SectionId> section_from_key(std::string_view key);

// Which of the two account-deletion dialogs is open.
enum class DeleteStep { explain, confirm };

// The open identity dialog: the owning account, the texts as typed, and the stored identity's id
// (none for a new one).
struct IdentityForm {
  std::string account;
  std::string name;
  std::string email;
  std::string signature;
  std::optional<std::string> id;
  bool is_default = false;

  bool operator==(const IdentityForm&) const = default;

  // The dialog as the desk keeps it while it is changed and not saved.
  static constexpr auto fields = json::fields(
      json::field("account", &IdentityForm::account), json::field("name", &IdentityForm::name),
      json::field("email", &IdentityForm::email),
      json::field("signature", &IdentityForm::signature), json::field("id", &IdentityForm::id),
      json::field("default", &IdentityForm::is_default));
};

// The rules page's open apply confirmation: the line shown and the rule it applies.
struct Plan {
  std::string text;
  std::string rule;

  bool operator==(const Plan&) const = default;
};

// A name being changed and the label typed for it so far (a view in the rename dialog, or a
// space whose heading is in rename mode).
struct Relabel {
  std::string name;
  std::string draft;

  bool operator==(const Relabel&) const = default;

  static constexpr auto fields =
      json::fields(json::field("name", &Relabel::name), json::field("draft", &Relabel::draft));
};

// A way out of a changed form other than Escape: "Back", a section of the sidebar, or the
// window's close.
struct Leaving {
  enum class Kind { back, section, window } kind = Kind::back;
  SectionId section = SectionId::accounts;  // for `section`

  bool operator==(const Leaving&) const = default;
};

// The window's state. Lists start empty, optional values absent, flags false.
struct SettingsState {
  // The frame.
  SectionId section = SectionId::accounts;
  // The window uses the phone form; fixed when it opens.
  bool phone_form = false;
  // In the phone form, the index of sections shows instead of the section's page.
  bool index_shown = false;
  // A piece of work of the window is in flight.
  bool busy = false;
  // The page's error line, and the control it belongs to where a page shows errors per control.
  std::string error;
  std::string error_key;
  // Raised when a piece of work starts and when it ends; background loads carry it.
  std::uint64_t generation = 0;

  // Loaded by `refresh`.
  std::vector<server::WorkspacePerson> people;
  std::string you;
  std::optional<server::bucket::Settings> settings;
  // The preferences the server returned for this window's last preference write; while set,
  // `refresh` adopts only settings that hold the same preferences.
  std::optional<json::Value> pending_prefs;

  // The page sub-state that `reset_page` empties.
  std::optional<text::AccountFields> account_form;
  std::optional<server::AccountResponse> editing_account;
  std::string account_help;
  std::optional<DeleteStep> delete_step;
  std::string delete_name;
  std::optional<IdentityForm> identity_form;
  // The identity form as it opened, to tell whether anything has been typed into it since.
  std::optional<IdentityForm> identity_opened;
  // The identity dialog's field that had the keyboard when it stepped aside for the question
  // about its changes, by node name; empty for its first field.
  std::string identity_keyboard;
  // The rule or sending identity whose delete question is open; one question at a time.
  std::optional<std::string> delete_asked;
  std::string delete_me_email;
  bool sign_out_open = false;
  // The message put away as a draft before the sign-out question, to reopen on Cancel.
  std::optional<std::string> sign_out_draft;
  bool delete_me_open = false;
  // Escape, Back, another section or the window's close was asked for on an account form or a
  // rule editor with changes: the question whether to drop them.
  bool discard_open = false;
  // Where the person was going when the question was asked: Discard goes on there. None for
  // Escape, whose Discard closes the form.
  std::optional<Leaving> leaving;
  // Escape asked the question with the keyboard in the sidebar, away from the form.
  bool asked_outside = false;
  // Where the keyboard was when the page last acted on a key or a click of its own: its node and
  // row key. Keep editing gives it back after a way out of the form took the keyboard elsewhere.
  std::optional<std::pair<std::uint32_t, std::optional<std::string>>> worked_in;
  // The key of the views-page row whose change is in flight or failed.
  std::string views_target;
  std::optional<text::RuleForm> rule_editor;
  // The rule form as it opened, to tell whether anything has been typed into it since.
  std::optional<text::RuleForm> rule_opened;
  std::optional<client::Assistant> assistant_page;
  std::optional<std::map<std::string, std::string>> permissions;
  bool remove_asked = false;

  // Page state that `reset_page` leaves alone.
  bool invite_open = false;
  std::string invite_email;
  std::string invite_role;
  std::optional<std::string> typed_workspace_name;
  // Why the typed name could not be given to the workspace, shown by the name until it is
  // changed or a rename succeeds.
  std::string rename_error;
  std::vector<text::Rule> rules;
  std::set<std::string> deleted_rules;
  std::map<std::string, bool> pending_enabled;
  // The places that the service gave the rules this window moved, kept until a list shows them
  // there: a list read from a copy that has not caught up would otherwise move them back.
  std::map<std::string, std::size_t> pending_places;
  // The rules this window added, kept until a list shows them, for the same reason.
  std::vector<text::Rule> pending_added;
  std::optional<Plan> plan;
  std::vector<client::Assistant> assistants;
  bool assistants_loaded = false;
  std::vector<client::AssistantActivity> activity;
  bool activity_loaded = false;
  bool activity_more = false;
  std::string new_space;
  std::map<std::string, std::string> new_views;
  std::optional<Relabel> view_rename;
  std::optional<Relabel> space_rename;
  // Escape saved the workspace's name as typed: once the service has it,
  // Escape goes on as it would have without it (closing the account page or the window); when it
  // is refused, all stays open to show why.
  bool escape_when_saved = false;
  std::optional<server::StorageUsage> storage;
  std::optional<std::string> pending_clear;
};

// A fresh state for a window of that form: the accounts section, or the index in the phone
// form, with "user" as the invitation's role.
SettingsState fresh_state(bool phone_form);

// Empties the page sub-state: open forms, delete questions, dialogs and the error. Leaves the
// section, the index flag and every loaded list as they are.
void reset_page(SettingsState& state);

// Whether a new space or a new view is typed on the page of spaces and views and not yet added.
bool new_drafts_typed(const SettingsState& state);
// Whether the open account form or rule editor differs from what it opened with.
bool form_changed(const SettingsState& state);

}  // namespace zarno::settings_view
