#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/src/workflow_enums.hpp"
#include "platform/src/json/record.hpp"

// The state from before an assistant's change, kept in the undo record of the assistant's
// action so that the change can be undone. Plain values; `Bucket::restore_assistant_sender` and
// `Bucket::restore_assistant_thread` put them back.
namespace zarno::server::bucket::assistant_undo {

// One placement tag as it stood on one message ("landing:user:" and the view for a person's).
struct Landing {
  std::string message_id;
  std::string tag;

  bool operator==(const Landing&) const = default;

  static constexpr auto fields = json::fields(json::field("message_id", &Landing::message_id),
                                              json::field("tag", &Landing::tag));
};

// A sender's verdict (pending when it had no screener row), route and the placements of its
// mail to put back.
struct SenderDecision {
  model::Verdict verdict = model::Verdict::pending;
  std::optional<std::string> route;
  std::vector<Landing> landings;

  bool operator==(const SenderDecision&) const = default;

  static constexpr auto fields = json::fields(json::field("verdict", &SenderDecision::verdict),
                                              json::field("route", &SenderDecision::route),
                                              json::field("landings", &SenderDecision::landings));
};

// A conversation's state row; a conversation that had none is recorded as no HeldState.
struct HeldState {
  std::string state;
  std::optional<std::string> until;
  std::optional<std::string> cancel;
  std::string set_at;

  bool operator==(const HeldState&) const = default;

  static constexpr auto fields = json::fields(
      json::field("state", &HeldState::state), json::field("until", &HeldState::until),
      json::field("cancel", &HeldState::cancel), json::field("set_at", &HeldState::set_at));
};

}  // namespace zarno::server::bucket::assistant_undo
