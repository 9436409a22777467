#pragma once

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "server/src/api/error.hpp"
#include "server/src/api/state.hpp"

// The storage endpoints of a mirroring device: how much of the hosted workspace it keeps, and
// dropping the message bodies or attachment contents it fetched. A server that holds the
// workspace's own data refuses them, as nothing there is a copy.
namespace zarno::server::api {

// Passes only on a device that mirrors a hosted workspace; 403 otherwise. Pure.
ApiResult<void> require_storage_device(const ApiState& state);

// GET /storage: the bytes kept as metadata, bodies and attachment contents.
http::Task<http::Response> get_storage(ApiState state, http::Request request);
// POST /storage/bodies/clear: drops every retained body, compacts and measures again.
http::Task<http::Response> clear_storage_bodies(ApiState state, http::Request request);
// POST /storage/attachments/clear: drops every retained attachment content, compacts and
// measures again.
http::Task<http::Response> clear_storage_attachments(ApiState state, http::Request request);

}  // namespace zarno::server::api
