#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/src/json/record.hpp"
#include "server/src/bucket/assistant_undo.hpp"

// What an undoable assistant action replaced, stored with the action so that it can be put
// back. Plain values.
namespace zarno::server::api::undo {

using bucket::assistant_undo::HeldState;
using bucket::assistant_undo::Landing;
using bucket::assistant_undo::SenderDecision;

// A conversation the assistant moved: its earlier state row and user placements, and the
// messages that go back to the Trash.
struct Move {
  std::string thread;
  std::optional<HeldState> state;
  std::vector<Landing> landings;
  std::vector<std::string> trashed;

  static constexpr auto fields = json::fields(
      json::field("thread", &Move::thread), json::field("state", &Move::state),
      json::field("landings", &Move::landings), json::field("trashed", &Move::trashed));
};

// A conversation the assistant set aside: its earlier state row.
struct Later {
  std::string thread;
  std::optional<HeldState> state;

  static constexpr auto fields =
      json::fields(json::field("thread", &Later::thread), json::field("state", &Later::state));
};

// Messages the assistant marked read or unread, and whether they were unread before.
struct Read {
  std::vector<std::string> ids;
  bool was_unread = false;

  static constexpr auto fields =
      json::fields(json::field("ids", &Read::ids), json::field("was_unread", &Read::was_unread));
};

// Pins to put back and pins to take away, each a pair of message id and the pin's source.
struct Pin {
  std::vector<std::vector<std::string>> restore;
  std::vector<std::vector<std::string>> remove;

  static constexpr auto fields =
      json::fields(json::field("restore", &Pin::restore), json::field("remove", &Pin::remove));
};

// A sender the assistant screened or routed: its earlier decision.
struct Sender {
  std::string sender;
  SenderDecision decision;

  static constexpr auto fields = json::fields(json::field("sender", &Sender::sender),
                                              json::field("decision", &Sender::decision));
};

struct Undo {
  std::variant<Move, Later, Read, Pin, Sender> change;

  static constexpr auto variants =
      json::tagged_outside(&Undo::change, {"Move", "Later", "Read", "Pin", "Sender"});
};

}  // namespace zarno::server::api::undo
