/*
 * Handles the base64 bodies of draft attachments: pairing them with a draft's metadata, decoding
 * them for sending, and filling in bodies that are stored as NULL. A snapshot keeps metadata and
 * contents in two parallel lists, matched by index. For a body not yet stored, the flow is to list
 * it with its version, obtain the content elsewhere, then hand both back so that the row is filled
 * only if it still matches.
 */
#include <algorithm>
#include <charconv>
#include <format>

#include "platform/src/base64.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/drafts.hpp"

namespace zarno::server {
namespace bucket {

Result<std::string> decode_attachment_content(std::string_view attachment_id,
                                              std::string_view content) {
  auto bytes = base64::decode_lenient(content);
  if (!bytes) return fail(std::format("attachment {} has invalid base64", quoted(attachment_id)));
  return *std::move(bytes);
}

// Stops at the shorter list, so three attachments with two contents give two inputs, where
// outgoing_attachments fails instead. The contents stay base64 text.
std::vector<DraftAttachmentInput> DraftSnapshot::inputs() const {
  std::vector<DraftAttachmentInput> inputs;
  const auto count = std::min(draft.attachments.size(), contents.size());
  for (std::size_t i = 0; i < count; ++i) {
    const auto& attachment = draft.attachments[i];
    inputs.push_back({attachment.id, attachment.filename, attachment.content_type, attachment.size,
                      contents[i]});
  }
  return inputs;
}

// One content that does not decode fails the whole call, so a message is never put together with
// part of its attachments.
Result<std::vector<OutgoingAttachment>> DraftSnapshot::outgoing_attachments() const {
  if (draft.attachments.size() != contents.size()) {
    return fail("draft attachment metadata and content lengths differ");
  }
  std::vector<OutgoingAttachment> outgoing;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const auto& attachment = draft.attachments[i];
    outgoing.push_back({attachment.id, attachment.filename, attachment.content_type,
                        TRY(decode_attachment_content(attachment.id, contents[i]))});
  }
  return outgoing;
}

Result<std::optional<DraftSnapshot>> draft_snapshot(sqlite::Connection& db,
                                                    std::string_view draft_id) {
  auto found = TRY(draft(db, draft_id));
  if (!found) return std::nullopt;
  DraftSnapshot snapshot{*std::move(found), {}};
  // Ordered by position, as draft_attachments orders the metadata, so that index i means the same
  // attachment in both lists.
  for (auto& content : TRY(db.query<std::optional<std::string>>(
           "SELECT content FROM draft_attachments WHERE draft_id = ?1 ORDER BY position",
           draft_id))) {
    // Skipping a NULL body would shift the later ones: with the second of three missing, the
    // third's content would sit beside the second's metadata.
    if (!content) {
      return fail(std::format("draft {} has unavailable attachment content", quoted(draft_id)));
    }
    snapshot.contents.push_back(*std::move(content));
  }
  return snapshot;
}

}  // namespace bucket

Result<std::optional<bucket::DraftSnapshot>> Bucket::draft_snapshot(std::string_view id) {
  // Read in one transaction so that the metadata and the contents belong to one state; it is
  // rolled back as it goes.
  auto read = TRY(db_.begin());
  return bucket::draft_snapshot(db_, id);
}

// An unknown attachment and one whose content is still NULL both give an empty result.
Result<std::optional<bucket::DraftAttachmentContent>> Bucket::draft_attachment_content(
    std::string_view draft_id, std::string_view id) {
  auto row = TRY(db_.optional<std::string, std::string>(
      "SELECT content, CAST(content_version AS TEXT) FROM draft_attachments "
      "WHERE draft_id = ?1 AND id = ?2 AND content IS NOT NULL",
      draft_id, id));
  if (!row) return std::nullopt;
  return bucket::DraftAttachmentContent{std::move(std::get<0>(*row)), std::move(std::get<1>(*row))};
}

// The version travels as text and is the one retain_draft_attachment expects back with the
// content.
Result<std::vector<bucket::MissingDraftAttachment>> Bucket::missing_draft_attachments() {
  std::vector<bucket::MissingDraftAttachment> missing;
  for (auto& [draft_id, id, version] : TRY(db_.query<std::string, std::string, std::string>(
           "SELECT draft_id, id, CAST(content_version AS TEXT) FROM draft_attachments "
           "WHERE content IS NULL ORDER BY draft_id, position"))) {
    missing.push_back({std::move(draft_id), std::move(id), std::move(version)});
  }
  return missing;
}

Result<void> Bucket::retain_draft_attachment(std::string_view draft_id, std::string_view id,
                                             std::string_view content_version,
                                             std::string_view content) {
  std::int64_t version = 0;
  auto [end, error] = std::from_chars(content_version.data(),
                                      content_version.data() + content_version.size(), version);
  // The whole text must be a number: "12" passes, while "12x", an empty text and a value too large
  // for 64 bits are refused.
  if (error != std::errc() || end != content_version.data() + content_version.size()) {
    return fail(std::format("invalid draft attachment version {}", quoted(content_version)));
  }
  // Decoded before the write begins, so that bad base64 fails without taking a turn in the write
  // queue. Only the byte count is used; the row stores the base64 text.
  const auto size = TRY(bucket::decode_attachment_content(id, content)).size();
  auto write = TRY(begin_write());
  // Version and decoded size must both still match the row. write_draft raises the version when
  // the content changes, so a body obtained for version 3 finds no row once the version is 4.
  // Filling the body leaves the version as it is.
  if (TRY(db_.run("UPDATE draft_attachments SET content = ?4 "
                  "WHERE draft_id = ?1 AND id = ?2 AND content_version = ?3 AND size = ?5",
                  draft_id, id, version, content, static_cast<std::int64_t>(size))) == 0) {
    return fail("draft attachment changed during hydration");
  }
  return commit(std::move(write));
}

// Sixteen random bytes give 32 lowercase hex digits before the suffix. Nothing is stored.
Result<std::string> Bucket::outgoing_message_id() {
  return db_.one<std::string>("SELECT lower(hex(randomblob(16))) || '@zarno'");
}

}  // namespace zarno::server
