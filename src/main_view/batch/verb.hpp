#pragma once

#include <optional>
#include <string>
#include <variant>

#include "server/src/bucket/action/batch_records.hpp"

// The verbs of the main window: one action on one list item, with its parameters. Plain values,
// cloned freely and run once per target.
namespace zarno::main_view {

namespace verbs {
// A screener verdict on the target's sender: "in", "out" or "pending".
struct Screen {
  std::string verdict;
  bool operator==(const Screen&) const = default;
};
// Let the target's sender in, straight into a view.
struct Route {
  std::string view;
  bool operator==(const Route&) const = default;
};
// Put the conversation into a view.
struct Move {
  std::string view;
  bool operator==(const Move&) const = default;
};
// Take the conversation out of Later.
struct Unlater {
  bool operator==(const Unlater&) const = default;
};
// Put the conversation in Later, until a time (RFC 3339 text) and with a condition that ends it
// early ("reply") when given.
struct Later {
  std::optional<std::string> until;
  std::optional<std::string> cancel;
  bool operator==(const Later&) const = default;
};
struct Read {
  bool seen = true;
  bool operator==(const Read&) const = default;
};
struct Pin {
  bool pinned = true;
  bool operator==(const Pin&) const = default;
};
struct Trash {
  bool operator==(const Trash&) const = default;
};
// Delete the conversation for good.
struct Delete {
  bool operator==(const Delete&) const = default;
};
// Discard a draft; `stored` when the server keeps it, false for one that was never kept.
struct DropDraft {
  bool stored = true;
  bool operator==(const DropDraft&) const = default;
};
// Open an attached file with the desktop's default application.
struct Open {
  bool operator==(const Open&) const = default;
};
// Save an attached file where the member chooses.
struct Save {
  bool operator==(const Save&) const = default;
};
}  // namespace verbs

struct Verb {
  std::variant<verbs::Screen, verbs::Route, verbs::Move, verbs::Unlater, verbs::Later, verbs::Read,
               verbs::Pin, verbs::Trash, verbs::Delete, verbs::DropDraft, verbs::Open, verbs::Save>
      value;

  bool operator==(const Verb&) const = default;

  template <class Kind>
  bool is() const {
    return std::holds_alternative<Kind>(value);
  }
  template <class Kind>
  const Kind* as() const {
    return std::get_if<Kind>(&value);
  }

  // The verb names a sender rather than a conversation (screening and routing).
  bool on_sender() const { return is<verbs::Screen>() || is<verbs::Route>(); }
  // The verb works on attached files, one after another, outside the batch request.
  bool on_file() const { return is<verbs::Open>() || is<verbs::Save>(); }

  // The batch request's form of the verb; none for the file verbs.
  std::optional<server::action::BatchAction> batch_action() const;
};

}  // namespace zarno::main_view
