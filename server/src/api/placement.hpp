#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/src/workflow.hpp"
#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/api/state.hpp"
#include "server/src/bucket/placement.hpp"
#include "server/src/bucket/rules.hpp"

namespace zarno::server {
class Bucket;
}  // namespace zarno::server

namespace zarno::server::api {

// Why a conversation is where it is; null when it holds no received message.
struct PlacementResponse {
  std::optional<std::string> why;

  static constexpr auto fields = json::fields(json::field("why", &PlacementResponse::why)
                                                  .described("Why the conversation is where it "
                                                             "is; none when it has no received "
                                                             "message."));
};

// A received message as people see it: its tags, where it is now (and, in a preview, where it
// would be), and why.
struct PlacedMessage {
  std::string message_id;
  std::optional<std::string> from;
  std::optional<std::string> subject;
  std::optional<std::int64_t> date;
  std::string account;
  std::vector<std::string> tags;
  std::string now;
  std::optional<std::string> after;
  std::string why;

  static constexpr auto fields =
      json::fields(json::field("message_id", &PlacedMessage::message_id),
                   json::field("from", &PlacedMessage::from),
                   json::field("subject", &PlacedMessage::subject),
                   json::field("date", &PlacedMessage::date),
                   json::field("account", &PlacedMessage::account),
                   json::field("tags", &PlacedMessage::tags),
                   json::field("now", &PlacedMessage::now),
                   json::field("after", &PlacedMessage::after).omit_empty(),
                   json::field("why", &PlacedMessage::why))
          .described(
              "A received message: its tags, where it is now (and, in a preview, would be), and "
              "why.");
};

// One placed message and where a change would put it.
struct PlacedChange {
  bucket::Placed placed;
  std::optional<std::string> after;
};

// The messages as people see them, in the given order, with their tags read in one call from the
// caller's bucket.
ApiResult<std::vector<PlacedMessage>> placed_messages(Bucket& bucket,
                                                      const model::Workflow& workflow,
                                                      std::span<const bucket::Rule> rules,
                                                      std::vector<PlacedChange> changes);

// The text shown for a view: its label (the name itself for an unknown view), after the label of
// the first space that holds it and an en dash. Pure.
std::string label_of(const model::Workflow& workflow, std::string_view view);

// The label of the place a message is in. Pure.
std::string place_label(const bucket::Placement& placement, const model::Workflow& workflow);

// The sentence that says why a message is where it is; a rule is named by its name among the
// rules, or by its id when none has it. Pure.
std::string placement_words(const bucket::Placement& placement, const model::Workflow& workflow,
                            std::span<const bucket::Rule> rules);

// GET /threads/{message_id}/placement: why the conversation of a stored message is where it is.
http::Task<http::Response> thread_placement(ApiState state, http::Request request);

}  // namespace zarno::server::api
