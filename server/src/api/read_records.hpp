#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/json/record.hpp"
#include "server/src/normalize/normalized_message.hpp"

namespace zarno::server::api {

// One attachment of a stored message as message and conversation replies list it: the stored
// row's six values, unchanged. An absent file name or content id is written as null.
struct AttachmentResponse {
  std::string part_id;
  std::optional<std::string> filename;
  std::string content_type;
  std::uint64_t size = 0;
  std::string disposition;
  std::optional<std::string> content_id;

  bool operator==(const AttachmentResponse&) const = default;

  static constexpr auto fields =
      json::fields(json::field("part_id", &AttachmentResponse::part_id),
                   json::field("filename", &AttachmentResponse::filename),
                   json::field("content_type", &AttachmentResponse::content_type),
                   json::field("size", &AttachmentResponse::size),
                   json::field("disposition", &AttachmentResponse::disposition),
                   json::field("content_id", &AttachmentResponse::content_id));
};

// The entries of a message's stored attachments, in their stored order. Pure.
std::vector<AttachmentResponse> attachment_entries(std::vector<Attachment> attachments);

// One message inside a conversation reply, with its bodies as the store holds them. A message
// whose bodies this copy does not hold has `body_available` false and null bodies.
struct ThreadMessageResponse {
  std::string message_id;
  std::optional<std::string> subject;
  std::optional<std::string> from;
  std::optional<std::string> from_name;
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::vector<std::string> delivered_to;
  std::optional<std::int64_t> date;
  std::optional<std::string> body_text;
  std::optional<std::string> body_html;
  std::optional<std::int64_t> blocked_images;
  bool body_available = false;
  std::vector<AttachmentResponse> attachments;

  bool operator==(const ThreadMessageResponse&) const = default;

  static constexpr auto fields = json::fields(
      json::field("message_id", &ThreadMessageResponse::message_id),
      json::field("subject", &ThreadMessageResponse::subject),
      json::field("from", &ThreadMessageResponse::from),
      json::field("from_name", &ThreadMessageResponse::from_name),
      json::field("to", &ThreadMessageResponse::to), json::field("cc", &ThreadMessageResponse::cc),
      json::field("delivered_to", &ThreadMessageResponse::delivered_to),
      json::field("date", &ThreadMessageResponse::date),
      json::field("body_text", &ThreadMessageResponse::body_text),
      json::field("body_html", &ThreadMessageResponse::body_html),
      json::field("blocked_images", &ThreadMessageResponse::blocked_images),
      json::field("body_available", &ThreadMessageResponse::body_available),
      json::field("attachments", &ThreadMessageResponse::attachments));
};

// A whole conversation: its key, name, note, state, pin and messages oldest first. `pinned` is
// written only when true and reads as false when missing.
struct ThreadResponse {
  std::string thread;
  std::optional<std::string> name;
  std::optional<std::string> note;
  std::optional<std::string> state;
  std::optional<std::string> until;
  bool pinned = false;
  std::vector<ThreadMessageResponse> messages;

  bool operator==(const ThreadResponse&) const = default;

  static constexpr auto fields = json::fields(
      json::field("thread", &ThreadResponse::thread), json::field("name", &ThreadResponse::name),
      json::field("note", &ThreadResponse::note), json::field("state", &ThreadResponse::state),
      json::field("until", &ThreadResponse::until),
      json::field("pinned", &ThreadResponse::pinned)
          .omit_empty()
          .described("One of the conversation's messages is pinned."),
      json::field("messages", &ThreadResponse::messages));
};

// One stored message in full, with its tags (placement tags and the pin left out), attachments
// and the name and note of its conversation.
struct MessageDetailResponse {
  std::string message_id;
  std::string account;
  std::optional<std::string> from;
  std::optional<std::string> from_name;
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::vector<std::string> delivered_to;
  std::optional<std::string> subject;
  std::optional<std::int64_t> date;
  std::optional<std::string> body_text;
  std::optional<std::string> body_html;
  std::optional<std::int64_t> blocked_images;
  bool body_available = false;
  std::vector<std::string> tags;
  std::vector<AttachmentResponse> attachments;
  std::string thread;
  std::optional<std::string> thread_name;
  std::optional<std::string> thread_note;

  bool operator==(const MessageDetailResponse&) const = default;

  static constexpr auto fields = json::fields(
      json::field("message_id", &MessageDetailResponse::message_id),
      json::field("account", &MessageDetailResponse::account),
      json::field("from", &MessageDetailResponse::from),
      json::field("from_name", &MessageDetailResponse::from_name),
      json::field("to", &MessageDetailResponse::to), json::field("cc", &MessageDetailResponse::cc),
      json::field("delivered_to", &MessageDetailResponse::delivered_to),
      json::field("subject", &MessageDetailResponse::subject),
      json::field("date", &MessageDetailResponse::date),
      json::field("body_text", &MessageDetailResponse::body_text),
      json::field("body_html", &MessageDetailResponse::body_html),
      json::field("blocked_images", &MessageDetailResponse::blocked_images),
      json::field("body_available", &MessageDetailResponse::body_available),
      json::field("tags", &MessageDetailResponse::tags),
      json::field("attachments", &MessageDetailResponse::attachments),
      json::field("thread", &MessageDetailResponse::thread),
      json::field("thread_name", &MessageDetailResponse::thread_name),
      json::field("thread_note", &MessageDetailResponse::thread_note));
};

}  // namespace zarno::server::api
