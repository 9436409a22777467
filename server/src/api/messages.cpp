/*
 * Builds the answer for one stored message from several reads of the workspace's bucket. The
 * message itself comes first, since its id and conversation are the keys for the tags,
 * attachments, name and note that follow. A failed step ends the request with its own error, so a
 * partly filled detail is never sent.
 */
#include "server/src/api/messages.hpp"

#include "platform/src/http/rejection.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/read_records.hpp"
#include "server/src/api/read_request.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/api/threads.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::api {
namespace {

ApiResult<MessageDetailResponse> message_detail(Bucket& bucket, std::string_view message_id) {
  auto found = TRY(store_result(bucket.message(message_id)));
  // `found` is dereferenced just below without a check, so this step has to end the call when no
  // message was stored.
  auto thread = TRY(stored_thread(found, message_id));
  auto& message = *found;
  // The lambda gathers the failures of the four reads below into one Result, so that store_result
  // turns them into the API error in one place.
  return store_result([&]() -> Result<MessageDetailResponse> {
    MessageDetailResponse detail{.message_id = std::move(message.message_id),
                                 .account = std::move(message.account),
                                 .from = std::move(message.from_addr),
                                 .from_name = std::move(message.from_name),
                                 .to = std::move(message.to),
                                 .cc = std::move(message.cc),
                                 .delivered_to = std::move(message.delivered_to),
                                 .subject = std::move(message.subject),
                                 .date = message.date,
                                 .body_text = std::move(message.body_text),
                                 .body_html = std::move(message.body_html),
                                 .blocked_images = message.blocked_images,
                                 .body_available = message.body_available,
                                 .thread = std::move(thread)};
    // `message` has been moved from by now, so the reads take their keys from `detail`.
    detail.tags = TRY(bucket.tags_for(detail.message_id));
    detail.attachments = attachment_entries(TRY(bucket.attachments_for(detail.message_id)));
    detail.thread_name = TRY(bucket.thread_name(detail.thread));
    detail.thread_note = TRY(bucket.thread_note(detail.thread));
    return detail;
  }());
}

}  // namespace

http::Task<http::Response> get_message(ApiState, http::Request request) {
  auto input = CO_TRY_ANSWER(message_request(request));
  auto bucket = CO_TRY_ANSWER(open_bucket(input.workspace));
  auto detail = CO_TRY_ANSWER(message_detail(bucket, input.message_id));
  co_return http::Response::json(detail);
}

}  // namespace zarno::server::api
