/*
 * Adds up how many bytes the bucket's data takes in three classes, and stores, reads and drops
 * message bodies and attachment contents while the rows that describe them stay. Measuring walks a
 * fixed list of tables and columns with one sum per entry. The changes run between begin_write and
 * commit, and the two clearing methods then compact and measure again, so that the usage they
 * return describes the reduced data. Filling and clearing bodies and clearing attachments also see
 * to it that the replica revision moves.
 */
#include <array>
#include <format>

#include "server/src/bucket/bucket.hpp"

namespace zarno::server {
namespace {

// Selects the total in StorageUsage that an entry is added to.
enum class Class { metadata, bodies, attachments };

// One sum to take. A table may appear in several entries with different columns, as messages and
// attachments do, to split its bytes between classes.
struct Measured {
  std::string_view table;
  std::span<const std::string_view> columns;
  Class counted_as;
};

template <std::size_t N>
using Names = std::array<std::string_view, N>;

// The two body columns are absent because kBodies counts them; a column listed in both would be
// counted twice.
constexpr Names<15> kMessageMetadata{"message_id",  "account",  "from_addr",   "from_name",
                                     "subject",     "date",     "snippet",     "body_available",
                                     "raw_size",    "to_addrs", "cc_addrs",    "delivered_to_addrs",
                                     "ingested_at", "thread",   "body_version"};
// The bodies of drafts count as metadata, so clearing the retained bodies does not lower their
// share.
constexpr Names<11> kDrafts{"id",         "from_addr", "to_addr",  "subject",
                            "body_html",  "body_text", "reply_to", "created_at",
                            "updated_at", "cc_addr",   "bcc_addr"};
constexpr Names<7> kDraftAttachments{"draft_id",     "id",   "position",       "filename",
                                     "content_type", "size", "content_version"};
constexpr Names<3> kTags{"message_id", "tag", "source"};
constexpr Names<7> kAttachmentMetadata{"message_id", "part_id",     "filename",  "content_type",
                                       "size",       "disposition", "content_id"};
constexpr Names<1> kSeen{"message_id"};
constexpr Names<2> kScreener{"sender", "verdict"};
constexpr Names<5> kThreadState{"thread", "state", "until", "cancel", "set_at"};
constexpr Names<2> kRoute{"sender", "view"};
constexpr Names<2> kNote{"thread", "text"};
constexpr Names<2> kThreadName{"thread", "name"};
constexpr Names<2> kThreadMerge{"source", "target"};
constexpr Names<3> kFolders{"account", "name", "role"};
constexpr Names<3> kSettings{"id", "active_workflow", "prefs"};
constexpr Names<2> kRuntime{"id", "fallback_workflow"};
constexpr Names<2> kWorkflows{"name", "document"};
constexpr Names<6> kRules{"id", "position", "name", "q", "actions", "enabled"};
constexpr Names<9> kAccounts{"name",      "provider",  "email",       "host",        "port",
                             "smtp_host", "smtp_port", "session_url", "display_name"};
constexpr Names<6> kIdentities{"id", "account", "name", "email", "is_default", "signature"};
constexpr Names<2> kBodies{"body_text", "body_html"};
constexpr Names<1> kContent{"content"};

// Totals are plain sums, so the order is free. A new column is counted only once it is added to
// one of these lists.
constexpr std::array<Measured, 21> kMeasured{{
    {"messages", kMessageMetadata, Class::metadata},
    {"drafts", kDrafts, Class::metadata},
    {"draft_attachments", kDraftAttachments, Class::metadata},
    {"tags", kTags, Class::metadata},
    {"attachments", kAttachmentMetadata, Class::metadata},
    {"seen", kSeen, Class::metadata},
    {"screener", kScreener, Class::metadata},
    {"thread_state", kThreadState, Class::metadata},
    {"route", kRoute, Class::metadata},
    {"note", kNote, Class::metadata},
    {"thread_name", kThreadName, Class::metadata},
    {"thread_merge", kThreadMerge, Class::metadata},
    {"folders", kFolders, Class::metadata},
    {"settings", kSettings, Class::metadata},
    {"runtime", kRuntime, Class::metadata},
    {"workflows", kWorkflows, Class::metadata},
    {"rules", kRules, Class::metadata},
    {"accounts", kAccounts, Class::metadata},
    {"identities", kIdentities, Class::metadata},
    {"messages", kBodies, Class::bodies},
    {"attachments", kContent, Class::attachments},
}};

// Ends inside its WHERE clause so that a further condition can be appended, as retain_bodies does
// with " AND NOT EXISTS".
constexpr std::string_view kBumpRevision =
    "UPDATE replica_state SET revision = revision + 1 WHERE id = 1";

}  // namespace

// The cast to BLOB makes length count bytes instead of characters: "é" in UTF-8 counts 2, and the
// integer 1234 counts 4, the length of its text. The inner COALESCE turns a NULL column into 0, as
// otherwise one NULL would void the sum of its whole row; the outer one gives 0 for a table
// without rows. Table and column names go into the SQL as they are, so they must be plain
// identifiers, and at least one column is needed.
Result<std::int64_t> Bucket::logical_bytes(std::string_view table,
                                           std::span<const std::string_view> columns) {
  std::string sum;
  for (auto column : columns) {
    if (!sum.empty()) sum += " + ";
    sum += std::format("COALESCE(length(CAST({} AS BLOB)), 0)", column);
  }
  return db_.one<std::int64_t>(std::format("SELECT COALESCE(SUM({}), 0) FROM {}", sum, table));
}

Result<StorageUsage> Bucket::storage_usage() {
  StorageUsage usage;
  for (const auto& measured : kMeasured) {
    auto bytes = TRY(logical_bytes(measured.table, measured.columns));
    switch (measured.counted_as) {
      case Class::metadata: usage.metadata_bytes += bytes; break;
      case Class::bodies: usage.body_bytes += bytes; break;
      case Class::attachments: usage.attachment_bytes += bytes; break;
    }
  }
  return usage;
}

// Fills only messages whose body is not available yet. A body that is already there stays, a
// second entry for the same message changes nothing, and an unknown id is passed over without an
// error. A failing update returns before the commit.
Result<void> Bucket::retain_bodies(std::span<const RetainedBody> bodies) {
  auto write = TRY(begin_write());
  bool filled = false;
  for (const auto& body : bodies) {
    // The |= runs the update for every body; a short-circuiting || with filled on its left would
    // stop updating after the first hit.
    filled |=
        TRY(db_.run("UPDATE messages SET body_text = ?2, body_html = ?3, "
                    "blocked_images = ?4, body_available = 1 "
                    "WHERE message_id = ?1 AND body_available = 0",
                    body.message_id, body.body_text, body.body_html, body.blocked_images)) > 0;
  }
  // With the change log on, its trigger has moved the revision for every filled body already.
  if (filled) {
    // Without the trigger, a batch that fills five bodies moves the revision by one in total, and
    // a batch that fills none leaves it alone.
    TRY(db_.run(std::string(kBumpRevision) +
                " AND NOT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'trigger' "
                "AND name = 'replica_messages_au')"));
  }
  return commit(std::move(write));
}

Result<StorageUsage> Bucket::clear_retained_bodies() {
  auto write = TRY(begin_write());
  // The WHERE clause passes over messages that hold nothing. The test of body_available catches
  // those marked available although all three columns are NULL.
  TRY(
      db_.run("UPDATE messages SET body_text = NULL, body_html = NULL, blocked_images = NULL, "
              "body_available = 0 WHERE body_text IS NOT NULL OR body_html IS NOT NULL "
              "OR blocked_images IS NOT NULL OR body_available != 0"));
  // Runs even when no message held a body, and with the change log on it adds to the steps that
  // the trigger has made for the cleared ones.
  TRY(db_.run(kBumpRevision));
  TRY(commit(std::move(write)));
  compact();
  return storage_usage();
}

// Empties only the content column, so names, types and sizes stay listed. The attachments trigger
// does not watch that column, which leaves the explicit bump as the one thing here that moves the
// revision.
Result<StorageUsage> Bucket::clear_retained_attachments() {
  auto write = TRY(begin_write());
  TRY(db_.run("UPDATE attachments SET content = NULL WHERE content IS NOT NULL"));
  TRY(db_.run(kBumpRevision));
  TRY(commit(std::move(write)));
  compact();
  return storage_usage();
}

// Replaces content that is already there. The attachment's row must exist: for an unknown pair of
// ids the update matches nothing and the call still succeeds. The revision is not moved.
Result<void> Bucket::retain_attachment(std::string_view message_id, std::string_view part_id,
                                       std::span<const std::byte> content) {
  auto write = TRY(begin_write());
  TRY(db_.run("UPDATE attachments SET content = ?3 WHERE message_id = ?1 AND part_id = ?2",
              message_id, part_id, content));
  return commit(std::move(write));
}

Result<std::optional<sqlite::Blob>> Bucket::retained_attachment(std::string_view message_id,
                                                                std::string_view part_id) {
  // The outer optional tells whether the row exists, the inner one whether its content is NULL.
  // Both cases reach the caller as nullopt, so an unknown attachment and one that is not retained
  // look the same.
  auto content = TRY(db_.optional<std::optional<sqlite::Blob>>(
      "SELECT content FROM attachments WHERE message_id = ?1 AND part_id = ?2", message_id,
      part_id));
  if (!content) return std::nullopt;
  return *std::move(content);
}

}  // namespace zarno::server
