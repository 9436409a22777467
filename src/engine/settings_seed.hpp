#pragma once

#include <string>
#include <variant>

#include "src/text/rule_form.hpp"

// What another window asks the settings window to open on. Kept below the windows, in the
// settings window's own words, so that the application state and the main window can hold one
// without knowing the settings window.
namespace zarno::settings_view {

// What `show` asks the window to open on. A plain value.
namespace seed {
// Keep whatever the window shows; a new window shows its default.
struct Plain {
  bool operator==(const Plain&) const = default;
};
// The accounts section.
struct Accounts {
  bool operator==(const Accounts&) const = default;
};
// The accounts section with a blank form for a new account.
struct NewAccount {
  bool operator==(const NewAccount&) const = default;
};
// The rule editor on a new rule whose only condition is this one.
struct Rule {
  text::RuleCondition condition;
  bool operator==(const Rule&) const = default;
};
}  // namespace seed

using SettingsSeed = std::variant<seed::Plain, seed::Accounts, seed::NewAccount, seed::Rule>;

// An invitation typed but not sent when Escape closed the window: the next window of the same
// workspace has it in its invite dialog. A plain value.
struct InviteDraft {
  std::string email;
  std::string role;
  bool operator==(const InviteDraft&) const = default;
};

}  // namespace zarno::settings_view
