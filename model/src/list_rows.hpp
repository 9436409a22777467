#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/src/json/record.hpp"

namespace zarno::model {

// One row of a list of conversations or messages: a view page, a search page, the messages of a
// conversation, rows looked up by id. Where it stands for a conversation, its message is the
// newest of those collapsed into it. Its JSON is one wire format for the server, the hosted
// service and the desktop.
struct ViewMessage {
  std::string message_id;
  std::optional<std::string> subject;
  std::optional<std::string> from;
  std::optional<std::string> from_name;
  std::optional<std::int64_t> date;
  // The stored snippet after `clean_snippet`.
  std::optional<std::string> snippet;
  bool unread = false;
  bool has_attachment = false;
  std::string account;
  std::int64_t count = 1;
  std::optional<std::string> state;
  std::optional<std::string> until;
  std::optional<std::string> correspondent;
  bool pinned = false;
  std::optional<std::string> recipient;

  bool operator==(const ViewMessage&) const = default;

  static constexpr auto fields = json::fields(
      json::field("message_id", &ViewMessage::message_id),
      json::field("subject", &ViewMessage::subject), json::field("from", &ViewMessage::from),
      json::field("from_name", &ViewMessage::from_name), json::field("date", &ViewMessage::date),
      json::field("snippet", &ViewMessage::snippet), json::field("unread", &ViewMessage::unread),
      json::field("has_attachment", &ViewMessage::has_attachment),
      json::field("account", &ViewMessage::account)
          .described("Which account the message arrived on — the bucket's one visible seam."),
      json::field("count", &ViewMessage::count)
          .described("Messages collapsed into this row (1 when it stands for a single message)."),
      json::field("state", &ViewMessage::state), json::field("until", &ViewMessage::until),
      json::field("correspondent", &ViewMessage::correspondent)
          .omit_empty()
          .described(
              "The newest sender in the conversation who is not the account owner: whom a row's "
              "sender\n actions address when its newest message is the owner's own reply."),
      json::field("pinned", &ViewMessage::pinned)
          .omit_empty()
          .described("One of the conversation's messages is pinned (`is:pinned`)."),
      json::field("recipient", &ViewMessage::recipient)
          .omit_empty()
          .described("Whom the row's message went to when the account owner sent it: its first "
                     "recipient, by\n the name they write under."));
};

// One attachment together with the message it came on: a row of the files view.
struct FileRow {
  std::string message_id;
  std::string part_id;
  std::optional<std::string> filename;
  std::string content_type;
  std::int64_t size = 0;
  std::optional<std::string> from;
  std::optional<std::string> from_name;
  std::optional<std::string> subject;
  std::optional<std::int64_t> date;
  std::string account;
  // "document", "image", "archive" or "other".
  std::string kind;

  bool operator==(const FileRow&) const = default;

  static constexpr auto fields = json::fields(
      json::field("message_id", &FileRow::message_id), json::field("part_id", &FileRow::part_id),
      json::field("filename", &FileRow::filename),
      json::field("content_type", &FileRow::content_type), json::field("size", &FileRow::size),
      json::field("from", &FileRow::from), json::field("from_name", &FileRow::from_name),
      json::field("subject", &FileRow::subject), json::field("date", &FileRow::date),
      json::field("account", &FileRow::account),
      json::field("kind", &FileRow::kind)
          .described(
              "Which of the four file kinds the attachment falls in, per [`files_kind_sql`]."));
};

}  // namespace zarno::model
