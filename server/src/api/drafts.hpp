#pragma once

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "server/src/api/state.hpp"

// The draft routes. A save or delete is written to the bucket at once, or on a device that
// mirrors a hosted workspace queued as an action (which shows locally at once) and replayed to
// the hosted server in the background. There is no precondition on a draft: the last save wins.
namespace zarno::server::api {

// GET /drafts: every draft with its attachment metadata, newest update first.
http::Task<http::Response> list_drafts(ApiState state, http::Request request);

// GET /drafts/{id}: the draft, or 404 "unknown draft " and the quoted id.
http::Task<http::Response> get_draft(ApiState state, http::Request request);

// PUT /drafts/{id}: replaces the whole draft with the body's, keeping only its creation time,
// and answers the draft as now stored. A refused attachment is a 400 that stores nothing.
http::Task<http::Response> save_draft(ApiState state, http::Request request);

// DELETE /drafts/{id}: removes the draft; an unknown one is no error and queues nothing.
http::Task<http::Response> delete_draft(ApiState state, http::Request request);

// GET /drafts/{draft_id}/attachments/{id}: an attachment's content, only while the caller's
// replica epoch and content version still hold (409 "epoch_changed" and "changed" otherwise).
http::Task<http::Response> get_draft_attachment(ApiState state, http::Request request);

}  // namespace zarno::server::api
