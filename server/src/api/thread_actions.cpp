#include "server/src/api/thread_actions.hpp"

#include <format>
#include <vector>

#include "platform/src/async/blocking.hpp"
#include "platform/src/http/rejection.hpp"
#include "server/src/api/action_records.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/mirror_guards.hpp"
#include "server/src/api/threads.hpp"
#include "server/src/api/workflow_endpoint.hpp"
#include "server/src/api/write_back.hpp"
#include "server/src/workspaces/remote_content.hpp"

namespace zarno::server::api {
namespace {

using action::ActionIntent;

ApiResult<bool> has_handle(Bucket& bucket, std::string_view message_id) {
  auto target = bucket.writeback_target(message_id);
  if (!target) return std::unexpected(ApiError::internal(target.error()));
  return target->has_value();
}

ApiResult<void> locally(Bucket& bucket, std::string_view message_id,
                        const provider::WriteBackConfirmation& confirmation) {
  if (auto applied = bucket.apply_write_back(message_id, confirmation); !applied) {
    return std::unexpected(ApiError::internal(applied.error()));
  }
  return {};
}

ApiResult<void> committed(const Workspace& workspace, std::string_view message_id,
                          const provider::WriteAction& action) {
  auto written = write_back_message(workspace, message_id, action, true);
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

// The ids of the conversation's messages, oldest first.
ApiResult<std::vector<std::string>> oldest_first(Bucket& bucket, std::string_view thread) {
  auto messages = bucket.thread_messages(thread);
  if (!messages) return std::unexpected(ApiError::internal(messages.error()));
  std::vector<std::string> ids;
  for (auto& message : *messages) ids.push_back(std::move(message.message_id));
  return ids;
}

// A message no provider holds (such as a copy sent by SMTP) is read or unread only here. An id the
// store does not hold is passed over when unmarking; marking it read goes to the write-back, which
// refuses it.
ApiResult<void> write_seen(const Workspace& workspace, Bucket& bucket,
                           std::span<const std::string> ids, bool seen) {
  const provider::WriteAction action =
      seen ? provider::WriteAction{provider::MarkRead{}} : provider::MarkUnread{};
  const provider::WriteBackConfirmation local =
      seen ? provider::WriteBackConfirmation{provider::Read{}} : provider::Unread{};
  for (const auto& id : ids) {
    auto handle = has_handle(bucket, id);
    if (!handle) return std::unexpected(std::move(handle.error()));
    if (*handle) {
      if (auto done = committed(workspace, id, action); !done) return done;
      continue;
    }
    auto stored = bucket.holds_message(id);
    if (!stored) return std::unexpected(ApiError::internal(stored.error()));
    auto done = *stored ? locally(bucket, id, local)
                : seen  ? committed(workspace, id, action)
                        : ApiResult<void>{};
    if (!done) return done;
  }
  return {};
}

http::Task<http::Response> seen_endpoint(ApiState state, http::Request request, bool seen) {
  auto input = path_request(request, "message_id");
  if (!input) co_return http::rejection_response(input.error());
  auto body = read_optional_body<ThreadSeenRequest>(request);
  if (!body) co_return body.error().into_response();
  std::optional<std::span<const std::string>> listed;
  if (*body && (*body)->message_ids) listed = *(*body)->message_ids;
  co_return co_await answer_change(state, input->workspace, [&] {
    return set_thread_seen(state, input->workspace, input->param, listed, seen);
  });
}

// The message that carries a conversation's pin to the provider: the addressed one when it has a
// handle, else the newest one that has; none when no message has one.
ApiResult<std::optional<std::string>> pin_holder(Bucket& bucket, std::string_view thread,
                                                 std::string_view message_id) {
  auto addressed = has_handle(bucket, message_id);
  if (!addressed) return std::unexpected(std::move(addressed.error()));
  if (*addressed) return std::optional<std::string>(message_id);
  auto ids = oldest_first(bucket, thread);
  if (!ids) return std::unexpected(std::move(ids.error()));
  for (auto id = ids->rbegin(); id != ids->rend(); ++id) {
    auto handle = has_handle(bucket, *id);
    if (!handle) return std::unexpected(std::move(handle.error()));
    if (*handle) return std::optional<std::string>(*id);
  }
  return std::optional<std::string>();
}

ApiResult<void> pin(const ApiState& state, const Workspace& workspace,
                    std::string_view message_id) {
  auto bucket = open_bucket(workspace);
  if (!bucket) return std::unexpected(std::move(bucket.error()));
  auto thread = thread_for_known_message(*bucket, message_id);
  if (!thread) return std::unexpected(std::move(thread.error()));
  if (state.remote) {
    return queue_gesture(*bucket, thread_target(*thread),
                         ActionIntent{action::intent::Pin{std::string(message_id)}});
  }
  auto holder = pin_holder(*bucket, *thread, message_id);
  if (!holder) return std::unexpected(std::move(holder.error()));
  if (!*holder) return locally(*bucket, message_id, provider::Pinned{.on_provider = false});
  {
    [[maybe_unused]] auto closed = *std::move(bucket);
  }
  return committed(workspace, **holder, provider::Pin{});
}

ApiResult<void> unpin(const ApiState& state, const Workspace& workspace,
                      std::string_view message_id) {
  auto bucket = open_bucket(workspace);
  if (!bucket) return std::unexpected(std::move(bucket.error()));
  auto thread = thread_for_known_message(*bucket, message_id);
  if (!thread) return std::unexpected(std::move(thread.error()));
  if (state.remote) {
    return queue_gesture(*bucket, thread_target(*thread), ActionIntent{action::intent::Unpin{}});
  }
  auto pins = bucket->pins(*thread);
  if (!pins) return std::unexpected(ApiError::internal(pins.error()));
  // Whatever the pin's source, a message with a handle may have a pin write still pending; only
  // an unpin write supersedes it.
  std::vector<std::string> written;
  for (const auto& entry : *pins) {
    auto handle = has_handle(*bucket, entry.message_id);
    if (!handle) return std::unexpected(std::move(handle.error()));
    if (*handle) {
      written.push_back(entry.message_id);
    } else if (auto removed = locally(*bucket, entry.message_id, provider::Unpinned{}); !removed) {
      return removed;
    }
  }
  {
    [[maybe_unused]] auto closed = *std::move(bucket);
  }
  for (const auto& id : written) {
    if (auto done = committed(workspace, id, provider::Unpin{}); !done) return done;
  }
  return {};
}

ApiResult<void> move(const ApiState& state, const Workspace& workspace, std::string_view message_id,
                     std::string_view view_name) {
  auto bucket = open_bucket(workspace);
  if (!bucket) return std::unexpected(std::move(bucket.error()));
  auto workflow = active_workflow(*bucket);
  if (!workflow) return std::unexpected(std::move(workflow.error()));
  auto view = find_view(*workflow, view_name);
  if (!view) return std::unexpected(std::move(view.error()));
  auto thread = thread_for_known_message(*bucket, message_id);
  if (!thread) return std::unexpected(std::move(thread.error()));
  if (state.remote) {
    return queue_gesture(*bucket, thread_target(*thread),
                         ActionIntent{action::intent::PutInView{view->name}});
  }
  auto ids = bucket->action_message_ids(thread_target(*thread));
  if (!ids) return std::unexpected(ApiError::internal(ids.error()));
  std::vector<std::pair<std::string, provider::WriteAction>> archive;
  for (const auto& id : *ids) {
    auto target = bucket->writeback_target(id);
    if (!target) return std::unexpected(ApiError::internal(target.error()));
    if (*target && (*target)->in_trash) archive.emplace_back(id, provider::Archive{});
  }
  if (!archive.empty()) {
    if (auto queued = bucket->queue_hosted_write_backs(archive); !queued) {
      return std::unexpected(ApiError::internal(queued.error()));
    }
  }
  if (auto placed = bucket->move_thread_to_view(*thread, view->name); !placed) {
    return std::unexpected(ApiError::internal(placed.error()));
  }
  if (!archive.empty()) workspace.wake_writes();
  return {};
}

// The hosted server's copy of the conversation; any failure is only that it could not be had.
http::Task<Result<ThreadResponse>> hosted_thread(RemoteContent remote, std::string message_id) {
  auto response = CO_TRY(co_await remote.get({"threads", std::move(message_id)}));
  if (response.status() >= 400 && response.status() <= 599) {
    co_return fail(std::format("the hosted server answered {}", response.status()));
  }
  auto reply = CO_TRY(co_await RemoteReply::read(std::move(response)));
  co_return json::read<ThreadResponse>(reply.body);
}

ApiResult<void> keep_bodies(const Workspace& workspace, const ThreadResponse& hosted) {
  std::vector<RetainedBody> bodies;
  for (const auto& message : hosted.messages) {
    if (!message.body_available) continue;
    bodies.push_back(
        {message.message_id, message.body_text, message.body_html, message.blocked_images});
  }
  auto bucket = open_bucket(workspace);
  if (!bucket) return std::unexpected(std::move(bucket.error()));
  if (auto kept = bucket->retain_bodies(bodies); !kept) {
    return std::unexpected(ApiError::internal(kept.error()));
  }
  return {};
}

}  // namespace

ApiResult<void> set_thread_seen(const ApiState& state, const Workspace& workspace,
                                std::string_view message_id,
                                std::optional<std::span<const std::string>> message_ids,
                                bool seen) {
  auto bucket = open_bucket(workspace);
  if (!bucket) return std::unexpected(std::move(bucket.error()));
  auto thread = thread_for_known_message(*bucket, message_id);
  if (!thread) return std::unexpected(std::move(thread.error()));
  std::vector<std::string> ids;
  if (message_ids) {
    ids.assign(message_ids->begin(), message_ids->end());
  } else {
    auto all = oldest_first(*bucket, *thread);
    if (!all) return std::unexpected(std::move(all.error()));
    ids = std::move(*all);
  }
  // Opening a conversation that is read already is no change: nothing is written or queued.
  auto changes = std::vector<std::string>();
  for (auto& id : ids) {
    auto marked = bucket->is_seen(id);
    if (!marked) return std::unexpected(ApiError::internal(marked.error()));
    if (*marked != seen) changes.push_back(std::move(id));
  }
  if (changes.empty()) return {};
  if (state.remote) {
    const ActionIntent intent =
        seen ? ActionIntent{action::intent::Read{}} : ActionIntent{action::intent::Unread{}};
    return queue_gesture(*bucket, thread_target(*thread), intent);
  }
  return write_seen(workspace, *bucket, changes, seen);
}

http::Task<http::Response> mark_thread_seen(ApiState state, http::Request request) {
  return seen_endpoint(std::move(state), std::move(request), true);
}

http::Task<http::Response> mark_thread_unseen(ApiState state, http::Request request) {
  return seen_endpoint(std::move(state), std::move(request), false);
}

http::Task<http::Response> pin_thread(ApiState state, http::Request request) {
  auto input = path_request(request, "message_id");
  if (!input) co_return http::rejection_response(input.error());
  co_return co_await answer_change(state, input->workspace,
                                   [&] { return pin(state, input->workspace, input->param); });
}

http::Task<http::Response> unpin_thread(ApiState state, http::Request request) {
  auto input = path_request(request, "message_id");
  if (!input) co_return http::rejection_response(input.error());
  co_return co_await answer_change(state, input->workspace,
                                   [&] { return unpin(state, input->workspace, input->param); });
}

http::Task<http::Response> move_thread(ApiState state, http::Request request) {
  auto input = path_request(request, "message_id");
  if (!input) co_return http::rejection_response(input.error());
  auto body = read_body<ThreadMoveRequest>(request);
  if (!body) co_return body.error().into_response();
  co_return co_await answer_change(state, input->workspace, [&] {
    return move(state, input->workspace, input->param, body->view);
  });
}

http::Task<http::Response> retain_thread_bodies(ApiState state, http::Request request) {
  auto input = path_request(request, "message_id");
  if (!input) co_return http::rejection_response(input.error());
  auto local =
      co_await async::blocking([&] { return thread_response(input->workspace, input->param); });
  if (!local) co_return local.error().into_response();
  const bool complete = std::ranges::all_of(
      local->messages, [](const ThreadMessageResponse& message) { return message.body_available; });
  if (complete) co_return http::Response::json(*local);
  auto remote = require_remote(state, input->workspace);
  if (!remote) co_return remote.error().into_response();
  auto hosted = co_await hosted_thread(**remote, input->param);
  if (!hosted) {
    co_return ApiError::coded(503, "content_unavailable", "message content is unavailable")
        .into_response();
  }
  auto stored = co_await async::blocking([&]() -> ApiResult<ThreadResponse> {
    if (auto kept = keep_bodies(input->workspace, *hosted); !kept) {
      return std::unexpected(std::move(kept.error()));
    }
    return thread_response(input->workspace, input->param);
  });
  if (!stored) co_return stored.error().into_response();
  co_return http::Response::json(*stored);
}

}  // namespace zarno::server::api
