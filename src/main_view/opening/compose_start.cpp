/*
 * Looks up loaded messages and drafts by id, and turns a fetched attachment part into one a new
 * message can carry. The lookups return pointers into the caller's vector, valid only while that
 * vector lives and is not changed.
 */
#include "src/main_view/opening/compose_start.hpp"

#include <algorithm>
#include <utility>

namespace zarno::main_view::opening {

const server::api::ThreadMessageResponse* message_of(
    const std::vector<server::api::ThreadMessageResponse>& thread, std::string_view id) {
  // A linear search by id: the first match wins, and an empty thread gives null.
  const auto found = std::ranges::find(thread, id, &server::api::ThreadMessageResponse::message_id);
  return found == thread.end() ? nullptr : &*found;
}

server::bucket::DraftAttachmentInput forwarded(const server::api::AttachmentResponse& attachment,
                                               client::Binary part) {
  // The size is taken from the fetched part, so it goes with the content stored beside it.
  return {.id = "fwd-" + attachment.part_id,
          .filename = attachment.filename.value_or("attachment"),
          .content_type = attachment.content_type,
          .size = part.size,
          .content = std::move(part.base64)};
}

const server::bucket::Draft* draft_of(const std::vector<server::bucket::Draft>& drafts,
                                      std::string_view id) {
  const auto found = std::ranges::find(drafts, id, &server::bucket::Draft::id);
  return found == drafts.end() ? nullptr : &*found;
}

}  // namespace zarno::main_view::opening
