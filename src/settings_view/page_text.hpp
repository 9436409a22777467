#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/src/workflow_response.hpp"
#include "server/src/bucket/accounts.hpp"
#include "server/src/workspaces/directory_records.hpp"
#include "server/src/workspaces/sync_control.hpp"
#include "src/settings_view/choices.hpp"
#include "src/text/rule_records.hpp"

// The words and small choices of the settings window's pages, each a pure function of what it
// is given. Any thread may call them.
namespace zarno::settings_view {

namespace people {
// The letter on a member's face: the first character of the address, fully upper-cased (so ß
// gives SS); empty for an empty address.
std::string initials(std::string_view email);
// "Owner", "Admin", "User" or "Viewer".
std::string_view role_label(server::Role role);
}  // namespace people

namespace accounts {
// The status of one account's mail as its row says it, from the sync entries of a linked,
// available stream (none otherwise: no words at all).
std::string status_words(std::string_view account,
                         std::optional<std::span<const server::SyncAccount>> entries);
// Whether the account can receive mail but not send it: IMAP without an SMTP host.
bool needs_smtp(const server::AccountResponse& account);
// The row's line: kind, status and identity count, the empty ones left out, joined by " · ".
// The count is left out when it is none (the engine is unreachable and the list may be stale).
std::string line(const server::AccountResponse& account, std::string_view status,
                 std::optional<std::size_t> identities);
// The tile colour of the account at that position in the list.
std::string_view color(std::size_t position);
}  // namespace accounts

namespace views {
// The tile of a view with that icon; an unknown icon gives `all`.
ViewGlyph glyph(std::string_view icon);
// The tile colour of a view, chosen by its name.
Tint tint(std::string_view name);
// The error to show at the control of `key`: the page's error when its key is `key`, with the
// service's refusal of an empty label said as the page says it; empty for any other control.
std::string error_for(std::string_view key, std::string_view error_key, std::string_view error);
}  // namespace views

namespace storage {
// One store of the local copy that can be cleared.
struct Store {
  std::string_view kind;
  std::string_view title;
  std::string_view about;
  // What the dialog says comes of clearing it.
  std::string_view explain;
};
// The bodies, then the attachments.
std::span<const Store> stores();
// The store of that kind, or null.
const Store* store(std::string_view kind);
}  // namespace storage

namespace rules {
// The label of a view for a rule's words and pickers: prefixed by its space's label when it
// belongs to a listed space other than "main"; the name itself when the workflow lacks it.
std::string view_label(const model::WorkflowResponse* workflow, std::string_view view);
// What one action does, in words: "put in Work – Clients", "later", "tag x", "mark read".
std::string action_words(const text::RuleAction& action, const model::WorkflowResponse* workflow);
// Every action's words joined by " · ".
std::string does(const text::Rule& rule, const model::WorkflowResponse* workflow);
// The apply confirmation for the count of messages the rule matches.
std::string plan_text(std::uint64_t count, std::string_view name, std::string_view query);
// The example shown in an empty value field of a condition of that kind.
std::string_view placeholder(text::ConditionKind kind);
// A row key of the editor's lists read as an index: digits with an optional leading "+".
std::optional<std::size_t> index_key(std::string_view key);
}  // namespace rules

namespace assistants {
// One permission an assistant may be given.
struct Permission {
  std::string_view key;
  std::string_view label;
  std::string_view about;
  // Shown under the permission while it is not "off"; empty for the harmless ones.
  std::string_view warning;
};
// In display order.
std::span<const Permission> permissions();
// An action's outcome as the page shows it; an unknown word unchanged.
std::string_view outcome(std::string_view word);
}  // namespace assistants

}  // namespace zarno::settings_view
