#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/src/workflow.hpp"
#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/api/state.hpp"
#include "server/src/bucket/placement.hpp"
#include "server/src/bucket/rules.hpp"

namespace zarno::server::api {

// Why a conversation is where it is; null when it holds no received message.
struct PlacementResponse {
  std::optional<std::string> why;

  static constexpr auto fields = json::fields(json::field("why", &PlacementResponse::why));
};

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
