/*
 * Turns the attachments stored with a message into the entries that replies list, moving their
 * texts across rather than copying them.
 */
#include "server/src/api/read_records.hpp"

namespace zarno::server::api {

std::vector<AttachmentResponse> attachment_entries(std::vector<Attachment> attachments) {
  std::vector<AttachmentResponse> entries;
  entries.reserve(attachments.size());
  for (auto& attachment : attachments) {
    // The list is a by-value parameter, so emptying its texts here cannot disturb a caller that
    // passed a copy.
    entries.push_back({.part_id = std::move(attachment.part_id),
                       .filename = std::move(attachment.filename),
                       .content_type = std::move(attachment.content_type),
                       .size = attachment.size,
                       .disposition = std::move(attachment.disposition),
                       .content_id = std::move(attachment.content_id)});
  }
  return entries;
}

}  // namespace zarno::server::api
