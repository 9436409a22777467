#include <format>

#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/commit.hpp"
#include "server/src/bucket/replica_log.hpp"
#include "server/src/bucket/schema.hpp"
#include "server/src/bucket/view_changes.hpp"

namespace zarno::server::bucket {
namespace {

// Files older than this still call three built-in views by their former names.
constexpr int kRenamedViewsVersion = 14;

// Membership tables older than this had another shape and are built again.
constexpr int kMembershipVersion = 13;

// Files of this version and later differ from the current shape only in the tables of the second
// schema and in columns added since.
constexpr int kCurrentViewsVersion = 15;

// Files older than this keep the mirror's records in a table of row ids beside an index of the
// key.
constexpr int kKeyedRecordsVersion = 19;

// Files older than this find the messages' conversations by row id in an index of the messages
// keyed by their text, or not at all.
constexpr int kConversationKeysVersion = 20;

// Gives every stored message its conversation's key, reading the conversations from the thread
// index rather than from the rows, where they lie after the bodies.
Result<void> key_conversations(sqlite::Connection& db) {
  return db.run_script(
      "DROP INDEX IF EXISTS messages_by_id;\n"
      "INSERT OR IGNORE INTO conversation_keys(conversation)\n"
      "  SELECT COALESCE(thread, message_id) FROM messages INDEXED BY messages_by_thread;\n"
      "INSERT INTO message_conversations(id, conversation, date, message_id)\n"
      "  SELECT m.id, k.key, m.date, m.message_id FROM messages m INDEXED BY messages_by_thread\n"
      "  CROSS JOIN conversation_keys k ON k.conversation = COALESCE(m.thread, m.message_id)\n"
      "  ORDER BY m.id;");
}

// Moves the mirror's records into the table of the current schema, kept in the order of the key.
Result<void> key_mirror_records(sqlite::Connection& db) {
  TRY(db.run_script("ALTER TABLE mirror_records RENAME TO mirror_records_by_rowid;"));
  TRY(db.run_script(main_schema()));
  return db.run_script(
      "INSERT INTO mirror_records(collection, key, revision, deleted)\n"
      "  SELECT collection, key, revision, deleted FROM mirror_records_by_rowid;\n"
      "DROP TABLE mirror_records_by_rowid;");
}

Result<void> add_column(sqlite::Connection& db, std::string_view table, std::string_view column,
                        std::string_view definition) {
  if (TRY(db.one<bool>("SELECT EXISTS (SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2)", table,
                       column))) {
    return {};
  }
  return db.run_script(std::format("ALTER TABLE {} ADD COLUMN {} {};", table, column, definition));
}

}  // namespace

Result<void> migrate(sqlite::Connection& db, sqlite::Transaction write, int version) {
  TRY(db.run_script(second_schema()));
  TRY(add_column(db, "push_devices", "platform", "TEXT NOT NULL DEFAULT 'apns'"));
  TRY(add_column(db, "accepted_actions", "fingerprint", "TEXT"));
  if (version < kKeyedRecordsVersion) TRY(key_mirror_records(db));
  if (version < kConversationKeysVersion) TRY(key_conversations(db));
  TRY(db.run_script(std::format("PRAGMA user_version = {};", Bucket::kSchemaVersion)));
  if (version >= kCurrentViewsVersion) return write.commit();

  if (version < kMembershipVersion) {
    TRY(
        db.run_script("DROP TABLE IF EXISTS view_members;\n"
                      "DROP TABLE IF EXISTS view_threads;\n"
                      "DROP TABLE IF EXISTS view_senders;\n"
                      "DROP TABLE IF EXISTS view_counts;\n"
                      "DROP TABLE IF EXISTS recompute_senders;\n"
                      "DELETE FROM membership_state;"));
  }
  if (version == 8) TRY(db.run_script("ALTER TABLE drafts ADD COLUMN body_text TEXT;"));
  if (version <= 9) {
    // The drafts trigger of these files watches fewer columns; it is made again in its current
    // form.
    TRY(
        db.run_script("ALTER TABLE drafts ADD COLUMN cc_addr TEXT;\n"
                      "ALTER TABLE drafts ADD COLUMN bcc_addr TEXT;\n"
                      "DROP TRIGGER IF EXISTS replica_drafts_au;"));
    TRY(install_replica_triggers(db));
  }
  TRY(create_membership(db));
  if (version < kRenamedViewsVersion) TRY(rename_builtin_views(db));
  return commit(db, std::move(write));
}

}  // namespace zarno::server::bucket

namespace zarno::server {

Result<void> Bucket::reset() {
  auto write = TRY(begin_write());
  TRY(db_.run_script(
      "DELETE FROM provider_writes; DELETE FROM messages; DELETE FROM sync_state; "
      "DELETE FROM folders; DELETE FROM seen; DELETE FROM screener; DELETE FROM thread_state; "
      "DELETE FROM route; DELETE FROM note; DELETE FROM thread_name; DELETE FROM thread_merge; "
      "DELETE FROM settings; DELETE FROM accounts; DELETE FROM mirror_records; "
      "DELETE FROM mirror_state; DELETE FROM replica_changes; DELETE FROM conversation_keys; "
      "UPDATE replica_state SET epoch = lower(hex(randomblob(16))), revision = 0 WHERE id = 1;"));
  TRY(bucket::seed_replica(db_));
  return commit(std::move(write));
}

}  // namespace zarno::server
