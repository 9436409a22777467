/*
 * Builds SQL triggers from lists of column names so that inserts, deletes and watched updates in
 * the replicated tables are numbered in a log, and asks that log whether a message changed. Most
 * tables share one trigger text, filled in with their key and watched columns; messages has a
 * fixed text of its own. The triggers and the seeding share one counter, the replica_state row
 * with id 1: a logged step moves it and stamps the new number on the key's single row in
 * replica_changes. Seeding writes keys in the same form as the triggers, so a later change finds
 * the seeded row and updates it.
 */
#include "server/src/bucket/replica_log.hpp"

#include <array>
#include <format>

namespace zarno::server::bucket {
namespace {

using Columns = std::span<const std::string_view>;

// The count has to equal the number of names. Too many names fail to compile, but too few leave
// empty entries at the end, and these would reach the SQL as missing column names.
template <std::size_t N>
using Names = std::array<std::string_view, N>;

constexpr Names<1> kDraftsKey{"id"};
// A watched list repeats the key columns of its table. Without them an update that changes only
// the key would not fire the trigger, and the old key would stay live in the log.
constexpr Names<11> kDraftsWatched{"id",         "from_addr", "to_addr",  "subject",
                                   "body_html",  "body_text", "reply_to", "created_at",
                                   "updated_at", "cc_addr",   "bcc_addr"};
constexpr Names<2> kDraftAttachmentsKey{"draft_id", "id"};
constexpr Names<7> kDraftAttachmentsWatched{"draft_id",     "id",   "position",       "filename",
                                            "content_type", "size", "content_version"};
// The order of key columns is part of the stored key: a pinned message is logged as ["<message
// id>","is:pinned"], and kPinnedProbe spells out the same order. Swapping the two here would make
// that probe miss every tag change.
constexpr Names<2> kTagsKey{"message_id", "tag"};
constexpr Names<3> kTagsWatched{"message_id", "tag", "source"};
constexpr Names<2> kAttachmentsKey{"message_id", "part_id"};
// The content column is not watched, so storing or dropping an attachment's bytes writes no change
// row and does not move the revision through the trigger.
constexpr Names<7> kAttachmentsWatched{"message_id", "part_id",     "filename",  "content_type",
                                       "size",       "disposition", "content_id"};
// Serves as both key and watched list of seen, and as the key of messages when seeding. The
// hand-written messages triggers build json_array over the same single column, and the two must
// stay alike.
constexpr Names<1> kMessageIdKey{"message_id"};
constexpr Names<1> kSenderKey{"sender"};
constexpr Names<2> kScreenerWatched{"sender", "verdict"};
constexpr Names<1> kThreadKey{"thread"};
constexpr Names<5> kThreadStateWatched{"thread", "state", "until", "cancel", "set_at"};
constexpr Names<2> kRouteWatched{"sender", "view"};
constexpr Names<2> kNoteWatched{"thread", "text"};
constexpr Names<2> kThreadNameWatched{"thread", "name"};
constexpr Names<1> kSourceKey{"source"};
constexpr Names<2> kThreadMergeWatched{"source", "target"};
constexpr Names<2> kFoldersKey{"account", "name"};
constexpr Names<3> kFoldersWatched{"account", "name", "role"};
constexpr Names<1> kIdKey{"id"};
constexpr Names<3> kSettingsWatched{"id", "active_workflow", "prefs"};
constexpr Names<2> kRuntimeWatched{"id", "fallback_workflow"};
constexpr Names<1> kNameKey{"name"};
constexpr Names<2> kWorkflowsWatched{"name", "document"};
constexpr Names<6> kRulesWatched{"id", "position", "name", "q", "actions", "enabled"};
// The password is left out: a changed secret is not replicated.
constexpr Names<9> kAccountsWatched{"name",      "provider",  "email",       "host",        "port",
                                    "smtp_host", "smtp_port", "session_url", "display_name"};
// Identity keys hold the integer id as text.
constexpr Names<1> kIdentitiesKey{"id || ''"};
constexpr Names<6> kIdentitiesWatched{"id", "account", "name", "email", "is_default", "signature"};

// The order decides which revisions seeding hands out, since each table continues where the one
// before it stopped. The declared size has to match the entries, because a surplus slot would be
// an entry without a table name.
constexpr std::array<ReplicaTable, 18> kReplicaTables{{
    {"drafts", "drafts", kDraftsKey, kDraftsWatched},
    {"draft_attachments", "draft_attachments", kDraftAttachmentsKey, kDraftAttachmentsWatched},
    {"tags", "tags", kTagsKey, kTagsWatched},
    {"attachments", "attachments", kAttachmentsKey, kAttachmentsWatched},
    {"seen", "seen", kMessageIdKey, kMessageIdKey},
    {"screener", "screener", kSenderKey, kScreenerWatched},
    {"thread_state", "thread_state", kThreadKey, kThreadStateWatched},
    {"route", "route", kSenderKey, kRouteWatched},
    {"note", "note", kThreadKey, kNoteWatched},
    {"thread_name", "thread_name", kThreadKey, kThreadNameWatched},
    {"thread_merge", "thread_merge", kSourceKey, kThreadMergeWatched},
    {"folders", "folders", kFoldersKey, kFoldersWatched},
    {"settings", "settings", kIdKey, kSettingsWatched},
    {"runtime", "runtime", kIdKey, kRuntimeWatched},
    {"workflows", "workflows", kNameKey, kWorkflowsWatched},
    {"rules", "rules", kIdKey, kRulesWatched},
    {"accounts", "accounts", kNameKey, kAccountsWatched},
    {"identities", "identities", kIdentitiesKey, kIdentitiesWatched},
}};

// The triggers of one replicated table: {0} table, {1} collection, {2} new key, {3} old key,
// {4} the update condition.
constexpr std::string_view kTableTriggers =
    R"(CREATE TRIGGER IF NOT EXISTS replica_{0}_ai AFTER INSERT ON {0} BEGIN
                   UPDATE replica_state SET revision = revision + 1 WHERE id = 1;
                   INSERT INTO replica_changes(collection, key, revision, deleted)
                   VALUES ('{1}', {2}, (SELECT revision FROM replica_state WHERE id = 1), 0)
                   ON CONFLICT(collection, key) DO UPDATE SET revision=excluded.revision, deleted=0;
                 END;
                 CREATE TRIGGER IF NOT EXISTS replica_{0}_ad AFTER DELETE ON {0} BEGIN
                   UPDATE replica_state SET revision = revision + 1 WHERE id = 1;
                   INSERT INTO replica_changes(collection, key, revision, deleted)
                   VALUES ('{1}', {3}, (SELECT revision FROM replica_state WHERE id = 1), 1)
                   ON CONFLICT(collection, key) DO UPDATE SET revision=excluded.revision, deleted=1;
                 END;
                 CREATE TRIGGER IF NOT EXISTS replica_{0}_au AFTER UPDATE ON {0}
                 WHEN {4} BEGIN
                   UPDATE replica_state SET revision = revision + 1
                    WHERE id = 1 AND {3} IS NOT {2};
                   INSERT INTO replica_changes(collection, key, revision, deleted)
                   SELECT '{1}', {3}, revision, 1 FROM replica_state
                    WHERE id = 1 AND {3} IS NOT {2}
                   ON CONFLICT(collection, key) DO UPDATE SET revision=excluded.revision, deleted=1;
                   UPDATE replica_state SET revision = revision + 1 WHERE id = 1;
                   INSERT INTO replica_changes(collection, key, revision, deleted)
                   VALUES ('{1}', {2}, (SELECT revision FROM replica_state WHERE id = 1), 0)
                   ON CONFLICT(collection, key) DO UPDATE SET revision=excluded.revision, deleted=0;
                 END;)";

// The messages triggers: the update trigger ignores the thread and the body's availability.
constexpr std::string_view kMessagesTriggers = R"(
    CREATE TRIGGER IF NOT EXISTS replica_messages_ai AFTER INSERT ON messages BEGIN
        UPDATE replica_state SET revision = revision + 1 WHERE id = 1;
        INSERT INTO replica_changes(collection, key, revision, deleted)
        VALUES ('messages', json_array(NEW.message_id), (SELECT revision FROM replica_state WHERE id = 1), 0)
        ON CONFLICT(collection, key) DO UPDATE SET revision=excluded.revision, deleted=0;
    END;
    CREATE TRIGGER IF NOT EXISTS replica_messages_ad AFTER DELETE ON messages BEGIN
        UPDATE replica_state SET revision = revision + 1 WHERE id = 1;
        INSERT INTO replica_changes(collection, key, revision, deleted)
        VALUES ('messages', json_array(OLD.message_id), (SELECT revision FROM replica_state WHERE id = 1), 1)
        ON CONFLICT(collection, key) DO UPDATE SET revision=excluded.revision, deleted=1;
    END;
    CREATE TRIGGER IF NOT EXISTS replica_messages_au AFTER UPDATE ON messages
    WHEN OLD.message_id IS NOT NEW.message_id OR OLD.account IS NOT NEW.account
      OR OLD.from_addr IS NOT NEW.from_addr OR OLD.from_name IS NOT NEW.from_name
      OR OLD.subject IS NOT NEW.subject OR OLD.date IS NOT NEW.date
      OR OLD.body_text IS NOT NEW.body_text OR OLD.snippet IS NOT NEW.snippet
      OR OLD.body_html IS NOT NEW.body_html
      OR OLD.blocked_images IS NOT NEW.blocked_images OR OLD.raw_size IS NOT NEW.raw_size
      OR OLD.to_addrs IS NOT NEW.to_addrs OR OLD.cc_addrs IS NOT NEW.cc_addrs
      OR OLD.delivered_to_addrs IS NOT NEW.delivered_to_addrs
      OR OLD.ingested_at IS NOT NEW.ingested_at OR OLD.body_version IS NOT NEW.body_version BEGIN
        UPDATE replica_state SET revision = revision + 1
         WHERE id = 1 AND OLD.message_id IS NOT NEW.message_id;
        INSERT INTO replica_changes(collection, key, revision, deleted)
        SELECT 'messages', json_array(OLD.message_id), revision, 1 FROM replica_state
         WHERE id = 1 AND OLD.message_id IS NOT NEW.message_id
        ON CONFLICT(collection, key) DO UPDATE SET revision=excluded.revision, deleted=1;
        UPDATE replica_state SET revision = revision + 1 WHERE id = 1;
        INSERT INTO replica_changes(collection, key, revision, deleted)
        VALUES ('messages', json_array(NEW.message_id), (SELECT revision FROM replica_state WHERE id = 1), 0)
        ON CONFLICT(collection, key) DO UPDATE SET revision=excluded.revision, deleted=0;
    END;
)";

