/*
 * Changes the state, note or name of a conversation, or merges two, finding each conversation
 * through one of its stored messages. The endpoints read workspace and body, then leave the bucket
 * work to a helper. With a remote, a state, note or name change is queued as an intent instead of
 * being applied by the setter, and a merge is refused. Note and name share one path, steered by a
 * `VersionedText` record, and a stale base version is answered with the current text. The checks
 * of the state fields are shared with the batch endpoint.
 */
#include "server/src/api/conversation_edits.hpp"

#include <format>

#include "platform/src/async/blocking.hpp"
#include "platform/src/http/rejection.hpp"
#include "server/src/api/action_records.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/guards.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/records.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/api/threads.hpp"

namespace zarno::server::api {
namespace {

ApiResult<void> change_state(const ApiState& api, const Workspace& workspace,
                             const StateRequest& request) {
  auto bucket = TRY(open_bucket(workspace));
  // An absent field differs from an explicit null: the first is refused here, the second goes on
  // as an empty optional and clears the state. A body that merely left the field out thus changes
  // nothing.
  if (request.state.absent()) return std::unexpected(ApiError::bad_request("state is required"));
  const auto state = text_view(request.state.value());
  const auto until = text_view(request.until);
  const auto cancel = text_view(request.cancel);
  // Comes before the thread lookup and before the branch, so bad fields are refused alike with and
  // without a remote, and an invalid intent is never queued.
  TRY(validate_state_fields(bucket, state, until, cancel));
  auto thread = TRY(thread_for_known_message(bucket, request.message_id));
  if (api.remote) {
    // The intent is built from the request's own values, not from the views above, which end with
    // the request.
    return queue_gesture(bucket, thread_target(thread),
                         action::ActionIntent{action::intent::State{
                             request.state.value(), request.until, request.cancel}});
  }
  TRY(store_result(bucket.set_thread_state(thread, state, until, cancel)));
  return {};
}

// What differs between the note and the name of a conversation.
struct VersionedText {
  // Names the versioned text in the mirror and also tells the two kinds apart in the helpers
  // below, which take whatever is not the note's collection for a name.
  std::string_view collection;
  std::string_view code;
  std::string_view error;
  // The setter of `Bucket` for this kind. A result without a conflict means the text was written;
  // a conflict carries the text and version that stand there.
  Result<std::optional<VersionConflict>> (Bucket::*set_if_version)(std::string_view,
                                                                   std::string_view,
                                                                   std::optional<std::string_view>);
};

constexpr VersionedText kNote{"note", "note_changed", "note changed since base_version",
                              &Bucket::set_note_if_version};
constexpr VersionedText kName{"thread_name", "rename_changed",
                              "thread name changed since base_version",
                              &Bucket::set_thread_name_if_version};

// The branches differ in the record type, which is fixed at compile time and so cannot be a field
// of `VersionedText`. Kinds are compared by collection because callers may hold a copy of the
// constants.
http::Response conflict_response(const VersionedText& kind, VersionConflict conflict) {
  if (kind.collection == kNote.collection) {
    return http::Response::json(
        VersionConflictOf<NoteVersion>{std::string(kind.code),
                                       std::string(kind.error),
                                       {std::move(conflict.current), std::move(conflict.version)}},
        409);
  }
  return http::Response::json(
      VersionConflictOf<NameVersion>{std::string(kind.code),
                                     std::string(kind.error),
                                     {std::move(conflict.current), std::move(conflict.version)}},
      409);
}

// Both strings are moved into the intent, which therefore owns its text and base version while it
// waits in the queue.
action::ActionIntent queued_change(const VersionedText& kind, std::string value,
                                   std::string base_version) {
  if (kind.collection == kNote.collection) {
    return {action::intent::Note{std::move(value), std::move(base_version)}};
  }
  return {action::intent::Rename{std::move(value), std::move(base_version)}};
}

http::Response set_versioned(const ApiState& api, const Workspace& workspace,
                             const VersionedText& kind, std::string_view message_id,
                             const std::string& value,
                             const std::optional<std::string>& base_version) {
  auto bucket = TRY_ANSWER(open_bucket(workspace));
  auto thread = TRY_ANSWER(thread_for_known_message(bucket, message_id));
  if (api.remote) {
    // The base queued with the change is the version the mirror holds for this thread, not the
    // request's `base_version`. No conflict is looked for here, so this branch does not answer
    // with the conflict response.
    auto mirrored = TRY_ANSWER(store_result(bucket.mirror_version(kind.collection, thread)));
    return ok_response(queue_gesture(bucket, thread_target(thread),
                                     queued_change(kind, value, std::move(mirrored))));
  }
  // The member pointer selects the note or the name setter. Check and write are one call on the
  // bucket, which leaves no gap between them in this code. Without a base version an empty
  // optional is passed.
  auto conflict = TRY_ANSWER(
      store_result((bucket.*kind.set_if_version)(thread, value, text_view(base_version))));
  if (conflict) return conflict_response(kind, *std::move(conflict));
  return ok_response();
}

// The note or name changed on the blocking pool; on a mirroring device the change queued and the
// replay started.
http::Task<http::Response> versioned_change(ApiState api, Workspace workspace, VersionedText kind,
                                            std::string message_id, std::string value,
                                            std::optional<std::string> base_version) {
  // The parameters are taken by value, so the references captured here stay valid in the
  // coroutine's frame while the blocking work runs.
  auto response = co_await async::blocking(
      [&] { return set_versioned(api, workspace, kind, message_id, value, base_version); });
  // The helper returns a finished response, so its status is the sign of success: an unknown
  // message or a failed queue write starts no replay.
  if (api.remote && response.status() == 200) replay_in_background(*api.remote, workspace);
  co_return response;
}

// Both messages are resolved before the merge, so an unknown one on either side leaves both
// conversations as they were. The order of the arguments matters: the source is the one that is
// given up.
ApiResult<void> merge_threads(const Workspace& workspace, const MergeRequest& request) {
  auto bucket = TRY(open_bucket(workspace));
  auto source = TRY(thread_for_known_message(bucket, request.source_message_id));
  auto target = TRY(thread_for_known_message(bucket, request.target_message_id));
  TRY(store_result(bucket.merge_thread(source, target)));
  return {};
}

}  // namespace

ApiResult<void> validate_state_fields(Bucket& bucket, std::optional<std::string_view> state,
                                      std::optional<std::string_view> until,
                                      std::optional<std::string_view> cancel) {
  // Each field is checked only when present, and none against the others: `until` without a state
  // passes. With state "done" and a malformed `until`, the answer names the state, since the first
  // failing check returns.
  if (state && *state != "later") {
    return std::unexpected(ApiError::bad_request(
        std::format("unknown state {}; valid states: later", quoted(*state))));
  }
  if (until) {
    // The store decides what counts as a date-time. An error while asking is a store failure and
    // stays apart from the refusal of the value.
    auto valid = TRY(store_result(bucket.valid_until(*until)));
    if (!valid) return std::unexpected(ApiError::bad_request("until must be RFC3339"));
  }
  if (cancel && *cancel != "reply") {
    return std::unexpected(ApiError::bad_request(
        std::format("unknown cancel {}; valid cancels: reply", quoted(*cancel))));
  }
  return {};
}

http::Task<http::Response> set_state(ApiState state, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request_workspace(request));
  auto body = CO_TRY_ANSWER(read_body<StateRequest>(request));
  co_return co_await answer_change(state, workspace,
                                   [&] { return change_state(state, workspace, body); });
}

http::Task<http::Response> notes(ApiState state, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request_workspace(request));
  auto body = CO_TRY_ANSWER(read_body<ThreadTextRequest>(request));
  // Differs from `rename` only in the record and in the field that carries the text; the rest of
  // the work is the same.
  co_return co_await versioned_change(state, workspace, kNote, body.message_id, body.text,
                                      body.base_version);
}

http::Task<http::Response> rename(ApiState state, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request_workspace(request));
  auto body = CO_TRY_ANSWER(read_body<RenameRequest>(request));
  co_return co_await versioned_change(state, workspace, kName, body.message_id, body.name,
                                      body.base_version);
}

http::Task<http::Response> merge(ApiState state, http::Request request) {
  CO_TRY_ANSWER(require_hosted_change(state, "thread merges"));
  auto workspace = CO_TRY_ANSWER(request_workspace(request));
  auto body = CO_TRY_ANSWER(read_body<MergeRequest>(request));
  // Needs no branch for a remote, because the guard at the top has already turned such a request
  // away.
  co_return co_await answer_change(state, workspace,
                                   [&] { return merge_threads(workspace, body); });
}

}  // namespace zarno::server::api
