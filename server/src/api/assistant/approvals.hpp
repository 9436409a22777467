#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/api/member.hpp"
#include "server/src/api/state.hpp"

// The person's side of what assistants ask: pending approvals, approving and denying them, the
// activity list, and undoing a reversible action. Every record is the member's own person's in
// the selected workspace; a caller with an assistant's token sees and undoes only its own
// client's. A server without a directory answers 404 "this server has no connected assistants".
namespace zarno::server::api {

// The paging of the approval and activity lists.
struct Page {
  std::optional<std::string> limit;
  std::optional<std::string> offset;

  static constexpr auto fields =
      json::fields(json::field("limit", &Page::limit)
                       .described("Number to return, from 1 to 100. Defaults to 25."),
                   json::field("offset", &Page::offset)
                       .described("Number of newest entries to skip. Defaults to zero."));
};

// The activity list's narrowing to one connection.
struct ActivityFilter {
  std::optional<std::string> client;

  static constexpr auto fields = json::fields(
      json::field("client", &ActivityFilter::client)
          .described("Return only entries for this assistant connection's client ID."));
};

// The 404 "unknown assistant action": no such action of the member's, or none this caller may
// see.
ApiError missing_action();

// The request's `{id}` path segment as an action id; a segment that is no 64-bit integer is the
// framework's to refuse (see http::rejection_response).
Result<std::int64_t> action_id(const http::Request& request);

// One action with its stored request and undo record.
ApiResult<StoredAction> action(const Member& member, std::int64_t id);

// How a carried-out action ended: a failure's text, or a success with its undo record if any.
using Outcome = std::variant<std::string, std::optional<json::Value>>;

// Records the end of an action carried out for an assistant; nothing without an id.
ApiResult<void> complete(const Member& member, std::optional<std::int64_t> id,
                         const Outcome& outcome);

http::Task<http::Response> list_approvals(ApiState state, http::Request request);
http::Task<http::Response> approve(ApiState state, http::Request request);
http::Task<http::Response> deny(ApiState state, http::Request request);
http::Task<http::Response> list_activity(ApiState state, http::Request request);
http::Task<http::Response> undo_action(ApiState state, http::Request request);

}  // namespace zarno::server::api
