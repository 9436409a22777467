/*
 * Changes a conversation's read mark, pin or view, and fetches message bodies that the copy lacks.
 * Each change first resolves the addressed message to its conversation key, so an unknown id is
 * refused before anything is written. With a remote in the state, a change ends as one queued
 * gesture on the conversation. Without one, read marks and pins go out as write-backs for messages
 * with a provider handle and are applied to the bucket alone for the others, while a move changes
 * the bucket and queues archive writes. The change endpoints read the request, then hand the work
 * to answer_change.
 */
#include "server/src/api/thread_actions.hpp"

#include <format>
#include <vector>

#include "platform/src/async/blocking.hpp"
#include "platform/src/http/rejection.hpp"
#include "server/src/api/action_records.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/mirror_guards.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/api/threads.hpp"
#include "server/src/api/workflow_endpoint.hpp"
#include "server/src/api/write_back.hpp"
#include "server/src/workspaces/remote_content.hpp"

namespace zarno::server::api {
namespace {

using action::ActionIntent;

ApiResult<bool> has_handle(Bucket& bucket, std::string_view message_id) {
  auto target = TRY(store_result(bucket.writeback_target(message_id)));
  return target.has_value();
}

// Applies the confirmation directly to the bucket, with no provider involved; a store failure
// becomes a 500.
ApiResult<void> locally(Bucket& bucket, std::string_view message_id,
                        const provider::WriteBackConfirmation& confirmation) {
  TRY(store_result(bucket.apply_write_back(message_id, confirmation)));
  return {};
}

ApiResult<void> committed(const Workspace& workspace, std::string_view message_id,
                          const provider::WriteAction& action) {
  TRY(write_back_message(workspace, message_id, action, true));
  return {};
}

// The ids of the conversation's messages, oldest first.
ApiResult<std::vector<std::string>> oldest_first(Bucket& bucket, std::string_view thread) {
  // Nothing is sorted here: the order is the one thread_messages gives, and pin_holder's search
  // from the newest message rests on it.
  auto messages = TRY(store_result(bucket.thread_messages(thread)));
  std::vector<std::string> ids;
  for (auto& message : messages) ids.push_back(std::move(message.message_id));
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
  // Ids are written one by one, and the first failure ends the loop without trying the rest.
  for (const auto& id : ids) {
    auto handle = TRY(has_handle(bucket, id));
    if (handle) {
      TRY(committed(workspace, id, action));
      continue;
    }
    // A missing handle alone does not tell a message kept only here from an id the store lacks, so
    // this second lookup decides between a local change and the two treatments of an unknown id.
    auto stored = TRY(store_result(bucket.holds_message(id)));
    TRY(stored ? locally(bucket, id, local)
        : seen ? committed(workspace, id, action)
               : ApiResult<void>{});
  }
  return {};
}

http::Task<http::Response> seen_endpoint(ApiState state, http::Request request, bool seen) {
  auto input = CO_TRY_ANSWER(path_request(request, "message_id"));
  auto body = CO_TRY_ANSWER(read_optional_body<ThreadSeenRequest>(request));
  // An absent list means the whole conversation, while an empty one names no message and so
  // changes nothing. The span points into body, which the coroutine frame keeps alive while
  // answer_change runs.
  std::optional<std::span<const std::string>> listed;
  if (body && body->message_ids) listed = *body->message_ids;
  co_return co_await answer_change(state, input.workspace, [&] {
    return set_thread_seen(state, input.workspace, input.param, listed, seen);
  });
}

// The message that carries a conversation's pin to the provider: the addressed one when it has a
// handle, else the newest one that has; none when no message has one.
ApiResult<std::optional<std::string>> pin_holder(Bucket& bucket, std::string_view thread,
                                                 std::string_view message_id) {
  auto addressed = TRY(has_handle(bucket, message_id));
  if (addressed) return std::optional<std::string>(message_id);
  auto ids = TRY(oldest_first(bucket, thread));
  // With ids a, b, c, oldest first, of which only a and b have handles, addressing c passes over c
  // and yields b.
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
    auto handle = TRY(has_handle(bucket, *id));
    if (handle) return std::optional<std::string>(*id);
  }
  return std::optional<std::string>();
}

ApiResult<void> pin(const ApiState& state, const Workspace& workspace,
                    std::string_view message_id) {
  auto bucket = TRY(open_bucket(workspace));
  auto thread = TRY(thread_for_known_message(bucket, message_id));
  // The queued intent carries the addressed message's id as it is; the search for a holder below
  // concerns only direct write-backs.
  if (state.remote) {
    return queue_gesture(bucket, thread_target(thread),
                         ActionIntent{action::intent::Pin{std::string(message_id)}});
  }
  auto holder = TRY(pin_holder(bucket, thread, message_id));
  if (!holder) return locally(bucket, message_id, provider::Pinned{.on_provider = false});
  {
    // The bucket moves into a local that dies with this block, so it is gone before the write-back
    // starts, which is given the workspace and not the bucket.
    [[maybe_unused]] auto closed = std::move(bucket);
  }
  return committed(workspace, *holder, provider::Pin{});
}

ApiResult<void> unpin(const ApiState& state, const Workspace& workspace,
                      std::string_view message_id) {
  auto bucket = TRY(open_bucket(workspace));
  auto thread = TRY(thread_for_known_message(bucket, message_id));
  if (state.remote) {
    return queue_gesture(bucket, thread_target(thread), ActionIntent{action::intent::Unpin{}});
  }
  auto pins = TRY(store_result(bucket.pins(thread)));
  // Whatever the pin's source, a message with a handle may have a pin write still pending; only
  // an unpin write supersedes it.
  std::vector<std::string> written;
  // This pass drops the pins without a handle and only collects the others, so a local failure
  // returns before any unpin write goes out. With pins on a, which has a handle, and b, which has
  // none, b is unpinned here and a after the bucket is gone.
  for (const auto& entry : pins) {
    auto handle = TRY(has_handle(bucket, entry.message_id));
    if (handle) {
      written.push_back(entry.message_id);
    } else if (auto removed = locally(bucket, entry.message_id, provider::Unpinned{}); !removed) {
      return removed;
    }
  }
  {
    [[maybe_unused]] auto closed = std::move(bucket);
  }
  for (const auto& id : written) {
    TRY(committed(workspace, id, provider::Unpin{}));
  }
  return {};
}

ApiResult<void> move(const ApiState& state, const Workspace& workspace, std::string_view message_id,
                     std::string_view view_name) {
  auto bucket = TRY(open_bucket(workspace));
  auto workflow = TRY(active_workflow(bucket));
  // The view is resolved before any write, so a name that find_view refuses leaves the
  // conversation and its queue as they were.
  auto view = TRY(find_view(workflow, view_name));
  auto thread = TRY(thread_for_known_message(bucket, message_id));
  if (state.remote) {
    return queue_gesture(bucket, thread_target(thread),
                         ActionIntent{action::intent::PutInView{view.name}});
  }
  auto ids = TRY(store_result(bucket.action_message_ids(thread_target(thread))));
  std::vector<std::pair<std::string, provider::WriteAction>> archive;
  for (const auto& id : ids) {
    auto target = TRY(store_result(bucket.writeback_target(id)));
    // Only a trashed message with a provider handle needs an archive write. Of one trashed with a
    // handle, one trashed without and one outside the trash, the list gets the first alone.
    if (target && target->in_trash) archive.emplace_back(id, provider::Archive{});
  }
  if (!archive.empty()) {
    TRY(store_result(bucket.queue_hosted_write_backs(archive)));
  }
  TRY(store_result(bucket.move_thread_to_view(thread, view.name)));
  // The wake waits until both the archive writes and the move are stored; with nothing queued
  // there is nothing to wake for.
  if (!archive.empty()) workspace.wake_writes();
  return {};
}

// The hosted server's copy of the conversation; any failure is only that it could not be had.
http::Task<Result<ThreadResponse>> hosted_thread(RemoteContent remote, std::string message_id) {
  // The remote and the id are parameters by value, so the coroutine's frame owns them across its
  // suspensions.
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
    // The hosted copy may lack a body too; such a message is skipped, so that its empty fields are
    // not handed over as a body to retain.
    if (!message.body_available) continue;
    bodies.push_back(
        {message.message_id, message.body_text, message.body_html, message.blocked_images});
  }
  auto bucket = TRY(open_bucket(workspace));
  TRY(store_result(bucket.retain_bodies(bodies)));
  return {};
}

}  // namespace

