/*
 * Maps sections to their keys and back, and builds, empties and inspects the plain
 * `SettingsState`. `key` and `section_from_key` search one shared table, so the two directions
 * cannot disagree. The functions on the state take no lock themselves, so shared state has to be
 * reached through `with_state` around the call.
 */
#include "src/settings_view/state.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/src/text.hpp"

namespace zarno::settings_view {
namespace {

// A section without a row gets the key "accounts" from `key` and is never found by
// `section_from_key`, so a new `SectionId` needs a row here and a larger count. A count above the
// number of rows would leave pairs with empty text, and "" would then be found as `accounts`.
constexpr std::array<std::pair<SectionId, std::string_view>, 10> section_keys{{
    {SectionId::accounts, "accounts"},
    {SectionId::assistants, "assistants"},
    {SectionId::personal, "personal"},
    {SectionId::workspace, "workspace"},
    {SectionId::people, "people"},
    {SectionId::views, "views"},
    {SectionId::rules, "rules"},
    {SectionId::notifications, "notifications"},
    {SectionId::storage, "storage"},
    {SectionId::appearance, "appearance"},
}};

}  // namespace

std::string_view key(SectionId section) {
  for (const auto& [id, text] : section_keys) {
    if (id == section) return text;
  }
  return "accounts";
}

std::optional<SectionId> section_from_key(std::string_view key) {
  for (const auto& [id, text] : section_keys) {
    if (text == key) return id;
  }
  return std::nullopt;
}

SettingsState fresh_state(bool phone_form) {
  SettingsState state;
  state.phone_form = phone_form;
  state.index_shown = phone_form;
  state.invite_role = "user";
  return state;
}

void reset_page(SettingsState& state) {
  state.account_form.reset();
  state.editing_account.reset();
  state.account_help.clear();
  state.delete_step.reset();
  state.delete_name.clear();
  state.identity_form.reset();
  state.identity_opened.reset();
  state.delete_asked.reset();
  state.delete_me_email.clear();
  state.sign_out_open = false;
  state.sign_out_draft.reset();
  state.delete_me_open = false;
  state.discard_open = false;
  state.leaving.reset();
  state.error.clear();
  state.error_key.clear();
  state.views_target.clear();
  state.rule_editor.reset();
  state.rule_opened.reset();
  state.assistant_page.reset();
  state.permissions.reset();
  state.remove_asked = false;
}

bool new_drafts_typed(const SettingsState& state) {
  return !platform::text::is_blank(state.new_space) ||
         std::ranges::any_of(state.new_views, [](const auto& entry) {
           return !platform::text::is_blank(entry.second);
         });
}

// The account form is compared with values worked out again from `editing_account` (absent for a
// new account), the rule with its copy in `rule_opened`. A label changed from "work" to "home" and
// back compares equal, so it counts as unchanged.
bool form_changed(const SettingsState& state) {
  return (state.account_form &&
          *state.account_form != text::account_fields(state.editing_account)) ||
         (state.rule_editor && state.rule_editor != state.rule_opened);
}

}  // namespace zarno::settings_view
