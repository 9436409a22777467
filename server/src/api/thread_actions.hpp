#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "server/src/api/error.hpp"
#include "server/src/api/state.hpp"

// The conversation endpoints: each names a conversation by any stored message of it. On a copy
// that mirrors nothing the change reaches the providers through the provider-write queue; on a
// mirroring device it becomes one queued action, applied locally at once and replayed in the
// background, so the answer never waits for the hosted server.
namespace zarno::server::api {

// Marks the conversation of `message_id` read (`seen`) or unread. On a copy that mirrors nothing
// each chosen message (the listed ones, else the whole conversation oldest first) with a provider
// handle gets a committed write-back; one without a handle is changed locally. On a mirroring
// device it queues one action on the conversation, whose replay the caller starts. Blocks on the
// store: for the blocking pool.
ApiResult<void> set_thread_seen(const ApiState& state, const Workspace& workspace,
                                std::string_view message_id,
                                std::optional<std::span<const std::string>> message_ids, bool seen);

// POST /threads/{message_id}/seen and /unseen, with an optional ThreadSeenRequest.
http::Task<http::Response> mark_thread_seen(ApiState state, http::Request request);
http::Task<http::Response> mark_thread_unseen(ApiState state, http::Request request);

// POST /threads/{message_id}/pin: the pin goes to the addressed message when it has a provider
// handle, else to the newest one that has; without any handle it is kept locally.
http::Task<http::Response> pin_thread(ApiState state, http::Request request);
// POST /threads/{message_id}/unpin: every pinned message with a handle gets an unpin write, so
// that a pin still on its way is superseded; the others lose their pin locally.
http::Task<http::Response> unpin_thread(ApiState state, http::Request request);

// POST /threads/{message_id}/move: puts the conversation in a view of the active workflow,
// clears its state and takes its trashed messages out of the trash.
http::Task<http::Response> move_thread(ApiState state, http::Request request);

// POST /threads/{message_id}/bodies: on a mirroring device fetches the conversation from the
// hosted server when a message lacks its body, keeps the bodies the local copy lacks, and answers
// the conversation as stored now.
http::Task<http::Response> retain_thread_bodies(ApiState state, http::Request request);

}  // namespace zarno::server::api
