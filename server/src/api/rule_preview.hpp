#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/api/placement.hpp"
#include "server/src/api/state.hpp"

// What saving a rule last and applying it would do to the stored mail, asked before the rule is
// saved. Only reads.
namespace zarno::server::api {

// A rule not yet saved: its condition, the view it would put mail in, and a filter for the mail
// of the same senders that it misses.
struct RulePreviewRequest {
  std::string q;
  std::optional<std::string> view;
  std::optional<std::string> filter;

  static constexpr auto fields =
      json::fields(json::field("q", &RulePreviewRequest::q),
                   json::field("view", &RulePreviewRequest::view),
                   json::field("filter", &RulePreviewRequest::filter)
                       .described("A query the mail it counts must also match."))
          .described(
              "A rule not yet saved: its query, and the view it would put mail in, by name.");
};

// Matched messages that the rule would move from one place to its view.
struct PreviewMove {
  std::string from;
  std::string to;
  std::uint64_t messages = 0;

  static constexpr auto fields =
      json::fields(json::field("from", &PreviewMove::from), json::field("to", &PreviewMove::to),
                   json::field("messages", &PreviewMove::messages));
};

// Matched messages that the rule would leave where they are, and why.
struct PreviewStay {
  std::string in;
  std::string why;
  std::uint64_t messages = 0;

  static constexpr auto fields =
      json::fields(json::field("in", &PreviewStay::in), json::field("why", &PreviewStay::why),
                   json::field("messages", &PreviewStay::messages));
};

// The preview: counts, moves and stays grouped by place in the order they first occur among the
// matches, newest first, and the newest matches and misses.
struct RulePreview {
  std::uint64_t messages = 0;
  std::uint64_t conversations = 0;
  std::vector<PreviewMove> moves;
  std::vector<PreviewStay> stays;
  std::vector<PlacedMessage> examples;
  std::int64_t not_matched = 0;
  std::vector<PlacedMessage> not_matched_examples;

  static constexpr auto fields =
      json::fields(
          json::field("messages", &RulePreview::messages)
              .described("The received messages it matches, and their conversations."),
          json::field("conversations", &RulePreview::conversations),
          json::field("moves", &RulePreview::moves),
          json::field("stays", &RulePreview::stays)
              .described("What it matches and would leave where it is."),
          json::field("examples", &RulePreview::examples).described("Its newest matches."),
          json::field("not_matched", &RulePreview::not_matched)
              .described("The same senders' received mail it does not match: how many, and the "
                         "newest."),
          json::field("not_matched_examples", &RulePreview::not_matched_examples))
          .described("What saving a rule last and applying it would do, places by label.");
};

// POST /rules/preview: what the rule in the body would do, saved last and applied.
http::Task<http::Response> preview_rule(ApiState state, http::Request request);

}  // namespace zarno::server::api
