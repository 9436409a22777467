/*
 * Answers the replica routes by reading a request into a typed record, asking the workspace's
 * bucket for data and turning the outcome into a response. The handlers take the workspace, and
 * for the state also the caller's identity, from the request's extensions, so these must be filled
 * before a handler runs. Input is read before the bucket is opened, so a malformed request ends in
 * a 400 without touching the store. Failures travel as ApiError through ApiResult and TRY until
 * `answer` takes either side. Only the bodies route reshapes what the bucket gives, cutting it to
 * a byte budget and listing the rest for a further request.
 */
#include "server/src/api/replica_endpoints.hpp"

#include <format>

#include "platform/src/http/rejection.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/auth.hpp"
#include "server/src/api/list_query.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/read_request.hpp"
#include "server/src/api/replica_records.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::api {
namespace {

constexpr std::string_view kInvalidRequest = "invalid_request";

// The query read as the record T, other keys ignored.
template <class T>
ApiResult<T> read_query(const http::Request& request) {
  auto record = query_record<T>(request);
  if (!record) {
    return std::unexpected(ApiError::coded(400, kInvalidRequest, record.error().text()));
  }
  return *std::move(record);
}

// The JSON body read as the record T, refusing keys it does not name.
template <class T>
ApiResult<T> read_strict_body(const http::Request& request) {
  auto failed = [](std::string_view prefix, const Error& why) {
    return ApiError::coded(400, kInvalidRequest, std::format("{}: {}", prefix, why.text()));
  };
  // Parsed to a plain JSON value first and typed afterwards, so that a wrong content type, broken
  // JSON and a well-formed body of the wrong shape each get their own message.
  auto value = request.json<json::Value>();
  if (!value) {
    const auto& why = value.error();
    if (why.is(http::Rejection::not_json)) {
      return std::unexpected(ApiError::coded(
          400, kInvalidRequest, "Expected request with `Content-Type: application/json`"));
    }
    if (why.is(http::Rejection::bad_json)) {
      return std::unexpected(failed("Failed to parse the request body as JSON", why));
    }
    return std::unexpected(failed("Failed to buffer the request body", why));
  }
  auto record = json::from_value<T>(*value, {.unknown_keys = json::UnknownKeys::refuse});
  if (!record) {
    return std::unexpected(
        failed("Failed to deserialize the JSON body into the target type", record.error()));
  }
  return *std::move(record);
}

// The selected workspace's bucket; like every store failure of the replica routes, a failure to
// open it carries the code "internal_error".
ApiResult<Bucket> replica_bucket(const Workspace& workspace) {
  auto bucket = open_bucket(workspace);
  if (!bucket) bucket.error().code = "internal_error";
  return bucket;
}

// Turns the bucket's replica error into an ApiError, so that callers can pass it on with TRY.
template <class T>
ApiResult<T> from_replica(bucket::replica::ReplicaResult<T> result) {
  if (!result) return std::unexpected(ApiError::from(result.error()));
  return *std::move(result);
}

// The last branch takes whatever is neither found nor changed: a new alternative with the same two
// fields would compile and be reported as deleted.
BodyItem item_of(const bucket::replica::ReplicaBodyRead& read) {
  return std::visit(
      [](const auto& outcome) -> BodyItem {
        using Outcome = std::decay_t<decltype(outcome)>;
        if constexpr (std::is_same_v<Outcome, bucket::replica::BodyFound>) {
          return {BodyOk{outcome.message_id, outcome.body_version, outcome.body_text,
                         outcome.body_html, outcome.blocked_images}};
        } else if constexpr (std::is_same_v<Outcome, bucket::replica::BodyChanged>) {
          return {BodyChangedItem{outcome.message_id, outcome.body_version}};
        } else {
          return {BodyDeletedItem{outcome.message_id, outcome.body_version}};
        }
      },
      read);
}

ApiResult<BodiesResponse> read_bodies(const Workspace& workspace, const http::Request& request) {
  auto asked = TRY(read_strict_body<BodiesRequest>(request));
  auto bucket = TRY(replica_bucket(workspace));
  // `asked.messages` is not moved from, because `fit_bodies` cuts the remaining entries out of it.
  auto read = TRY(from_replica(bucket.replica_bodies(asked.epoch, asked.messages)));
  return fit_bodies(std::move(read.epoch), read.bodies, asked.messages, kBodiesBudget);
}

}  // namespace

