#include "server/src/bucket/mirror/page.hpp"

#include <algorithm>
#include <array>
#include <format>
#include <ranges>
#include <set>
#include <utility>

#include <boost/json/array.hpp>

#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/larger_cache.hpp"
#include "server/src/bucket/mirror/state.hpp"
#include "server/src/bucket/storage.hpp"
#include "server/src/bucket/threads.hpp"

namespace zarno::server {
namespace mirror = bucket::mirror;
using bucket::replica::Collection;

namespace bucket::mirror {
namespace {

using Columns = std::span<const std::string_view>;

constexpr std::string_view kId[]{"id"};
constexpr std::string_view kMessageId[]{"message_id"};
constexpr std::string_view kSender[]{"sender"};
constexpr std::string_view kThread[]{"thread"};
constexpr std::string_view kName[]{"name"};

constexpr std::string_view kDraftKey[]{"draft_id", "id"};
constexpr std::string_view kTagKey[]{"message_id", "tag"};
constexpr std::string_view kPartKey[]{"message_id", "part_id"};
constexpr std::string_view kFolderKey[]{"account", "name"};

constexpr std::string_view kDrafts[]{"id",         "from_addr", "to_addr",  "subject",
                                     "body_html",  "body_text", "reply_to", "created_at",
                                     "updated_at", "cc_addr",   "bcc_addr"};
constexpr std::string_view kDraftAttachments[]{"draft_id",     "id",   "position",       "filename",
                                               "content_type", "size", "content_version"};
constexpr std::string_view kTags[]{"message_id", "tag", "source"};
constexpr std::string_view kAttachments[]{"message_id", "part_id",     "filename",  "content_type",
                                          "size",       "disposition", "content_id"};
constexpr std::string_view kScreener[]{"sender", "verdict"};
constexpr std::string_view kThreadState[]{"thread", "state", "until", "cancel", "set_at"};
constexpr std::string_view kRoute[]{"sender", "view"};
constexpr std::string_view kNote[]{"thread", "text"};
constexpr std::string_view kThreadName[]{"thread", "name"};
constexpr std::string_view kThreadMerge[]{"source", "target"};
constexpr std::string_view kSource[]{"source"};
constexpr std::string_view kFolders[]{"account", "name", "role"};
constexpr std::string_view kSettings[]{"id", "active_workflow", "prefs"};
constexpr std::string_view kRuntime[]{"id", "fallback_workflow"};
constexpr std::string_view kWorkflows[]{"name", "document"};
constexpr std::string_view kRules[]{"id", "position", "name", "q", "actions", "enabled"};
constexpr std::string_view kAccounts[]{"name",      "provider",    "email",
                                       "host",      "port",        "smtp_host",
                                       "smtp_port", "session_url", "display_name"};
constexpr std::string_view kIdentities[]{"id",    "account",    "name",
                                         "email", "is_default", "signature"};

constexpr MirrorTable kTables[]{
    {"drafts", "drafts", kId, kDrafts},
    {"draft_attachments", "draft_attachments", kDraftKey, kDraftAttachments},
    {"tags", "tags", kTagKey, kTags},
    {"attachments", "attachments", kPartKey, kAttachments},
    {"seen", "seen", kMessageId, kMessageId},
    {"screener", "screener", kSender, kScreener},
    {"thread_state", "thread_state", kThread, kThreadState},
    {"route", "route", kSender, kRoute},
    {"note", "note", kThread, kNote},
    {"thread_name", "thread_name", kThread, kThreadName},
    {"thread_merge", "thread_merge", kSource, kThreadMerge},
    {"folders", "folders", kFolderKey, kFolders},
    {"settings", "settings", kId, kSettings},
    {"runtime", "runtime", kId, kRuntime},
    {"workflows", "workflows", kName, kWorkflows},
    {"rules", "rules", kId, kRules},
    {"accounts", "accounts", kName, kAccounts},
    {"identities", "identities", kId, kIdentities},
};

// The page cache, in KiB, while a page is written. A snapshot page of tags that the pages of
// messages already brought still searches `messages`, `mirror_records` and `tags` once for each
// of its rows, all over a large copy. The mapping serves the pages of the file, but those still
// in the log and those being written go through the cache, and with SQLite's default of 2 MB they
// do not stay from one search to the next.
constexpr std::int64_t kPageCacheKiB = 65536;

constexpr std::string_view kFresh = R"(WITH incoming AS (
           SELECT json_extract(page.value, '$.key') AS key,
                  CAST(json_extract(page.value, '$.revision') AS INTEGER) AS revision,
                  json_extract(page.value, '$.deleted') AS deleted,
                  json_extract(page.value, '$.value') AS value
             FROM json_each(?1) page
            WHERE json_extract(page.value, '$.collection') = '{0}'
         ), fresh AS (
           SELECT incoming.* FROM incoming
           LEFT JOIN mirror_records stored
             ON stored.collection = '{0}' AND stored.key = incoming.key
            WHERE stored.revision IS NULL OR stored.revision < incoming.revision
         ) )";

// A message whose body version moves loses its body, so that the new body is fetched.
constexpr std::string_view kUpsertMessages = R"(INSERT INTO messages
               (message_id, account, from_addr, from_name, subject, date, to_addrs, cc_addrs,
                delivered_to_addrs, raw_size, ingested_at, blocked_images, snippet, body_version,
                body_available)
             SELECT json_extract(key, '$[0]'),
                    json_extract(value, '$.account'), json_extract(value, '$.from_addr'),
                    json_extract(value, '$.from_name'), json_extract(value, '$.subject'),
                    json_extract(value, '$.date'),
                    (SELECT group_concat(value, char(10)) FROM json_each(json_extract(fresh.value, '$.to_addrs'))),
                    (SELECT group_concat(value, char(10)) FROM json_each(json_extract(fresh.value, '$.cc_addrs'))),
                    (SELECT group_concat(value, char(10)) FROM json_each(json_extract(fresh.value, '$.delivered_to_addrs'))),
                    json_extract(value, '$.raw_size'), json_extract(value, '$.ingested_at'),
                    json_extract(value, '$.blocked_images'), json_extract(value, '$.snippet'),
                    CAST(json_extract(value, '$.body_version') AS INTEGER), 0
               FROM fresh WHERE NOT deleted
             ON CONFLICT(message_id) DO UPDATE SET
               account=excluded.account, from_addr=excluded.from_addr,
               from_name=excluded.from_name, subject=excluded.subject, date=excluded.date,
               to_addrs=excluded.to_addrs, cc_addrs=excluded.cc_addrs,
               delivered_to_addrs=excluded.delivered_to_addrs, raw_size=excluded.raw_size,
               ingested_at=excluded.ingested_at, blocked_images=excluded.blocked_images,
               snippet=excluded.snippet,
               body_text=CASE WHEN messages.body_version = excluded.body_version
                              THEN messages.body_text END,
               body_html=CASE WHEN messages.body_version = excluded.body_version
                              THEN messages.body_html END,
               body_available=CASE WHEN messages.body_version = excluded.body_version
                                   THEN messages.body_available ELSE 0 END,
               body_version=excluded.body_version)";