// Seeds one table: {0} collection, {1} key over "row.", {2} table.
constexpr std::string_view kSeedTable =
    R"(INSERT INTO replica_changes(collection, key, revision, deleted)
                 SELECT '{0}', {1}, replica_state.revision
                        + row_number() OVER (ORDER BY row.rowid), 0
                   FROM {2} AS row CROSS JOIN replica_state;
                 UPDATE replica_state SET revision = revision + changes() WHERE id = 1;)";

// Builds the WHEN clause of the update trigger; for sender and view it gives "OLD.sender IS NOT
// NEW.sender OR OLD.view IS NOT NEW.view". IS NOT compares NULL as a value: going from NULL to a
// text counts as a change, NULL to NULL does not, whereas != would yield NULL and miss the first
// case. The list must not be empty, as a WHEN without a condition is not valid SQL.
std::string update_condition(Columns watched) {
  std::string condition;
  for (auto column : watched) {
    if (!condition.empty()) condition += " OR ";
    condition += std::format("OLD.{0} IS NOT NEW.{0}", column);
  }
  return condition;
}

// Numbers the rows from the current revision and then moves the counter by changes(), the row
// count of the insert just before it, so no statement may come between the two. With the revision
// at 10 and three rows, the rows get 11, 12 and 13 and the counter ends at 13. An empty table
// inserts nothing and leaves the counter where it was.
Result<void> seed_table(sqlite::Connection& db, std::string_view table, std::string_view collection,
                        Columns key) {
  return db.run_script(std::format(kSeedTable, collection, replica_key("row.", key), table));
}

}  // namespace

