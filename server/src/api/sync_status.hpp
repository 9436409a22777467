#pragma once

#include <cstdint>

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/api/state.hpp"

// The sync-status routes of a workspace: its hub's current status, and a request to check mail
// now. Both run on the request's task and never wait for a check.
namespace zarno::server::api {

// The answer to an accepted or refused check request.
struct CheckMailAccepted {
  bool accepted = false;
  std::uint64_t generation = 0;

  bool operator==(const CheckMailAccepted&) const = default;

  static constexpr auto fields = json::fields(
      json::field("accepted", &CheckMailAccepted::accepted),
      json::field("generation", &CheckMailAccepted::generation)
          .described("The check request this is; every account's `checked` reaching it means it "
                     "is done."));
};

// GET /sync: the selected workspace's current sync status.
http::Task<http::Response> get_sync(ApiState state, http::Request request);
// POST /sync: asks the hub for a mail check and answers 202 with the request's generation. A hub
// that takes no check requests passes the check on to the hosted service of a mirroring device,
// once that service has answered, and gives its reply as it came; otherwise it is answered 503.
http::Task<http::Response> post_sync(ApiState state, http::Request request);

}  // namespace zarno::server::api