ApiResult<void> set_thread_seen(const ApiState& state, const Workspace& workspace,
                                std::string_view message_id,
                                std::optional<std::span<const std::string>> message_ids,
                                bool seen) {
  auto bucket = TRY(open_bucket(workspace));
  auto thread = TRY(thread_for_known_message(bucket, message_id));
  std::vector<std::string> ids;
  if (message_ids) {
    ids.assign(message_ids->begin(), message_ids->end());
  } else {
    auto all = TRY(oldest_first(bucket, thread));
    ids = std::move(all);
  }
  // Opening a conversation that is read already is no change: nothing is written or queued.
  auto changes = std::vector<std::string>();
  for (auto& id : ids) {
    auto marked = TRY(store_result(bucket.is_seen(id)));
    // Only ids whose mark differs go on: for seen true and stored marks true, false, false, two
    // remain. All comparisons finish before the first write.
    if (marked != seen) changes.push_back(std::move(id));
  }
  if (changes.empty()) return {};
  // Here the remaining ids decide only whether there is anything to do; the queued action is aimed
  // at the whole conversation, even when the caller listed some messages.
  if (state.remote) {
    const ActionIntent intent =
        seen ? ActionIntent{action::intent::Read{}} : ActionIntent{action::intent::Unread{}};
    return queue_gesture(bucket, thread_target(thread), intent);
  }
  return write_seen(workspace, bucket, changes, seen);
}

