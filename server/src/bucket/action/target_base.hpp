#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/src/error.hpp"
#include "platform/src/json/record.hpp"
#include "platform/src/sqlite/connection.hpp"
#include "server/src/bucket/drafts.hpp"

// The snapshot of a queued action's target: the state of the thread, sender or draft before the
// oldest still-queued action on it was applied, kept as the base of all its actions. The records
// are plain values; `snapshot` and `restore` run on the caller's connection, inside its
// transaction, and never begin, commit or roll back one.
namespace zarno::server::action {

// A pair of texts, written as a JSON array of two strings.
using TextPair = std::vector<std::string>;

// One message of a thread: its read mark, its placement tags ("folder:", "role:", whatever their
// source) and its 'user' landing tags, each list in ascending order.
struct MessageBase {
  std::string id;
  bool seen = false;
  std::vector<std::string> placement;
  std::vector<std::string> landing;

  bool operator==(const MessageBase&) const = default;

  static constexpr auto fields =
      json::fields(json::field("id", &MessageBase::id), json::field("seen", &MessageBase::seen),
                   json::field("placement", &MessageBase::placement),
                   json::field("landing", &MessageBase::landing).defaulted());
};

// The thread's `thread_state` row.
struct StateBase {
  std::string state;
  std::optional<std::string> until;
  std::optional<std::string> cancel;
  std::string set_at;

  bool operator==(const StateBase&) const = default;

  static constexpr auto fields = json::fields(
      json::field("state", &StateBase::state), json::field("until", &StateBase::until),
      json::field("cancel", &StateBase::cancel), json::field("set_at", &StateBase::set_at));
};

namespace base {
// A null member had no row when the snapshot was taken. Null `pins` were not captured, and
// restoring leaves pins alone; a snapshot always captures them.
struct Thread {
  std::vector<MessageBase> messages;
  std::optional<StateBase> state;
  std::optional<std::string> note;
  std::optional<std::string> name;
  // [message id, source of its pin].
  std::optional<std::vector<TextPair>> pins;

  bool operator==(const Thread&) const = default;

  static constexpr auto fields =
      json::fields(json::field("messages", &Thread::messages), json::field("state", &Thread::state),
                   json::field("note", &Thread::note), json::field("name", &Thread::name),
                   json::field("pins", &Thread::pins))
          .named("TargetBase::Thread");
};
// A null verdict is a pending sender; null `landing` were not captured.
struct Sender {
  std::optional<std::string> verdict;
  std::optional<std::string> route;
  // [message id, tag] of the 'user' "landing:user:" tags in the sender's threads.
  std::optional<std::vector<TextPair>> landing;

  bool operator==(const Sender&) const = default;

  static constexpr auto fields =
      json::fields(json::field("verdict", &Sender::verdict), json::field("route", &Sender::route),
                   json::field("landing", &Sender::landing))
          .named("TargetBase::Sender");
};
// A null draft did not exist.
struct Draft {
  std::optional<bucket::DraftSnapshot> draft;

  bool operator==(const Draft&) const = default;

  static constexpr auto fields =
      json::fields(json::field("draft", &Draft::draft)).named("TargetBase::Draft");
};
}  // namespace base

// The snapshot of one target, tagged by "target" ("thread", "sender" or "draft") beside the
// variant's members.
struct TargetBase {
  std::variant<base::Thread, base::Sender, base::Draft> value;

  bool operator==(const TargetBase&) const = default;

  static constexpr auto variants =
      json::tagged_inside("target", &TargetBase::value, {"thread", "sender", "draft"});
};

// Reads a stored base; a pair that is not two texts fails like any shape error.
Result<TargetBase> read_base(std::string_view text);
std::string write_base(const TargetBase& base);

// The target's current state. Fails with "invalid action target " and the quoted target for a
// text that is no "thread:", "sender:" or "draft:" target. A thread id is resolved through
// merges first.
Result<TargetBase> snapshot(sqlite::Connection& db, std::string_view target);

// The same, as the JSON text stored in the `base` column.
Result<std::string> snapshot_text(sqlite::Connection& db, std::string_view target);

// Puts the target back into the state that the base text holds, undoing the local effect of its
// queued actions. A thread target is resolved through merges; only the messages that the base
// lists are rewritten, and those gone since are skipped.
Result<void> restore(sqlite::Connection& db, std::string_view target, std::string_view base);

}  // namespace zarno::server::action
