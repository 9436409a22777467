#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "server/src/bucket/accounts.hpp"
#include "src/settings_view/records.hpp"
#include "src/settings_view/state.hpp"

// The frame of the settings window as pure functions of what it is drawn from: the section rows
// of the sidebar and of the phone index, the profile card, and which page shows with its title,
// introduction and buttons. Any thread may call them.
namespace zarno::settings_view {

// What decides which sections are offered.
struct SectionFacts {
  bool admin = false;
  // The workflow has at least two spaces.
  bool multi_space = false;
  bool phone = false;
  std::size_t memberships = 0;
  std::size_t accounts = 0;
  // Approval requests still waiting, over all assistants.
  std::size_t waiting = 0;
};

// The sections offered, grouped "Mail", "Workspace", "This device" in that order, each row with
// its label, glyph, tint, group and count, and an empty edge.
std::vector<Section> section_rows(const SectionFacts& facts);

// The rows of one group, the first with an empty edge and each later one with "top".
std::vector<Section> group_rows(const std::vector<Section>& rows, std::string_view group);

// The profile card: the first account's display name (or name), its initials, and every distinct
// account name; "Add your email" and "IMAP or JMAP" without an account.
struct ProfileCard {
  bool empty = true;
  std::string name;
  std::string initials;
  std::string line;
};
ProfileCard profile_card(const std::vector<server::AccountResponse>& accounts);

// The page shown and what its head holds.
struct PageFrame {
  std::string page;
  std::string title;
  std::string about;
  bool back_shown = false;
  std::string back_label;
  bool head_action_shown = false;
  std::string head_action_label;
  bool head_action_enabled = true;
};

// The first page that applies: the account form, the rule editor, an assistant's page, the
// phone index, else the open section's page. `can_manage` enables the accounts page's add
// button.
PageFrame page_frame(const SettingsState& state, bool can_manage);

}  // namespace zarno::settings_view
