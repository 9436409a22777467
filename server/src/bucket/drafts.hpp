#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/error.hpp"
#include "platform/src/json/record.hpp"
#include "platform/src/sqlite/connection.hpp"
#include "server/src/email/outgoing.hpp"

// Drafts: the records that carry an unsent message between the API, the store, queued actions
// and sending, and the functions that read and write them inside a caller's transaction, on its
// connection and thread. The records are plain values.
namespace zarno::server::bucket {

// The metadata of one file attached to a draft. `size` is the number of decoded bytes of the
// content, always computed by the store.
struct DraftAttachment {
  std::string id;
  std::string filename;
  std::string content_type;
  std::uint64_t size = 0;

  bool operator==(const DraftAttachment&) const = default;

  static constexpr auto fields = json::fields(
      json::field("id", &DraftAttachment::id), json::field("filename", &DraftAttachment::filename),
      json::field("content_type", &DraftAttachment::content_type),
      json::field("size", &DraftAttachment::size));
};

// One unsent message. Its id is the client's; recipients are single comma-joined texts;
// timestamps are the bucket's UTC text. `attachments` is in attachment order. The JSON form
// leaves out `attachments`, `cc` and `bcc` while they are empty.
struct Draft {
  std::string id;
  std::string from;
  std::string to;
  std::string subject;
  std::string body_html;
  std::optional<std::string> body_text;
  // The message id of the stored message that the draft answers.
  std::optional<std::string> reply_to;
  std::string created_at;
  std::string updated_at;
  std::vector<DraftAttachment> attachments;
  std::string cc;
  std::string bcc;

  bool operator==(const Draft&) const = default;

  static constexpr auto fields = json::fields(
      json::field("id", &Draft::id), json::field("from", &Draft::from),
      json::field("to", &Draft::to), json::field("subject", &Draft::subject),
      json::field("body_html", &Draft::body_html),
      json::field("body_text", &Draft::body_text).defaulted(),
      json::field("reply_to", &Draft::reply_to), json::field("created_at", &Draft::created_at),
      json::field("updated_at", &Draft::updated_at),
      json::field("attachments", &Draft::attachments).omit_empty(),
      json::field("cc", &Draft::cc)
          .omit_empty()
          .described("The Cc and Bcc recipients, comma-joined as `to` is."),
      json::field("bcc", &Draft::bcc).omit_empty());
};

// One attachment as a client gives it when saving a draft. Without `content` the content
// already stored for the id is kept. `size` is carried but never trusted.
struct DraftAttachmentInput {
  std::string id;
  std::string filename;
  std::string content_type;
  std::uint64_t size = 0;
  // Base64.
  std::optional<std::string> content;

  bool operator==(const DraftAttachmentInput&) const = default;

  static constexpr auto fields =
      json::fields(json::field("id", &DraftAttachmentInput::id),
                   json::field("filename", &DraftAttachmentInput::filename),
                   json::field("content_type", &DraftAttachmentInput::content_type),
                   json::field("size", &DraftAttachmentInput::size),
                   json::field("content", &DraftAttachmentInput::content).omit_empty());
};

// A draft with the Base64 content of each attachment at the same index: the unit in which a
// draft is saved, queued, replayed and sent.
struct DraftSnapshot {
  Draft draft;
  std::vector<std::string> contents;

  bool operator==(const DraftSnapshot&) const = default;

  // The attachments as save inputs carrying their contents, paired as far as both lists go.
  std::vector<DraftAttachmentInput> inputs() const;

  // The attachments with their decoded bytes, for sending. Fails when the lists differ in
  // length or a content is not Base64.
  Result<std::vector<OutgoingAttachment>> outgoing_attachments() const;

  static constexpr auto fields = json::fields(json::field("draft", &DraftSnapshot::draft),
                                              json::field("contents", &DraftSnapshot::contents));
};

// A draft attachment whose content a mirroring device has yet to fetch, at the version to ask
// for.
struct MissingDraftAttachment {
  std::string draft_id;
  std::string id;
  std::string content_version;

  bool operator==(const MissingDraftAttachment&) const = default;
};

// A stored attachment content with its version as decimal text.
struct DraftAttachmentContent {
  std::string content;
  std::string content_version;

  bool operator==(const DraftAttachmentContent&) const = default;
};

// The columns of a draft row, in the order that `draft_row` maps.
inline constexpr std::string_view kDraftColumns =
    "SELECT id, from_addr, to_addr, subject, body_html, body_text, reply_to, created_at, "
    "updated_at, cc_addr, bcc_addr FROM drafts";

// One row of `kDraftColumns` as a draft without attachments; a NULL cc or bcc reads empty.
Result<Draft> draft_row(const sqlite::Row& row);

// The draft's attachments in position order.
Result<std::vector<DraftAttachment>> draft_attachments(sqlite::Connection& db,
                                                       std::string_view draft_id);

// The draft with its attachments, or nothing.
Result<std::optional<Draft>> draft(sqlite::Connection& db, std::string_view draft_id);

// Stores the snapshot as the draft's whole state, timestamps included: attachments left out of
// it are deleted, and an attachment's version rises when its content changes. Never commits.
Result<void> write_draft(sqlite::Connection& db, const DraftSnapshot& snapshot);

// Deletes the draft with its attachments; true when there was one. Never commits.
Result<bool> delete_draft(sqlite::Connection& db, std::string_view draft_id);

// The draft with the content of every attachment, or nothing; fails while a content is still
// to be fetched.
Result<std::optional<DraftSnapshot>> draft_snapshot(sqlite::Connection& db,
                                                    std::string_view draft_id);

// The bytes of a draft attachment's Base64 content, leniently decoded as mail carries it; fails
// with "attachment " and the quoted id and " has invalid base64".
Result<std::string> decode_attachment_content(std::string_view attachment_id,
                                              std::string_view content);

}  // namespace zarno::server::bucket
