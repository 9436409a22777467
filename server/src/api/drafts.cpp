/*
 * Lists, reads, saves and deletes drafts and hands out the content of their attachments. Bucket
 * work runs on the blocking pool, with its errors turned into answers. With a remote, a save or
 * delete becomes a queued action, and the replay is started once that is stored; without one the
 * bucket is changed at once. Attachment reads are tied to an epoch and a version, so a caller with
 * an outdated view gets a conflict instead of other content.
 */
#include "server/src/api/drafts.hpp"

#include <format>

#include "platform/src/async/blocking.hpp"
#include "platform/src/http/rejection.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/json_body.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/read_request.hpp"
#include "server/src/api/records.hpp"
#include "server/src/api/send_records.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::api {
namespace {

// Saves and deletions of one draft share this queue target, in the same form as the batch endpoint
// gives it: id d1 becomes "draft:d1".
std::string draft_target(std::string_view id) { return std::format("draft:{}", id); }

}  // namespace

http::Task<http::Response> list_drafts(ApiState, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request.extensions().required<Workspace>());
  co_return answer(co_await async::blocking([&]() -> ApiResult<std::vector<bucket::Draft>> {
    auto bucket = TRY(open_bucket(workspace));
    return store_result(bucket.drafts());
  }));
}

http::Task<http::Response> get_draft(ApiState, http::Request request) {
  auto path = CO_TRY_ANSWER(path_request(request, "id"));
  co_return answer(co_await async::blocking([&]() -> ApiResult<bucket::Draft> {
    auto bucket = TRY(open_bucket(path.workspace));
    auto draft = TRY(store_result(bucket.draft(path.param)));
    if (!draft)
      return std::unexpected(
          ApiError{404, std::format("unknown draft {}", quoted(path.param)), {}, {}});
    return *std::move(draft);
  }));
}

http::Task<http::Response> save_draft(ApiState state, http::Request request) {
  auto path = CO_TRY_ANSWER(path_request(request, "id"));
  auto body = CO_TRY_ANSWER(read_body<DraftRequest>(request));
  const bool queued = state.remote != nullptr;
  auto saved = co_await async::blocking([&]() -> ApiResult<bucket::Draft> {
    auto bucket = TRY(open_bucket(path.workspace));
    // The snapshot is made once and then either queued or saved, so both ways carry the same draft
    // and answer with it.
    auto snapshot =
        bucket.draft_update(path.param, body.from, body.to, body.subject, body.body_html,
                            body.body_text, body.reply_to, body.attachments, body.cc, body.bcc);
    if (!snapshot) return std::unexpected(refusal_unless_store(snapshot.error()));
    if (queued) {
      TRY(store_result(
          bucket.enqueue_action(draft_target(path.param), {action::intent::SaveDraft{*snapshot}})));
    } else {
      TRY(store_result(bucket.save_draft(*snapshot)));
    }
    // The draft is moved out last, after the snapshot has been handed to the queue or the store.
    return std::move(snapshot->draft);
  });
  // Waits for the queue write to succeed; a failed save leaves nothing new to replay.
  if (saved && queued) {
    replay_in_background(*state.remote, path.workspace);
  }
  co_return answer(saved);
}

http::Task<http::Response> delete_draft(ApiState state, http::Request request) {
  auto path = CO_TRY_ANSWER(path_request(request, "id"));
  const bool device = state.remote != nullptr;
  // The flag tells whether a deletion was queued, not whether a draft was there: a missing draft
  // and a direct deletion both give false. The caller uses it to start the replay, so true must be
  // returned only with a remote, which is dereferenced there.
  auto deleted = CO_TRY_ANSWER(co_await async::blocking([&]() -> ApiResult<bool> {
    auto bucket = TRY(open_bucket(path.workspace));
    // Deleting an unknown draft is answered with ok and queues nothing, so a repeated request does
    // no harm.
    if (!TRY(store_result(bucket.draft(path.param)))) return false;
    if (device) {
      TRY(store_result(
          bucket.enqueue_action(draft_target(path.param), {action::intent::DeleteDraft{}})));
      return true;
    }
    TRY(store_result(bucket.delete_draft(path.param)));
    return false;
  }));
  if (deleted) {
    replay_in_background(*state.remote, path.workspace);
  }
  co_return http::Response::json(OkResponse{.ok = true});
}

http::Task<http::Response> get_draft_attachment(ApiState, http::Request request) {
  auto path = CO_TRY_ANSWER(path_request(request, "draft_id"));
  auto id = CO_TRY_ANSWER(request.required_param("id"));
  auto query = query_record<DraftAttachmentQuery>(request);
  if (!query) co_return http::Response::text(400, query.error().full());
  co_return answer(co_await async::blocking([&]() -> ApiResult<DraftAttachmentContentResponse> {
    auto bucket = TRY(open_bucket(path.workspace));
    // The epoch is compared before the lookup. After an epoch change the caller is told
    // "epoch_changed" even if the attachment is gone too, instead of a misleading 404.
    if (TRY(store_result(bucket.replica_state())).epoch != query->epoch) {
      return std::unexpected(ApiError::coded(409, "epoch_changed", "replica epoch changed"));
    }
    auto stored = TRY(store_result(bucket.draft_attachment_content(path.param, id)));
    if (!stored) {
      return std::unexpected(
          ApiError{404, std::format("unknown draft attachment {}", quoted(id)), {}, {}});
    }
    // Within the same epoch the content may still have been replaced: a query for version A while
    // B is stored gets 409 "changed", not the bytes of B.
    if (stored->content_version != query->version) {
      return std::unexpected(ApiError::coded(409, "changed", "draft attachment changed"));
    }
    return DraftAttachmentContentResponse{std::move(stored->content)};
  }));
}

}  // namespace zarno::server::api
