/*
 * Builds the answer for a whole conversation from any one of its messages. The addressed message
 * gives the conversation key, and the key then selects the messages, name, note and pins, all
 * through one bucket. The thread actions use the key lookup too, so the rules for an unknown
 * message and for a missing key are kept in one place.
 */
#include "server/src/api/threads.hpp"

#include <format>

#include "platform/src/http/rejection.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/read_request.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::api {
namespace {

ThreadMessageResponse message_entry(ThreadMessage message,
                                    std::vector<AttachmentResponse> attachments) {
  return {.message_id = std::move(message.message_id),
          .subject = std::move(message.subject),
          .from = std::move(message.from_addr),
          .from_name = std::move(message.from_name),
          .to = std::move(message.to),
          .cc = std::move(message.cc),
          .delivered_to = std::move(message.delivered_to),
          .date = message.date,
          .body_text = std::move(message.body_text),
          .body_html = std::move(message.body_html),
          .blocked_images = message.blocked_images,
          .body_available = message.body_available,
          .attachments = std::move(attachments)};
}

Result<ThreadResponse> read_thread(Bucket& bucket, std::string thread) {
  auto rows = TRY(bucket.thread_messages(thread));
  ThreadResponse response{.thread = std::move(thread)};
  // The first row's state and until speak for the whole conversation; without rows both keep their
  // defaults.
  if (!rows.empty()) {
    response.state = rows.front().state;
    response.until = rows.front().until;
  }
  response.messages.reserve(rows.size());
  for (auto& row : rows) {
    // The attachments are looked up before the row is moved from, as the lookup needs its
    // message_id.
    auto attachments = attachment_entries(TRY(bucket.attachments_for(row.message_id)));
    response.messages.push_back(message_entry(std::move(row), std::move(attachments)));
  }
  // The key was moved into the response above, so these lookups must read it from there and not
  // from the parameter.
  response.name = TRY(bucket.thread_name(response.thread));
  response.note = TRY(bucket.thread_note(response.thread));
  response.pinned = !TRY(bucket.pins(response.thread)).empty();
  return response;
}

}  // namespace

ApiResult<std::string> stored_thread(const std::optional<MessageDetail>& message,
                                     std::string_view message_id) {
  if (!message) {
    return std::unexpected(
        ApiError{404, std::format("unknown message_id {}", quoted(message_id)), {}, {}});
  }
  // A null key and an empty one are treated alike. The message itself exists, so this is the
  // server's 500 and not a 404.
  if (!message->thread || message->thread->empty()) {
    return std::unexpected(
        ApiError::internal(std::format("message {} has no resolved thread", quoted(message_id))));
  }
  return *message->thread;
}

ApiResult<std::string> thread_for_known_message(Bucket& bucket, std::string_view message_id) {
  auto message = TRY(store_result(bucket.message(message_id)));
  return stored_thread(message, message_id);
}

ApiResult<ThreadResponse> thread_response(const Workspace& workspace, std::string_view message_id) {
  auto bucket = TRY(open_bucket(workspace));
  auto thread = TRY(thread_for_known_message(bucket, message_id));
  // A failure of any read inside read_thread becomes a 500 here, and no partial conversation is
  // answered.
  return store_result(read_thread(bucket, std::move(thread)));
}

http::Task<http::Response> get_thread(ApiState, http::Request request) {
  auto input = CO_TRY_ANSWER(message_request(request));
  auto response = CO_TRY_ANSWER(thread_response(input.workspace, input.message_id));
  co_return http::Response::json(response);
}

}  // namespace zarno::server::api
