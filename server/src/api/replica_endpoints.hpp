#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "server/src/api/error.hpp"
#include "server/src/api/state.hpp"

// The replica routes: a workspace copy's state, its snapshot and change-log pages, and message
// bodies on request. Each handler opens its own bucket connection for one read and keeps nothing
// between requests; all run on the request's task.
namespace zarno::server::api {

// The page size of the snapshot and change routes when the client names none.
inline constexpr std::size_t kMaxPage = 500;
// The most bytes of JSON that a bodies answer grows to past its first body.
inline constexpr std::size_t kBodiesBudget = 4 * 1024 * 1024;

// GET /replica/state: the replica's identity and revision, the sync status and mirror progress.
http::Task<http::Response> replica_state(ApiState state, http::Request request);
// GET /replica/snapshot: one page of one collection.
http::Task<http::Response> replica_snapshot(ApiState state, http::Request request);
// GET /replica/changes: one page of the change log.
http::Task<http::Response> replica_changes(ApiState state, http::Request request);
// POST /replica/bodies: the bodies asked for that fit into one answer.
http::Task<http::Response> replica_bodies(ApiState state, http::Request request);

}  // namespace zarno::server::api
