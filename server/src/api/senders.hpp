#pragma once

#include <cstdint>
#include <vector>

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "platform/src/json/record.hpp"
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

// GET /senders/pending: one page of the senders with mail in Requests, newest first. The list
// query is checked before the bucket is opened.
http::Task<http::Response> request_senders(ApiState state, http::Request request);

// GET /screener/out: one page of the conversations of screened-out senders, as a ViewPage.
http::Task<http::Response> get_screened_out(ApiState state, http::Request request);

}  // namespace zarno::server::api