constexpr std::string_view kUpsertDrafts = R"(INSERT INTO drafts
               (id, from_addr, to_addr, subject, body_html, body_text, reply_to, created_at, updated_at,
                cc_addr, bcc_addr)
             SELECT json_extract(key, '$[0]'), json_extract(value, '$.from'),
                    json_extract(value, '$.to'), json_extract(value, '$.subject'),
                    json_extract(value, '$.body_html'), json_extract(value, '$.body_text'),
                    json_extract(value, '$.reply_to'), json_extract(value, '$.created_at'),
                    json_extract(value, '$.updated_at'), json_extract(value, '$.cc'),
                    json_extract(value, '$.bcc')
               FROM fresh WHERE NOT deleted
             ON CONFLICT(id) DO UPDATE SET from_addr=excluded.from_addr, to_addr=excluded.to_addr,
               subject=excluded.subject, body_html=excluded.body_html, body_text=excluded.body_text,
               reply_to=excluded.reply_to, created_at=excluded.created_at,
               updated_at=excluded.updated_at, cc_addr=excluded.cc_addr, bcc_addr=excluded.bcc_addr)";

constexpr std::string_view kUpsertDraftAttachments = R"(INSERT INTO draft_attachments
               (draft_id, id, position, filename, content_type, size, content_version)
             SELECT json_extract(key, '$[0]'), json_extract(key, '$[1]'),
                    json_extract(value, '$.position'), json_extract(value, '$.filename'),
                    json_extract(value, '$.content_type'), json_extract(value, '$.size'),
                    json_extract(value, '$.content_version')
               FROM fresh WHERE NOT deleted
             ON CONFLICT(draft_id, id) DO UPDATE SET
               position=excluded.position, filename=excluded.filename,
               content_type=excluded.content_type, size=excluded.size,
               content=CASE WHEN draft_attachments.content_version = excluded.content_version
                            THEN draft_attachments.content ELSE NULL END,
               content_version=excluded.content_version)";