// The span refers to constant data that lives as long as the program, so a caller may keep it.
std::span<const ReplicaTable> replica_tables() { return kReplicaTables; }

// The prefix is simply put in front of each entry, so an entry may be an expression if it starts
// with a column name. For identities, "id || ''" with "NEW." becomes json_array(NEW.id || ''), and
// row 7 gets the key ["7"] instead of [7]. Changing the form of a key would orphan the rows
// already logged under the old one.
std::string replica_key(std::string_view prefix, Columns columns) {
  std::string key = "json_array(";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) key += ", ";
    key += prefix;
    key += columns[i];
  }
  key += ")";
  return key;
}

// One row in mirror_state is enough to skip all triggers, those of messages included. Because the
// triggers are created with IF NOT EXISTS, an edit to a watched list or to the trigger text does
// not reach a database that already has them.
Result<void> install_replica_triggers(sqlite::Connection& db) {
  if (TRY(db.one<bool>("SELECT EXISTS(SELECT 1 FROM mirror_state)"))) return {};
  for (const auto& table : kReplicaTables) {
    // The arguments follow the placeholders {0} to {4}. The new key must come before the old one:
    // an insert trigger has no OLD row and a delete trigger has no NEW row. An update that changes
    // the key takes two revisions: from 7, the old key is marked deleted at 8 and the new key is
    // live at 9. An update that keeps the key takes only 8.
    TRY(db.run_script(std::format(
        kTableTriggers, table.table, table.collection, replica_key("NEW.", table.key_columns),
        replica_key("OLD.", table.key_columns), update_condition(table.watched_columns))));
  }
  // Passed on without formatting. The trigger name replica_messages_au in this text is also looked
  // up by Bucket::retain_bodies to tell whether the log is on, so renaming it means changing both
  // places.
  return db.run_script(kMessagesTriggers);
}

