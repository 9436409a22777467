#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/src/error.hpp"
#include "platform/src/sqlite/connection.hpp"

// Where a received message lands in the workflow, and the user's own placement of conversations.
namespace zarno::server::bucket {

namespace place {
struct Trash {
  bool operator==(const Trash&) const = default;
};
struct Junk {
  bool operator==(const Junk&) const = default;
};
struct Later {
  bool operator==(const Later&) const = default;
};
// The user moved the conversation to the view.
struct Moved {
  std::string view;
  bool operator==(const Moved&) const = default;
};
// The sender's verdict is 'out'.
struct Declined {
  bool operator==(const Declined&) const = default;
};
// The sender has no verdict yet.
struct Waiting {
  bool operator==(const Waiting&) const = default;
};
// A rule put the message in the routable view.
struct Rule {
  std::string rule_id;
  std::string view;
  bool operator==(const Rule&) const = default;
};
// The sender is routed to the routable view.
struct Routed {
  std::string view;
  bool operator==(const Routed&) const = default;
};
// The sender is approved and nothing else places the message.
struct Approved {
  bool operator==(const Approved&) const = default;
};
}  // namespace place

// The one place of a received message, the first that applies in this order.
using Placement =
    std::variant<place::Trash, place::Junk, place::Later, place::Moved, place::Declined,
                 place::Waiting, place::Rule, place::Routed, place::Approved>;

// One received message with its place.
struct Placed {
  std::string message_id;
  std::string account;
  std::optional<std::string> thread;
  std::optional<std::string> from_addr;
  std::optional<std::string> subject;
  std::optional<std::int64_t> date;
  Placement placement;

  bool operator==(const Placed&) const = default;
};

// What decides a message's place, as the placement statement reads it.
struct PlacementFacts {
  bool trash = false;
  bool junk = false;
  bool later = false;
  std::optional<std::string> user_landing;
  std::optional<std::string> verdict;
  std::optional<std::string> rule_view;
  std::optional<std::string> rule_id;
  std::optional<std::string> route;
};

// The place the facts give, given the names of the workflow's views and of its routable ones.
// Pure; any thread may call it.
Placement decide_placement(const PlacementFacts& facts, std::span<const std::string> views,
                           std::span<const std::string> routable);

// The statement that `Bucket::placed` runs: the facts of each received message of the row `m`
// that the condition selects, followed by `tail`. Its columns are those of `PlacementFacts`
// after the message's own.
std::string placement_statement(std::string_view condition, std::string_view tail);

// Puts the whole conversation in the view as the user's placement, taking it out of any state;
// with `restore_trashed` its trashed messages are archived instead. Runs inside the caller's
// transaction.
Result<void> put_thread_in_view(sqlite::Connection& db, std::string_view thread,
                                std::string_view view, bool restore_trashed);

// Makes the message's folder and role tags exactly `tags`. Runs inside the caller's transaction.
Result<void> replace_placement(sqlite::Connection& db, std::string_view message_id,
                               std::span<const std::string> tags);

}  // namespace zarno::server::bucket
