#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/async/broadcast.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/workspaces/permission.hpp"

// The record of what a connected assistant asked to do in a person's workspace, and the notices
// of changes to those records that approval waiters listen for. Plain values.
namespace zarno::server {

// An assistant the person connected: the OAuth client it signed in as, the name the person gave
// it, the accounts whose mail it may see, and when it connected (ms since the epoch).
struct Assistant {
  std::string client;
  std::string name;
  std::vector<std::string> accounts;
  std::int64_t connected = 0;

  bool operator==(const Assistant&) const = default;

  static constexpr auto fields =
      json::fields(json::field("client", &Assistant::client), json::field("name", &Assistant::name),
                   json::field("accounts", &Assistant::accounts),
                   json::field("connected", &Assistant::connected))
          .described(
              "An assistant the person connected: the OAuth client it signed in as, the "
              "name the person\n gave it, the accounts whose mail it may see, and when it "
              "connected (ms since the epoch).");
};

// What an assistant asked for, as stored with its action.
struct Action {
  std::string client;
  std::string assistant;
  std::string operation;
  Permission label = Permission::read;
  std::string summary;

  bool operator==(const Action&) const = default;

  static constexpr auto fields = json::fields(
      json::field("client", &Action::client), json::field("assistant", &Action::assistant),
      json::field("operation", &Action::operation), json::field("label", &Action::label),
      json::field("summary", &Action::summary));
};

// One assistant action as people and their clients see it. "expires" and "reason" are written
// as null when absent.
struct Activity {
  std::int64_t id = 0;
  std::string client;
  std::string assistant;
  std::string operation;
  Permission label = Permission::read;
  std::string summary;
  std::int64_t created = 0;
  std::optional<std::int64_t> expires;
  std::string outcome;
  std::optional<std::string> reason;
  bool can_undo = false;

  bool operator==(const Activity&) const = default;

  static constexpr auto fields = json::fields(
      json::field("id", &Activity::id), json::field("client", &Activity::client),
      json::field("assistant", &Activity::assistant),
      json::field("operation", &Activity::operation), json::field("label", &Activity::label),
      json::field("summary", &Activity::summary),
      json::field("created", &Activity::created)
          .described("Time of the assistant's request in milliseconds since the Unix epoch."),
      json::field("expires", &Activity::expires)
          .described("Approval deadline in milliseconds since the Unix epoch, when approval was "
                     "required."),
      json::field("outcome", &Activity::outcome)
          .described("held, running, succeeded, failed, refused, denied, expired, undoing, or "
                     "undone."),
      json::field("reason", &Activity::reason), json::field("can_undo", &Activity::can_undo));
};

// One action with what approving and undoing it need: the assistant's request while it waits,
// and the undo record once it succeeded reversibly; none is stored as JSON null.
struct StoredAction {
  Activity activity;
  std::optional<json::Value> request;
  std::optional<json::Value> undo;
};

// A change of an assistant action, addressed to the person and workspace it belongs to.
struct ApprovalNotice {
  std::string person;
  std::string workspace;
  Activity activity;

  bool operator==(const ApprovalNotice&) const = default;
};

// The process-wide channel of approval notices: one sender, held by the hosted directory and
// shared with each member; every subscriber gets what is sent after it subscribed.
using ApprovalSender = async::broadcast::Sender<ApprovalNotice>;

// How many notices the channel keeps for a subscriber that falls behind.
inline constexpr std::size_t kApprovalCapacity = 1024;

}  // namespace zarno::server
