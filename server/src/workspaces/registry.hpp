#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/src/error.hpp"
#include "platform/src/json/value.hpp"
#include "platform/src/sqlite/connection.hpp"
#include "server/src/workspaces/assistant_activity.hpp"
#include "server/src/workspaces/directory_records.hpp"
#include "server/src/workspaces/permission.hpp"

namespace zarno::server {

// The hosted mode's directory: people, workspaces, memberships with roles, start spaces, push
// tokens, deleted sign-ins, and the people's assistant connections and actions, in one SQLite
// database of its own. Owns its one connection and has no lock: it is used only under the lock of
// `Hosted`, one caller at a time, and each operation runs synchronously on the caller's thread.
// Addresses are compared as `normalized_email` gives them; every failure is the database's.
class Registry {
 public:
  // Opens the directory at `path`, creating it and its tables when missing (":memory:" keeps it
  // in memory).
  static Result<Registry> open(std::string_view path);

  // People and sign-in.
  Result<bool> has(std::string_view email);
  Result<std::optional<Person>> person(std::string_view sub);
  // Binds the subject to the invited, unbound person with the address and makes them active.
  Result<std::optional<Person>> claim(std::string_view sub, std::string_view email);
  // Makes an invited person with the address and a workspace they own; gives its id.
  Result<std::string> invite(std::string_view email);
  // Makes an invited person with the address, owner of a new workspace with this id and key.
  Result<void> add(std::string_view email, std::string_view workspace, std::string_view key);
  Result<std::string> email_of(std::string_view person);
  // Deletes the person and records the subject as deleted at `deleted_at` (Unix seconds).
  Result<void> delete_person(std::string_view person, std::string_view sub,
                             std::int64_t deleted_at);
  // Whether the subject was deleted at or after the token's issue time (or at all, without one).
  Result<bool> session_deleted(std::string_view sub, std::optional<std::int64_t> issued_at);

  // Workspaces and memberships.
  Result<std::vector<MemberOf>> workspaces_of(std::string_view person);
  Result<std::vector<std::pair<std::string, std::string>>> owned(std::string_view person);
  // The workspace's people, the owner first and the others by address.
  Result<std::vector<WorkspacePerson>> people(std::string_view workspace);
  // Invites the address into the workspace with the role, as a new person unless one has it.
  Result<void> add_person(std::string_view workspace, std::string_view email, Role role);
  Result<void> set_role(std::string_view person, std::string_view workspace, Role role);
  // Ends the membership, and the person with their last one.
  Result<void> remove_person(std::string_view person, std::string_view workspace);
  Result<void> rename_workspace(std::string_view workspace, std::string_view name);
  // The key made with the workspace; nothing for an unknown or inactive workspace.
  Result<std::optional<std::string>> workspace_key(std::string_view workspace);
  // Deletes the workspace's row, then each of its former members who has no membership left.
  Result<void> delete_workspace(std::string_view workspace);

  // Start spaces.
  Result<std::optional<std::string>> start_space(std::string_view person,
                                                 std::string_view workspace);
  Result<void> set_start_space(std::string_view person, std::string_view workspace,
                               std::optional<std::string_view> space);
  Result<void> remove_start_space(std::string_view workspace, std::string_view space);
  // The member's own preferences in the workspace, a JSON object; empty when none were kept.
  Result<json::Object> own_prefs(std::string_view person, std::string_view workspace);
  Result<void> set_own_prefs(std::string_view person, std::string_view workspace,
                             const json::Object& prefs);
  Result<void> rename_start_space(std::string_view workspace, std::string_view from,
                                  std::string_view to);

  // Push tokens; a person removes only their own.
  Result<void> set_push_token(std::string_view token, std::string_view person,
                              std::string_view platform);
  Result<void> remove_push_token(std::string_view token, std::string_view person);

  // Assistant connections, newest first, ties by client.
  Result<std::vector<Assistant>> assistants(std::string_view person);
  // Saves a connection; one saved before keeps its first `connected` and its settings, a new one
  // starts from the default settings.
  Result<void> save_assistant(std::string_view person, std::string_view client,
                              std::string_view name, std::span<const std::string> accounts,
                              std::int64_t connected);
  // Removes the connection with its settings, and denies its held actions that have not expired,
  // in every workspace.
  Result<void> remove_assistant(std::string_view person, std::string_view client);
  // The connection's settings, the defaults while it has none; nothing without the connection.
  Result<std::optional<Permissions>> assistant_permissions(std::string_view person,
                                                           std::string_view client);
  // Stores the settings of an existing connection; false when there is no such connection.
  Result<bool> set_assistant_permissions(std::string_view person, std::string_view client,
                                         const Permissions& permissions);

  // Assistant actions. "now" is the wall clock in milliseconds, which decides expiry.
  Result<std::optional<StoredAction>> assistant_action(std::string_view person,
                                                       std::string_view workspace, std::int64_t id);
  // Newest first: with `pending` the holds that can still be answered, else every unread one.
  Result<std::vector<Activity>> assistant_activity(std::string_view person,
                                                   std::string_view workspace, bool pending,
                                                   std::uint32_t limit, std::uint32_t offset,
                                                   std::optional<std::string_view> client);
  // Moves the outcome from `from` to `to` only while it is `from`, a hold only before its
  // deadline and a success only with an undo record; whether it moved.
  Result<bool> claim_assistant_action(std::string_view person, std::string_view workspace,
                                      std::int64_t id, std::string_view from, std::string_view to);
  // Stores how the action ended, clearing its request.
  Result<void> finish_assistant_action(std::string_view person, std::string_view workspace,
                                       std::int64_t id, std::string_view outcome,
                                       std::optional<std::string_view> reason,
                                       const std::optional<json::Value>& undo);

  // The connection, for the few writes that no operation above makes (the assistant service's new
  // actions, and tests).
  sqlite::Connection& connection() { return db_; }

 private:
  explicit Registry(sqlite::Connection db) : db_(std::move(db)) {}

  sqlite::Connection db_;
};

}  // namespace zarno::server