// A snapshot row whose parent is neither stored nor on the page: mail that reached the host
// after its collection's snapshot had passed. It is left out, unrecorded, for the change log
// to bring together with its parent. A message without an account cannot be stored; it is left
// out the same way, and so are its tags and attachments, rather than failing every pass.
// ?1 holds only what the check needs of the page's live rows of the collections that have or
// are parents, each as [position, collection, first key element, value's account], so that the
// page's values are never read here; the positions of the rows left out come back.
constexpr std::string_view kLeftOut = R"(WITH rows AS (
           SELECT json_extract(fact.value, '$[0]') AS position,
                  json_extract(fact.value, '$[1]') AS collection,
                  json_extract(fact.value, '$[2]') AS first,
                  json_extract(fact.value, '$[3]') AS account
             FROM json_each(?1) fact
         ), parents AS (
           SELECT collection, first AS name FROM rows
            WHERE collection IN ('messages', 'drafts', 'accounts')
              AND (collection != 'messages' OR account IS NOT NULL)
         )
         SELECT position FROM rows
          WHERE ((collection = 'messages' AND account IS NULL)
             OR (collection IN ('tags', 'attachments')
                 AND first NOT IN (SELECT name FROM parents WHERE collection = 'messages')
                 AND NOT EXISTS (SELECT 1 FROM messages WHERE message_id = first))
             OR (collection = 'draft_attachments'
                 AND first NOT IN (SELECT name FROM parents WHERE collection = 'drafts')
                 AND NOT EXISTS (SELECT 1 FROM drafts WHERE id = first))
             OR (collection = 'identities'
                 AND account NOT IN (SELECT name FROM parents WHERE collection = 'accounts')
                 AND NOT EXISTS (SELECT 1 FROM accounts WHERE name = account))) IS NOT FALSE
          ORDER BY position)";

constexpr std::string_view kDefaultIdentities = R"(UPDATE identities SET is_default = 0
                      WHERE is_default = 1
                        AND account IN (SELECT json_extract(value, '$.account') FROM fresh
                                         WHERE NOT deleted AND json_extract(value, '$.is_default'))
                        AND id NOT IN (SELECT CAST(json_extract(key, '$[0]') AS INTEGER) FROM fresh
                                        WHERE NOT deleted AND json_extract(value, '$.is_default')))";

constexpr std::string_view kRecords =
    R"(INSERT INTO mirror_records(collection, key, revision, deleted)
             SELECT json_extract(value, '$.collection'), json_extract(value, '$.key'),
                    CAST(json_extract(value, '$.revision') AS INTEGER),
                    json_extract(value, '$.deleted')
               FROM json_each(?1) WHERE true
             ON CONFLICT(collection, key) DO UPDATE SET
               revision=excluded.revision, deleted=excluded.deleted
             WHERE mirror_records.revision < excluded.revision)";

