#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/api/state.hpp"

// The workspace's push channel: a server-sent-events stream of replica invalidations and, when
// asked for, sync-status snapshots and mail arrivals. Frames carry no mail; clients re-read.
namespace zarno::server::api {

// How long the stream may stay silent before a keep-alive comment is sent.
inline constexpr std::chrono::seconds kEventsQuiet{5};

// The query of GET /events: each flag is on only when its value is exactly "1".
struct EventsQuery {
  std::optional<std::string> sync;
  std::optional<std::string> arrivals;
  std::optional<std::string> approvals;

  static constexpr auto fields =
      json::fields(
          json::field("sync", &EventsQuery::sync)
              .described("Set to 1 to receive sync-status updates."),
          json::field("arrivals", &EventsQuery::arrivals)
              .described("Set to 1 to receive arrival and resurfacing events."),
          json::field("approvals", &EventsQuery::approvals)
              .described("Set to 1 to receive approval requests for your assistant connections."))
          .named("EventsQuery");
};

// GET /events: subscribes to the selected workspace's replica observer (and, by the flags, its
// sync status and arrivals), reads the replica state once, and answers the stream: the snapshot
// first when asked, then the invalidation, then a frame for every later change and a keep-alive
// after every quiet spell. A set-up failure is answered 500 and starts no stream. The stream
// ends once the replica observer has stopped and the arrivals have ended.
http::Task<http::Response> get_events(ApiState state, http::Request request);

}  // namespace zarno::server::api