http::Task<http::Response> mark_thread_seen(ApiState state, http::Request request) {
  return seen_endpoint(std::move(state), std::move(request), true);
}

http::Task<http::Response> mark_thread_unseen(ApiState state, http::Request request) {
  return seen_endpoint(std::move(state), std::move(request), false);
}

http::Task<http::Response> pin_thread(ApiState state, http::Request request) {
  auto input = CO_TRY_ANSWER(path_request(request, "message_id"));
  co_return co_await answer_change(state, input.workspace,
                                   [&] { return pin(state, input.workspace, input.param); });
}

http::Task<http::Response> unpin_thread(ApiState state, http::Request request) {
  auto input = CO_TRY_ANSWER(path_request(request, "message_id"));
  co_return co_await answer_change(state, input.workspace,
                                   [&] { return unpin(state, input.workspace, input.param); });
}

http::Task<http::Response> move_thread(ApiState state, http::Request request) {
  auto input = CO_TRY_ANSWER(path_request(request, "message_id"));
  auto body = CO_TRY_ANSWER(read_body<ThreadMoveRequest>(request));
  co_return co_await answer_change(
      state, input.workspace, [&] { return move(state, input.workspace, input.param, body.view); });
}

http::Task<http::Response> retain_thread_bodies(ApiState state, http::Request request) {
  auto input = CO_TRY_ANSWER(path_request(request, "message_id"));
  // The local copy is read first, so a conversation that has all its bodies is answered without
  // needing a remote.
  auto local = CO_TRY_ANSWER(
      co_await async::blocking([&] { return thread_response(input.workspace, input.param); }));
  const bool complete = std::ranges::all_of(
      local.messages, [](const ThreadMessageResponse& message) { return message.body_available; });
  if (complete) co_return http::Response::json(local);
  auto remote = CO_TRY_ANSWER(require_remote(state, input.workspace));
  auto hosted = co_await hosted_thread(*remote, input.param);
  // The cause is dropped: a failed call, an error status and an unreadable reply all give the same
  // coded 503.
  if (!hosted) {
    co_return ApiError::coded(503, "content_unavailable", "message content is unavailable")
        .into_response();
  }
  // The answer is read from the bucket again rather than taken from the hosted reply, so it shows
  // what this copy now holds.
  auto stored = CO_TRY_ANSWER(co_await async::blocking([&]() -> ApiResult<ThreadResponse> {
    TRY(keep_bodies(input.workspace, *hosted));
    return thread_response(input.workspace, input.param);
  }));
  co_return http::Response::json(stored);
}

}  // namespace zarno::server::api