constexpr std::string_view kChangePosition =
    "UPDATE mirror_state SET change_cursor = MAX(change_cursor, ?1), caught_up = 0\n"
    "                      WHERE id = 1 AND epoch = ?2";

constexpr std::string_view kSnapshotPosition =
    "UPDATE mirror_state\n"
    "                        SET snapshot_collection = ?1, snapshot_cursor = ?2, caught_up = 0\n"
    "                      WHERE id = 1 AND epoch = ?3";

std::string joined(Columns columns) {
  std::string text;
  for (auto column : columns) {
    if (!text.empty()) text += ", ";
    text += column;
  }
  return text;
}

std::string key_elements(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ", ";
    text += std::format("json_extract(key, '$[{}]')", i);
  }
  return text;
}

std::string generated_upsert(Collection collection, const MirrorTable& entry) {
  std::string values;
  std::string updates;
  for (auto column : entry.value_columns) {
    if (!values.empty()) values += ", ";
    auto key = std::ranges::find(entry.key_columns, column);
    if (key != entry.key_columns.end()) {
      values += std::format("json_extract(key, '$[{}]')", key - entry.key_columns.begin());
      continue;
    }
    if (collection == Collection::workflows && column == "document") {
      values += "value";
    } else {
      values += std::format("json_extract(value, '$.{}')", column);
    }
    if (!updates.empty()) updates += ", ";
    updates += std::format("{0}=excluded.{0}", column);
  }
  return std::format(
      "{}INSERT INTO {} ({}) SELECT {} FROM fresh WHERE NOT deleted\n"
      "         ON CONFLICT({}) DO {}",
      fresh(collection), entry.table, joined(entry.value_columns), values,
      joined(entry.key_columns),
      updates.empty() ? std::string("NOTHING") : "UPDATE SET " + updates);
}

// What a page holds of each collection: live rows, deleted rows.
struct Presence {
  std::array<bool, Collection::kCount> live{};
  std::array<bool, Collection::kCount> deleted{};
};

// The texts of a set as a JSON array, in ascending order.
std::string json_texts(const std::set<std::string>& texts) {
  json::Array array;
  for (const auto& text : texts) array.emplace_back(json::String(text));
  return json::write(json::Value(std::move(array)));
}

}  // namespace

Result<const MirrorTable*> table(Collection collection) {
  auto found = std::ranges::find(kTables, collection.name(), &MirrorTable::collection);
  if (found == std::end(kTables)) {
    return fail(std::format("missing replica table {}", collection.name()));
  }
  return &*found;
}

std::string fresh(Collection collection) { return std::format(kFresh, collection.name()); }

Result<std::string> upsert_sql(Collection collection) {
  switch (collection) {
    case Collection::messages: return fresh(collection) + std::string(kUpsertMessages);
    case Collection::drafts: return fresh(collection) + std::string(kUpsertDrafts);
    case Collection::draft_attachments:
      return fresh(collection) + std::string(kUpsertDraftAttachments);
    default: return generated_upsert(collection, *TRY(table(collection)));
  }
}

Result<std::string> delete_sql(Collection collection) {
  std::string_view name = "messages";
  Columns keys = kMessageId;
  if (collection != Collection::messages) {
    auto entry = TRY(table(collection));
    name = entry->table;
    keys = entry->key_columns;
  }
  return std::format("{}DELETE FROM {} WHERE ({}) IN (SELECT {} FROM fresh WHERE deleted)",
                     fresh(collection), name, joined(keys), key_elements(keys.size()));
}

