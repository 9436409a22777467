#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/src/async/broadcast.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/workspaces/permission.hpp"

// The record of what a connected assistant asked to do in a person's workspace, and the notices
// of changes to those records that approval waiters listen for. Plain values.
namespace zarno::server {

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
