#pragma once

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "server/src/api/state.hpp"

namespace zarno::server::api {

// The list reads of the selected workspace copy. Each opens the copy's bucket for the request,
// reads and answers one record, or the ApiError of the first failure; nothing is written.

// GET /workflow/views/{name}: one page of a view of the active workflow, as a ViewPage.
http::Task<http::Response> get_view(ApiState state, http::Request request);

// GET /workflow/views/{name}/counts: the ViewCounts of one view.
http::Task<http::Response> get_view_counts(ApiState state, http::Request request);

// GET /workflow/counts: the ViewCounts of every materialised view, by name.
http::Task<http::Response> get_all_view_counts(ApiState state, http::Request request);

// GET /files: one page of the files view, newest first, as a FilesResponse.
http::Task<http::Response> files(ApiState state, http::Request request);

// GET /tags: every tag in use, as a TagsResponse.
http::Task<http::Response> tags(ApiState state, http::Request request);

}  // namespace zarno::server::api
