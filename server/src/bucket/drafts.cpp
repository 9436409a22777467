/*
 * Reads, builds, stores and deletes drafts together with their attachment rows. An edit takes two
 * steps: draft_update turns the caller's fields into a complete snapshot without writing, and
 * save_draft stores that snapshot in one write transaction. The free functions in the inner
 * namespace work on the connection they are given and leave transactions to the caller; the Bucket
 * methods that write open one and end it through commit, which also wakes the bucket's
 * subscribers.
 */
#include "server/src/bucket/drafts.hpp"

#include <format>
#include <set>

#include "server/src/bucket/bucket.hpp"

namespace zarno::server {
namespace bucket {

// Reads by column number, so the order here must match the column list of kDraftColumns. A NULL cc
// or bcc becomes an empty string, while body_text and reply_to stay absent. The attachments are
// left for the caller to load.
Result<Draft> draft_row(const sqlite::Row& row) {
  Draft draft;
  draft.id = TRY(row.text(0));
  draft.from = TRY(row.text(1));
  draft.to = TRY(row.text(2));
  draft.subject = TRY(row.text(3));
  draft.body_html = TRY(row.text(4));
  draft.body_text = TRY(row.get<std::optional<std::string>>(5));
  draft.reply_to = TRY(row.get<std::optional<std::string>>(6));
  draft.created_at = TRY(row.text(7));
  draft.updated_at = TRY(row.text(8));
  draft.cc = TRY(row.get<std::optional<std::string>>(9)).value_or("");
  draft.bcc = TRY(row.get<std::optional<std::string>>(10)).value_or("");
  return draft;
}

Result<std::vector<DraftAttachment>> draft_attachments(sqlite::Connection& db,
                                                       std::string_view draft_id) {
  std::vector<DraftAttachment> attachments;
  for (auto& [id, filename, content_type, size] :
       TRY(db.query<std::string, std::string, std::string, std::int64_t>(
           "SELECT id, filename, content_type, size FROM draft_attachments "
           "WHERE draft_id = ?1 ORDER BY position",
           draft_id))) {
    attachments.push_back({std::move(id), std::move(filename), std::move(content_type),
                           static_cast<std::uint64_t>(size)});
  }
  return attachments;
}

// The attachments are loaded once the visit of the draft's row is over, and only if there was one.
Result<std::optional<Draft>> draft(sqlite::Connection& db, std::string_view draft_id) {
  std::optional<Draft> found;
  TRY(db.visit(std::format("{} WHERE id = ?1", kDraftColumns), sqlite::arguments(draft_id),
               [&](const sqlite::Row& row) -> Result<bool> {
                 found = TRY(draft_row(row));
                 return false;
               }));
  if (found) found->attachments = TRY(draft_attachments(db, draft_id));
  return found;
}

Result<bool> delete_draft(sqlite::Connection& db, std::string_view draft_id) {
  return TRY(db.run("DELETE FROM drafts WHERE id = ?1", draft_id)) > 0;
}

// Makes the stored draft equal to the snapshot, inserting or overwriting. It runs several
// statements, so the caller needs a transaction around it for a failure midway to leave nothing
// behind.
Result<void> write_draft(sqlite::Connection& db, const DraftSnapshot& snapshot) {
  const auto& draft = snapshot.draft;
  // Checked before anything is written; the loop below indexes contents by the attachment's
  // position.
  if (draft.attachments.size() != snapshot.contents.size()) {
    return fail("draft attachment metadata and content lengths differ");
  }
  // created_at is overwritten too, so the snapshot has to carry the original time, which
  // draft_update looks up.
  TRY(
      db.run("INSERT INTO drafts(id, from_addr, to_addr, subject, body_html, body_text, reply_to, "
             "created_at, updated_at, cc_addr, bcc_addr) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) "
             "ON CONFLICT(id) DO UPDATE SET from_addr=excluded.from_addr, "
             "to_addr=excluded.to_addr, subject=excluded.subject, body_html=excluded.body_html, "
             "body_text=excluded.body_text, reply_to=excluded.reply_to, "
             "created_at=excluded.created_at, updated_at=excluded.updated_at, "
             "cc_addr=excluded.cc_addr, bcc_addr=excluded.bcc_addr",
             draft.id, draft.from, draft.to, draft.subject, draft.body_html, draft.body_text,
             draft.reply_to, draft.created_at, draft.updated_at, draft.cc, draft.bcc));
  // Removes the attachments the snapshot no longer names. The kept ids are passed as one JSON
  // array; with no attachments it is empty and every row of the draft goes. Rows that stay are
  // updated below rather than reinserted, which preserves their content_version.
  TRY(
      db.run("DELETE FROM draft_attachments WHERE draft_id = ?1 AND id NOT IN "
             "(SELECT json_extract(value, '$.id') FROM json_each(?2))",
             draft.id, json::write(draft.attachments)));
  for (std::size_t i = 0; i < draft.attachments.size(); ++i) {
    const auto& attachment = draft.attachments[i];
    // The comparison yields 0 or 1 and reads the row's old content, so version 3 stays 3 for the
    // same body and becomes 4 for a different one. IS NOT also compares NULL, so a body replacing
    // a missing one counts as a change; with a plain inequality the version itself would become
    // NULL.
    TRY(db.run(
        "INSERT INTO draft_attachments"
        "(draft_id, id, position, filename, content_type, size, content) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
        "ON CONFLICT(draft_id, id) DO UPDATE SET position=excluded.position, "
        "filename=excluded.filename, content_type=excluded.content_type, "
        "size=excluded.size, content=excluded.content, "
        "content_version=draft_attachments.content_version "
        "+ (draft_attachments.content IS NOT excluded.content)",
        draft.id, attachment.id, static_cast<std::int64_t>(i), attachment.filename,
        attachment.content_type, static_cast<std::int64_t>(attachment.size), snapshot.contents[i]));
  }
  return {};
}

}  // namespace bucket

// An attachment given without content keeps the body already stored under its id, so a caller can
// edit the text without sending the files again. The result is not stored until save_draft is
// called with it.
Result<bucket::DraftSnapshot> Bucket::draft_update(
    std::string_view id, std::string_view from, std::string_view to, std::string_view subject,
    std::string_view body_html, std::optional<std::string_view> body_text,
    std::optional<std::string_view> reply_to,
    std::span<const bucket::DraftAttachmentInput> attachments, std::string_view cc,
    std::string_view bcc) {
  auto now = TRY(db_.one<std::string>("SELECT strftime('%Y-%m-%dT%H:%M:%fZ', 'now')"));
  auto created = TRY(db_.optional<std::string>("SELECT created_at FROM drafts WHERE id = ?1", id));

  bucket::DraftSnapshot snapshot;
  std::set<std::string_view> seen;
  for (const auto& input : attachments) {
    // Ids must be unique within a draft, since write_draft upserts on draft and id: a repeated one
    // would overwrite the earlier attachment. The set borrows its views from the caller's inputs.
    if (!seen.insert(input.id).second) {
      return fail(std::format("duplicate attachment id {}", quoted(input.id)));
    }
    bucket::DraftAttachment attachment{input.id, input.filename, input.content_type, 0};
    std::string content;
    if (input.content) {
      // The size is that of the decoded bytes, not of the text: "aGk=" counts as 2. Decoding here
      // also refuses invalid base64 before it can be stored.
      attachment.size = TRY(bucket::decode_attachment_content(input.id, *input.content)).size();
      content = *input.content;
    } else {
      auto stored = TRY(db_.optional<std::optional<std::string>, std::int64_t>(
          "SELECT content, size FROM draft_attachments WHERE draft_id = ?1 AND id = ?2", id,
          input.id));
      // Fails both when the draft has no such attachment and when its row exists but its content
      // is still NULL.
      if (!stored || !std::get<0>(*stored)) {
        return fail(std::format("attachment {} requires content", quoted(input.id)));
      }
      content = *std::move(std::get<0>(*stored));
      attachment.size = static_cast<std::uint64_t>(std::get<1>(*stored));
    }
    snapshot.draft.attachments.push_back(std::move(attachment));
    snapshot.contents.push_back(std::move(content));
  }

  auto& draft = snapshot.draft;
  draft.id = id;
  draft.from = from;
  draft.to = to;
  draft.subject = subject;
  draft.body_html = body_html;
  if (body_text) draft.body_text = std::string(*body_text);
  if (reply_to) draft.reply_to = std::string(*reply_to);
  // A draft that already exists keeps its creation time; a new one gets the same instant for both
  // times.
  draft.created_at = created.value_or(now);
  draft.updated_at = std::move(now);
  draft.cc = cc;
  draft.bcc = bcc;
  return snapshot;
}

Result<void> Bucket::save_draft(const bucket::DraftSnapshot& snapshot) {
  auto write = TRY(begin_write());
  TRY(bucket::write_draft(db_, snapshot));
  return commit(std::move(write));
}

Result<std::optional<bucket::Draft>> Bucket::draft(std::string_view id) {
  return bucket::draft(db_, id);
}

// Latest update first, with the id settling ties so that the order is stable. The times are
// fixed-width UTC text, which sorts chronologically. Attachments are loaded after the visit, with
// one query for each draft.
Result<std::vector<bucket::Draft>> Bucket::drafts() {
  std::vector<bucket::Draft> drafts;
  TRY(db_.visit(std::format("{} ORDER BY updated_at DESC, id", bucket::kDraftColumns), {},
                [&](const sqlite::Row& row) -> Result<bool> {
                  drafts.push_back(TRY(bucket::draft_row(row)));
                  return true;
                }));
  for (auto& draft : drafts) draft.attachments = TRY(bucket::draft_attachments(db_, draft.id));
  return drafts;
}

// An unknown id gives false, not an error, and the write is still committed. The answer is
// returned only after the commit succeeds.
Result<bool> Bucket::delete_draft(std::string_view id) {
  auto write = TRY(begin_write());
  const bool deleted = TRY(bucket::delete_draft(db_, id));
  TRY(commit(std::move(write)));
  return deleted;
}

}  // namespace zarno::server
