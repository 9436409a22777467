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
#include "server/src/bucket/screener.hpp"

namespace zarno::server::api {

// One page of the senders that wait for a screener decision, and how many match over all pages.
struct SenderPage {
  std::vector<RequestSender> rows;
  std::int64_t total = 0;

  static constexpr auto fields = json::fields(json::field("rows", &SenderPage::rows),
                                              json::field("total", &SenderPage::total));
};

// A rule that catches some of a sender's received mail.
struct SenderRule {
  std::string id;
  std::string name;
  std::string q;
  bool enabled = false;
  std::int64_t matches = 0;

  static constexpr auto fields =
      json::fields(json::field("id", &SenderRule::id), json::field("name", &SenderRule::name),
                   json::field("q", &SenderRule::q), json::field("enabled", &SenderRule::enabled),
                   json::field("matches", &SenderRule::matches)
                       .described("How many of the sender's received messages it matches."));
};

// One sender's screener decision, where an approved sender's mail goes, the rules that catch
// its mail and its newest received messages.
struct SenderDetail {
  std::string sender;
  std::string decision;
  std::optional<std::string> approved_to;
  std::vector<SenderRule> rules;
  std::vector<PlacedMessage> messages;

  static constexpr auto fields = json::fields(
      json::field("sender", &SenderDetail::sender),
      json::field("decision", &SenderDetail::decision)
          .described("`approved`, `declined`, or `requests` while they wait there."),
      json::field("approved_to", &SenderDetail::approved_to)
          .described("Where an approved sender's mail goes when no rule places it, by label."),
      json::field("rules", &SenderDetail::rules)
          .described("The rules that match their received mail, in order."),
      json::field("messages", &SenderDetail::messages)
          .described("Their newest received messages."));
};

// GET /senders/{sender}: one sender's decision, rules and newest received messages, narrowed by
// the list query's filter.
http::Task<http::Response> get_sender(ApiState state, http::Request request);

// GET /senders/pending: one page of the senders with mail in Requests, newest first. The list
// query is checked before the bucket is opened.
http::Task<http::Response> request_senders(ApiState state, http::Request request);

// GET /screener/out: one page of the conversations of screened-out senders, as a ViewPage.
http::Task<http::Response> get_screened_out(ApiState state, http::Request request);

}  // namespace zarno::server::api