namespace {

// The collections whose live rows have a parent or are one, for the check of a snapshot page.
constexpr Collection kRelated[]{Collection::messages,          Collection::tags,
                                Collection::attachments,       Collection::drafts,
                                Collection::draft_attachments, Collection::accounts,
                                Collection::identities};

// What the checks of a page's rows learn: the collections with live and with deleted rows, the
// messages and conversations whose threads the page can move, each row's collection, and the
// facts by which a snapshot page's rows are matched with their parents (see kLeftOut).
struct Outline {
  Presence present;
  std::set<std::string> thread_messages;
  std::set<std::string> merged_threads;
  std::vector<Collection> collections;
  json::Array parent_facts;
};

// The account that a row's value names, null when it names none.
json::Value value_account(const json::Value& value) {
  const auto* object = value.if_object();
  if (!object) return nullptr;
  const auto* account = object->if_contains("account");
  return account ? *account : json::Value(nullptr);
}

// Checks every row before the bucket is touched; the first bad row fails the page.
Result<Outline> outline(std::span<const replica::ReplicaChange> rows) {
  Outline outline;
  outline.collections.reserve(rows.size());
  for (const auto& [position, row] : std::views::enumerate(rows)) {
    auto collection = Collection::named(row.collection);
    if (!collection) return fail(collection.error().message);
    auto key = collection->key(row.key);
    if (!key) return fail(key.error().message);
    TRY(remote_revision(row.revision));
    if (row.deleted == row.value.has_value()) {
      return fail("replica row deletion and value disagree");
    }
    (row.deleted ? outline.present.deleted : outline.present.live)[*collection] = true;
    outline.collections.push_back(*collection);
    const auto& first = (*key)[0];
    if (*collection == Collection::messages ||
        (*collection == Collection::tags && (*key)[1].get_string().starts_with("thread:"))) {
      outline.thread_messages.emplace(first.get_string());
    }
    if (*collection == Collection::thread_merge) outline.merged_threads.emplace(first.get_string());
    if (!row.deleted && std::ranges::contains(kRelated, *collection)) {
      outline.parent_facts.push_back(json::Array{position, json::String(collection->name()), first,
                                                 value_account(*row.value)});
    }
  }
  return outline;
}

// A page as the JSON array texts that its statements take: all of its rows; each collection's
// rows alone, so that a collection's statements read none of the other rows; and the rows
// without their values, for their records.
struct PageTexts {
  std::string all;
  std::array<std::string, Collection::kCount> collections;
  std::string records;
};

// A row's compact text, with its value and without.
struct RowText {
  std::string row;
  std::string record;
};

// Each row's texts, written before the bucket is touched.
std::vector<RowText> row_texts(std::span<const replica::ReplicaChange> rows) {
  std::vector<RowText> texts;
  texts.reserve(rows.size());
  for (const auto& row : rows) {
    texts.push_back(
        {json::write(row), json::write(replica::ReplicaChange{row.collection, row.key, row.revision,
                                                              row.deleted, std::nullopt})});
  }
  return texts;
}

// The texts of the page's rows but those at the positions left out (ascending).
PageTexts page_texts(std::span<const RowText> rows, std::span<const Collection> collections,
                     std::span<const std::int64_t> left_out) {
  PageTexts texts;
  const auto append = [](std::string& array, std::string_view row) {
    array += array.empty() ? '[' : ',';
    array += row;
  };
  auto skipped = left_out.begin();
  for (std::size_t position = 0; position < rows.size(); ++position) {
    if (skipped != left_out.end() && std::cmp_equal(*skipped, position)) {
      ++skipped;
      continue;
    }
    append(texts.all, rows[position].row);
    append(texts.collections[collections[position]], rows[position].row);
    append(texts.records, rows[position].record);
  }
  const auto close = [](std::string& array) { array += array.empty() ? "[]" : "]"; };
  close(texts.all);
  close(texts.records);
  std::ranges::for_each(texts.collections, close);
  return texts;
}

// Whether the page deletes accounts, and whether one of them is stored here.
struct AccountDeletion {
  bool listed = false;
  bool stored = false;
};

Result<AccountDeletion> account_deletion(sqlite::Connection& db, const Outline& outline,
                                         const PageTexts& page) {
  if (!outline.present.deleted[Collection::accounts]) return AccountDeletion{};
  auto [listed, stored] = TRY((db.one<bool, bool>(
      fresh(Collection::accounts) +
          "SELECT EXISTS (SELECT 1 FROM fresh WHERE deleted),\n"
          "       EXISTS (SELECT 1 FROM accounts WHERE name IN\n"
          "                (SELECT json_extract(key, '$[0]') FROM fresh WHERE deleted))",
      page.collections[Collection::accounts])));
  return AccountDeletion{listed, stored};
}

// An account that the page may take from the copy, with its messages and its queued actions as
// they stand before the page is written.
struct Departing {
  std::string account;
  std::string messages;  // a JSON array of message ids
  std::vector<std::string> actions;
};

// The accounts whose row the page deletes, and those without a row whose mail it deletes.
Result<std::vector<Departing>> departing_accounts(sqlite::Connection& db, const Outline& outline,
                                                  const PageTexts& page) {
  std::vector<std::string> names;
  if (outline.present.deleted[Collection::accounts]) {
    names = TRY(
        db.query<std::string>(fresh(Collection::accounts) +
                                  "SELECT name FROM accounts WHERE name IN\n"
                                  "  (SELECT json_extract(key, '$[0]') FROM fresh WHERE deleted)",
                              page.collections[Collection::accounts]));
  }
  if (outline.present.deleted[Collection::messages]) {
    auto orphaned = TRY(db.query<std::string>(
        fresh(Collection::messages) +
            "SELECT DISTINCT account FROM messages\n"
            " WHERE message_id IN (SELECT json_extract(key, '$[0]') FROM fresh WHERE deleted)\n"
            "   AND account IS NOT NULL AND account NOT IN (SELECT name FROM accounts)",
        page.collections[Collection::messages]));
    for (auto& name : orphaned) {
      if (!std::ranges::contains(names, name)) names.push_back(std::move(name));
    }
  }
  std::vector<Departing> departing;
  for (auto& name : names) {
    auto messages = TRY(db.one<std::string>(
        "SELECT json_group_array(message_id) FROM messages WHERE account = ?1", name));
    auto actions = TRY(account_actions(db, name));
    departing.push_back({std::move(name), std::move(messages), std::move(actions)});
  }
  return departing;
}

// Removes the device's own rows of each departing account that is gone for good: no account row
// of its name is left and none of its mail either. A rename moves the mail to the new name, so it
// loses nothing here, even when its pages come apart.
Result<void> remove_departed(sqlite::Connection& db, std::span<const Departing> departing) {
  for (const auto& account : departing) {
    const bool gone = TRY(
        db.one<bool>("SELECT NOT EXISTS (SELECT 1 FROM accounts WHERE name = ?1)\n"
                     "   AND NOT EXISTS (SELECT 1 FROM messages\n"
                     "                    WHERE message_id IN (SELECT value FROM json_each(?2)))",
                     account.account, account.messages));
    if (gone) TRY(remove_device_rows(db, account.account, account.actions));
  }
  return {};
}

// Writes the page's fresh rows: every upsert in collection order, then every deletion in the
// reverse order, then the threads of the messages the page can have moved.
Result<void> write_rows(sqlite::Connection& db, const Outline& outline, const PageTexts& page) {
  const auto& present = outline.present;
  if (present.live[Collection::identities]) {
    // One default identity per account holds while the page's identities are written.
    TRY(db.run(fresh(Collection::identities) + std::string(kDefaultIdentities),
               page.collections[Collection::identities]));
  }
  for (auto collection : Collection::ALL) {
    if (present.live[collection]) {
      TRY(db.run(TRY(upsert_sql(collection)), page.collections[collection]));
    }
  }
  for (auto collection : std::views::reverse(Collection::ALL)) {
    if (present.deleted[collection]) {
      TRY(db.run(TRY(delete_sql(collection)), page.collections[collection]));
    }
  }
  return repair_threads(db, json_texts(outline.thread_messages),
                        json_texts(outline.merged_threads));
}

// Stores where the copy stands after the page; a replaced collection moves nothing.
Result<void> record_position(sqlite::Connection& db, const MirrorPageKind& kind,
                             std::optional<std::int64_t> change_cursor, std::string_view epoch) {
  if (change_cursor) {
    TRY(db.run(kChangePosition, *change_cursor, epoch));
  } else if (const auto* snapshot = std::get_if<SnapshotPage>(&kind)) {
    std::optional<std::string_view> next;
    if (snapshot->next) next = snapshot->next->name();
    TRY(db.run(kSnapshotPosition, next, snapshot->cursor, epoch));
  }
  return {};
}

}  // namespace

}  // namespace bucket::mirror