// Entries are matched by index: `reads[i]` must answer `requests[i]`, and `requests` must be at
// least as long as `reads`.
BodiesResponse fit_bodies(std::string epoch,
                          const std::vector<bucket::replica::ReplicaBodyRead>& reads,
                          const std::vector<ReplicaBodyRequest>& requests, std::size_t budget) {
  BodiesResponse response{.epoch = std::move(epoch), .bodies = {}, .remaining = {}};
  bool body_sent = false;
  std::size_t kept = 0;
  for (; kept < reads.size(); ++kept) {
    response.bodies.push_back(item_of(reads[kept]));
    if (body_sent) {
      // The measured JSON includes the entries that would be left over after this one, since they
      // take up bytes of the same answer.
      response.remaining.assign(requests.begin() + static_cast<std::ptrdiff_t>(kept) + 1,
                                requests.end());
      if (json::write(response).size() > budget) {
        // `kept` stays on the dropped entry, which becomes the first remaining one. With a deleted
        // message, a 5 MiB body and a small body under a 4 MiB budget, the first two go out
        // unmeasured, the third is dropped at `kept` = 2, and only it remains.
        response.bodies.pop_back();
        break;
      }
    }
    // Set after the check, so the first body found is never measured; a body larger than the whole
    // budget still goes out, and repeated requests make progress.
    body_sent = body_sent || std::holds_alternative<bucket::replica::BodyFound>(reads[kept]);
  }
  // Needed after a break, where the trial list starts one entry too late, and when nothing was
  // measured.
  response.remaining.assign(requests.begin() + static_cast<std::ptrdiff_t>(kept), requests.end());
  return response;
}

http::Task<http::Response> replica_state(ApiState, http::Request request) {
  auto context = CO_TRY_ANSWER(request.extensions().required<AuthContext>());
  auto workspace = CO_TRY_ANSWER(request.extensions().required<Workspace>());
  // The lambda gives TRY an ApiResult to return early from, and closes the bucket before the
  // coroutine answers.
  auto response = [&]() -> ApiResult<ReplicaStateResponse> {
    auto bucket = TRY(replica_bucket(workspace));
    auto overview = TRY(from_replica(bucket.replica_overview()));
    auto sync = workspace.sync_control.snapshot();
    auto mirror = bucket.mirror_progress();
    // This error is not a replica error, so it gets its status and code here instead of in
    // `from_replica`.
    if (!mirror) return std::unexpected(ApiError::coded(500, "internal_error", mirror.error()));
    return ReplicaStateResponse{
        .principal = context.sub,
        .bucket_id = std::move(overview.bucket_id),
        .epoch = std::move(overview.epoch),
        .protocol_version = overview.protocol_version,
        .revision = std::move(overview.revision),
        .counts = std::move(overview.counts),
        .sync = std::move(sync),
        .mirror = *mirror,
    };
  }();
  co_return answer(response);
}

http::Task<http::Response> replica_snapshot(ApiState, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request.extensions().required<Workspace>());
  auto page = [&]() -> ApiResult<bucket::replica::ReplicaSnapshot> {
    auto query = TRY(read_query<SnapshotQuery>(request));
    auto rows = TRY(limit(query.limit, kMaxPage));
    auto bucket = TRY(replica_bucket(workspace));
    return from_replica(bucket.replica_snapshot(query.collection, query.after, rows));
  }();
  co_return answer(page);
}

http::Task<http::Response> replica_changes(ApiState, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request.extensions().required<Workspace>());
  auto page = [&]() -> ApiResult<bucket::replica::ReplicaChanges> {
    auto query = TRY(read_query<ChangesQuery>(request));
    auto rows = TRY(limit(query.limit, kMaxPage));
    auto bucket = TRY(replica_bucket(workspace));
    return from_replica(bucket.replica_changes(query.epoch, query.after, query.through, rows));
  }();
  co_return answer(page);
}

http::Task<http::Response> replica_bodies(ApiState, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request.extensions().required<Workspace>());
  co_return answer(read_bodies(workspace, request));
}

}  // namespace zarno::server::api
