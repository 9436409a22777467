#pragma once

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "server/src/api/state.hpp"

namespace zarno::server::api {

// GET /search: one page of the conversations of the selected workspace copy that match the term,
// as a SearchResponse. A ranked full-text search is counted and ordered by relevance unless asked
// otherwise; any other search has no count and cannot be ordered by relevance.
http::Task<http::Response> search(ApiState state, http::Request request);

// GET /search/remote: on a mirroring device whose copy has caught up, the same search run by the
// hosted service over all its mail, answered with the copy's own rows of the hosted hits in the
// hosted order and with the hosted count. A failure of the hosted service is answered 502.
http::Task<http::Response> remote_search(ApiState state, http::Request request);

}  // namespace zarno::server::api