Result<void> Bucket::apply_mirror_page(std::string_view epoch,
                                       std::span<const bucket::replica::ReplicaChange> rows,
                                       const mirror::MirrorPageKind& kind) {
  auto outline = TRY(mirror::outline(rows));
  std::optional<std::int64_t> change_cursor;
  if (const auto* changes = std::get_if<mirror::ChangesPage>(&kind)) {
    change_cursor = TRY(mirror::remote_revision(changes->cursor));
  }
  const auto texts = mirror::row_texts(rows);
  const auto parent_facts = json::write(json::Value(std::move(outline.parent_facts)));

  auto write = TRY(begin_write());
  auto cache = TRY(bucket::LargerCache::raise(db_, mirror::kPageCacheKiB));
  auto stored = TRY(db_.optional<std::string>("SELECT epoch FROM mirror_state WHERE id = 1"));
  if (!stored || *stored != epoch) return fail("remote replica epoch changed");
  std::vector<std::int64_t> left_out;
  if (std::holds_alternative<mirror::SnapshotPage>(kind) && parent_facts != "[]") {
    left_out = TRY(db_.query<std::int64_t>(mirror::kLeftOut, parent_facts));
  }
  const auto page = mirror::page_texts(texts, outline.collections, left_out);
  // A deleted account's own rows, its messages among them, come with their own deletions in
  // the log, and a renamed account's as changes; only the account row goes with its deletion,
  // so a rename that reaches the copy as a deletion and an insertion loses nothing. What only
  // this device keeps of an account goes once the account and its mail are gone.
  auto accounts = TRY(mirror::account_deletion(db_, outline, page));
  auto departing = TRY(mirror::departing_accounts(db_, outline, page));

  // The user's queued gestures stay on top: their targets go back to their bases now and take
  // the page's state as their new bases once it is written.
  const bool every_target = std::holds_alternative<mirror::ReplacePage>(kind) || accounts.listed;
  auto pending = TRY(pending_targets_for([&] { return page.all; }, every_target));
  TRY(restore_pending_for(pending));

  bool replaced = false;
  if (const auto* replace = std::get_if<mirror::ReplacePage>(&kind)) {
    auto entry = TRY(mirror::table(replace->collection));
    replaced = TRY(db_.run(std::format("DELETE FROM {}", entry->table))) > 0;
    TRY(db_.run("DELETE FROM mirror_records WHERE collection = ?1", replace->collection.name()));
  }
  TRY(mirror::write_rows(db_, outline, page));
  TRY(mirror::remove_departed(db_, departing));
  auto recorded = TRY(db_.run(mirror::kRecords, page.records));
  if (accounts.stored) pending = TRY(pending_targets_for([&] { return page.all; }, true));
  TRY(rebase_pending_for(pending));

  TRY(mirror::record_position(db_, kind, change_cursor, epoch));
  if (recorded > 0 || accounts.stored || replaced) TRY(mirror::raise_local_revision(db_));
  TRY(commit(std::move(write)));
  if (accounts.stored) compact();
  return {};
}

}  // namespace zarno::server
