#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/src/json/record.hpp"
#include "server/src/bucket/action/intent.hpp"

// The records of a bulk gesture: one verb applied to a list of targets, and what became of each
// target. Plain values, usable from any thread; the JSON readers and writers come from the field
// lists.
namespace zarno::server::action {

namespace verb {
struct Screen {
  std::string verdict;
  static constexpr auto fields =
      json::fields(json::field("verdict", &Screen::verdict)).named("BatchAction::Screen");
  bool operator==(const Screen&) const = default;
};
struct Route {
  std::string view;
  static constexpr auto fields =
      json::fields(json::field("view", &Route::view)).named("BatchAction::Route");
  bool operator==(const Route&) const = default;
};
struct PutInView {
  std::string view;
  static constexpr auto fields =
      json::fields(json::field("view", &PutInView::view)).named("BatchAction::PutInView");
  bool operator==(const PutInView&) const = default;
};
// Each field is absent or a text; a null reads as absent and an absent field is not written.
struct State {
  std::optional<std::string> state;
  std::optional<std::string> until;
  std::optional<std::string> cancel;
  static constexpr auto fields = json::fields(json::field("state", &State::state).omit_empty(),
                                              json::field("until", &State::until).omit_empty(),
                                              json::field("cancel", &State::cancel).omit_empty())
                                     .named("BatchAction::State");
  bool operator==(const State&) const = default;
};
struct Read {
  bool seen = false;
  static constexpr auto fields =
      json::fields(json::field("seen", &Read::seen)).named("BatchAction::Read");
  bool operator==(const Read&) const = default;
};
struct Pin {
  bool pinned = false;
  static constexpr auto fields =
      json::fields(json::field("pinned", &Pin::pinned)).named("BatchAction::Pin");
  bool operator==(const Pin&) const = default;
};
struct Trash {
  static constexpr auto fields = json::fields<Trash>().named("BatchAction::Trash");
  bool operator==(const Trash&) const = default;
};
struct Delete {
  static constexpr auto fields = json::fields<Delete>().named("BatchAction::Delete");
  bool operator==(const Delete&) const = default;
};
struct DeleteDraft {
  static constexpr auto fields = json::fields<DeleteDraft>().named("BatchAction::DeleteDraft");
  bool operator==(const DeleteDraft&) const = default;
};
}  // namespace verb

// The verb of a bulk gesture, tagged by "kind". Equal verbs have the same tag and equal fields.
struct BatchAction {
  std::variant<verb::Screen, verb::Route, verb::PutInView, verb::State, verb::Read, verb::Pin,
               verb::Trash, verb::Delete, verb::DeleteDraft>
      value;

  bool operator==(const BatchAction&) const = default;

  // The verb that replays a queued gesture on the hosted server, or none for the gestures that
  // have their own route (archive, move, note, rename, save_draft, send).
  static std::optional<BatchAction> replay(const ActionIntent& intent);

  static constexpr auto variants =
      json::tagged_inside("kind", &BatchAction::value,
                          {"screen", "route", "put_in_view", "state", "read", "pin", "trash",
                           "delete", "delete_draft"});
};

// One verb for a list of targets: sender addresses for screen and route, draft ids for
// delete_draft, message ids for the others.
struct BatchRequest {
  BatchAction action;
  std::vector<std::string> targets;

  bool operator==(const BatchRequest&) const = default;

  static constexpr auto fields = json::fields(json::field("action", &BatchRequest::action),
                                              json::field("targets", &BatchRequest::targets));
};

// One target that failed, with the status number of the reply that reports it. `code` is left
// out of the JSON form when absent.
struct BatchFailure {
  std::string target;
  std::uint16_t status = 0;
  std::optional<std::string> code;
  std::string error;

  bool operator==(const BatchFailure&) const = default;

  static constexpr auto fields = json::fields(json::field("target", &BatchFailure::target),
                                              json::field("status", &BatchFailure::status),
                                              json::field("code", &BatchFailure::code).omit_empty(),
                                              json::field("error", &BatchFailure::error));
};

// The answer of a batch: how many targets were carried out (or queued), and the failures in
// target order.
struct BatchResponse {
  std::uint64_t committed = 0;
  std::vector<BatchFailure> failed;

  bool operator==(const BatchResponse&) const = default;

  static constexpr auto fields = json::fields(json::field("committed", &BatchResponse::committed),
                                              json::field("failed", &BatchResponse::failed));
};

// The most distinct targets that one batch takes, and how many of them one write applies: a batch
// of more is carried out in several writes, each of which stays once it has committed.
inline constexpr std::size_t kBatchTargets = 100'000;
inline constexpr std::size_t kTargetsPerWrite = 500;

// What a batch did on a copy without a hosted workspace: the failures in target order, the
// number of targets applied, and whether a provider write was queued.
struct HostedBatch {
  std::vector<BatchFailure> failed;
  std::uint64_t committed = 0;
  bool queued = false;

  bool operator==(const HostedBatch&) const = default;
};

}  // namespace zarno::server::action