// Each table starts from the revision that the one before it left: from 0, two messages take 1 and
// 2, and a single draft then takes 3. The first failure ends the run, and the tables done by then
// are undone only if the caller rolls its transaction back.
Result<void> seed_replica(sqlite::Connection& db) {
  TRY(seed_table(db, "messages", "messages", kMessageIdKey));
  for (const auto& table : kReplicaTables) {
    TRY(seed_table(db, table.table, table.collection, table.key_columns));
  }
  return {};
}

// Only revisions above since count: a change logged at 12 is found with since 11 but not with
// since 12. Rows marked deleted count too, so removing a pin is a local change just as setting one
// is.
Result<bool> changed_since(sqlite::Connection& db, const ChangeProbe& probe,
                           std::string_view message_id, std::int64_t since) {
  // The key is an SQL expression and cannot be bound as a value, so it is pasted into the text,
  // where its ?2 picks up the message id bound below. It should therefore come from constants such
  // as the two probes in the header.
  auto logged = std::format(
      "SELECT EXISTS (SELECT 1 FROM replica_changes\n"
      "                                     WHERE collection = ?1 AND key = {} AND revision > ?3)",
      probe.key);
  if (TRY(db.one<bool>(logged, probe.collection, message_id, since))) return true;
  // Reached only when the log has nothing newer. The numbering differs from the first query: here
  // ?1 is the message id and ?2 the JSON list of kinds. For an id that messages does not hold, the
  // account comes to NULL, the comparison matches nothing and the answer is false.
  return db.one<bool>(
      "SELECT EXISTS (\n    SELECT 1 FROM provider_writes\n"
      "     WHERE account = (SELECT account FROM messages WHERE message_id = ?1)\n"
      "       AND message_id = ?1 AND kind IN (SELECT value FROM json_each(?2)))",
      message_id, probe.write_kinds);
}

}  // namespace zarno::server::bucket
