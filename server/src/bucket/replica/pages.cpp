/*
 * Serves the three reads by which a replica follows a bucket: an overview of row counts, snapshot
 * pages of one collection, and windows of the change log. Each opens a transaction and reads the
 * replica's state first, so that rows, revisions and epoch agree. The log supplies keys and
 * revisions, and `replica::project` supplies the value for a key; a live log row without a value
 * fails a snapshot or change page. Pages continue from the last key or revision handed out, not
 * from a row offset.
 */
#include "server/src/bucket/replica/pages.hpp"

#include <format>
#include <set>
#include <tuple>
#include <utility>

#include <boost/json/array.hpp>

#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/replica/projection.hpp"

namespace zarno::server {
namespace replica = bucket::replica;
using replica::Collection;
using replica::ReplicaError;
using replica::ReplicaResult;

namespace bucket::replica {
namespace {

// Sorts dated messages from newest to oldest and dateless ones last. The id settles equal dates,
// which makes the order total; without it a page boundary between equal dates could skip or repeat
// messages.
constexpr std::string_view kMessagesFirst =
    "SELECT changes.key, CAST(changes.revision AS TEXT), message.date,\n"
    "                            message.message_id\n"
    "                       FROM replica_changes changes\n"
    "                       JOIN messages message\n"
    "                         ON changes.key = json_array(message.message_id)\n"
    "                      WHERE changes.collection = 'messages' AND changes.deleted = 0\n"
    "                      ORDER BY message.date IS NULL, message.date DESC, message.message_id\n"
    "                      LIMIT ?1";

// Dateless messages come last, so once a page ends on one, only dateless messages with a greater
// id can follow.
constexpr std::string_view kMessagesAfterDateless =
    "SELECT changes.key, CAST(changes.revision AS TEXT), message.date,\n"
    "                            message.message_id\n"
    "                       FROM replica_changes changes\n"
    "                       JOIN messages message\n"
    "                         ON changes.key = json_array(message.message_id)\n"
    "                      WHERE changes.collection = 'messages' AND changes.deleted = 0\n"
    "                        AND message.date IS NULL AND message.message_id > ?1\n"
    "                      ORDER BY message.message_id LIMIT ?2";

// What follows a dated message is an older one, a dateless one, or one of the same date with a
// greater id. After date 100 and id b come (100, c), (90, a) and (null, a), but not (100, a). A
// page can therefore run on from dated to dateless messages.
constexpr std::string_view kMessagesAfterDated =
    "SELECT changes.key, CAST(changes.revision AS TEXT), message.date,\n"
    "                            message.message_id\n"
    "                       FROM replica_changes changes\n"
    "                       JOIN messages message\n"
    "                         ON changes.key = json_array(message.message_id)\n"
    "                      WHERE changes.collection = 'messages' AND changes.deleted = 0\n"
    "                        AND (message.date IS NULL OR message.date < ?1\n"
    "                             OR (message.date = ?1 AND message.message_id > ?2))\n"
    "                      ORDER BY message.date IS NULL, message.date DESC, message.message_id\n"
    "                      LIMIT ?3";

constexpr std::string_view kPairFirst =
    "SELECT key, CAST(revision AS TEXT) FROM replica_changes\n"
    "                  WHERE collection = ?1 AND deleted = 0\n"
    "                  ORDER BY json_extract(key, '$[0]'), json_extract(key, '$[1]') LIMIT ?2";

// The row comparison goes by the first element and then the second: after (m1, b) come (m1, c) and
// (m2, a), but not (m1, a). The `>=` condition follows from it and excludes nothing more.
constexpr std::string_view kPairAfter =
    "SELECT key, CAST(revision AS TEXT) FROM replica_changes\n"
    "                  WHERE collection = ?1 AND deleted = 0\n"
    "                    AND json_extract(key, '$[0]') >= ?2\n"
    "                    AND (json_extract(key, '$[0]'), json_extract(key, '$[1]')) > (?2, ?3)\n"
    "                  ORDER BY json_extract(key, '$[0]'), json_extract(key, '$[1]') LIMIT ?4";

constexpr std::string_view kSingleFirst =
    "SELECT key, CAST(revision AS TEXT) FROM replica_changes\n"
    "                  WHERE collection = ?1 AND deleted = 0\n"
    "                  ORDER BY json_extract(key, '$[0]') LIMIT ?2";

constexpr std::string_view kSingleAfter =
    "SELECT key, CAST(revision AS TEXT) FROM replica_changes\n"
    "                  WHERE collection = ?1 AND deleted = 0\n"
    "                    AND json_extract(key, '$[0]') > ?2\n"
    "                  ORDER BY json_extract(key, '$[0]') LIMIT ?3";

// The lower bound is exclusive and the upper inclusive: from 5 through 9 gives revisions 6 to 9.
// Deleted rows are included, since a reader must learn of deletions too.
constexpr std::string_view kWindow =
    "SELECT collection, key, CAST(revision AS TEXT), deleted\n"
    "                   FROM replica_changes\n"
    "                  WHERE revision > ?1 AND revision <= ?2\n"
    "                  ORDER BY revision LIMIT ?3";

// Finds a live parent only if its logged revision lies beyond ?3, the point up to which the reader
// will have read.
constexpr std::string_view kLaterParent =
    "SELECT CAST(revision AS TEXT) FROM replica_changes\n"
    "                      WHERE collection = ?1 AND key = ?2 AND deleted = 0\n"
    "                        AND revision > ?3";

ReplicaError malformed(std::string message) {
  return ReplicaError::bad_request("malformed_cursor", std::move(message));
}

// The lower bound matters beyond politeness to the caller: with a limit of 0, a full page would be
// cut down to nothing and `back()` would be called on an empty vector. The upper bound also keeps
// limit + 1 from overflowing.
ReplicaResult<void> check_limit(std::size_t limit) {
  if (limit < 1 || limit > kMaxPageRows) {
    return std::unexpected(ReplicaError::bad_request(
        "invalid_limit", std::format("limit must be between 1 and {}", kMaxPageRows)));
  }
  return {};
}

sqlite::Argument argument(const SqlValue& value) {
  return std::visit([](const auto& held) { return sqlite::Argument(held); }, value);
}

// Returns true after each row so that the visit goes on to the end; an error from `read` ends it
// and is passed on.
template <class Read>
ReplicaResult<std::vector<PageKey>> keys(sqlite::Connection& db, std::string_view sql,
                                         std::span<const sqlite::Argument> arguments, Read read) {
  std::vector<PageKey> found;
  TRY(db.visit(sql, arguments, [&](const sqlite::Row& row) -> Result<bool> {
    found.push_back(TRY(read(row)));
    return true;
  }));
  return found;
}

ReplicaResult<std::vector<PageKey>> message_page(sqlite::Connection& db,
                                                 const std::optional<SnapshotCursor>& after,
                                                 std::int64_t limit) {
  if (!after) {
    return keys(db, kMessagesFirst, sqlite::arguments(limit), message_page_key);
  }
  const auto& last = after->last;
  // These checks must come before `get_int64` and `get_string` below, which need a value of the
  // matching kind.
  if (last.size() != 2 || !(last[0].is_null() || last[0].is_int64())) {
    return std::unexpected(malformed("date must be an integer or null"));
  }
  if (!last[1].is_string()) return std::unexpected(malformed("message_id must be a string"));
  std::string id(last[1].get_string());
  if (last[0].is_null()) {
    return keys(db, kMessagesAfterDateless, sqlite::arguments(id, limit), message_page_key);
  }
  return keys(db, kMessagesAfterDated, sqlite::arguments(last[0].get_int64(), id, limit),
              message_page_key);
}

// Marks a parent row that a live change needs: its collection and log key.
using Parent = std::tuple<std::string, std::string>;

// The parent that must be on the reader's side before a child row can be stored: a tag's or an
// attachment's message, a draft attachment's draft, an identity's account.
std::optional<Parent> parent_of(Collection collection, const std::vector<json::Value>& key,
                                const json::Value& value) {
  // Builds a one-element key such as `["m1"]` in the compact form of the log, so that it can be
  // compared with stored keys as text.
  auto one = [](std::string_view element) {
    return key_text(std::array{json::Value(json::String(element))});
  };
  switch (collection) {
    case Collection::tags:
    case Collection::attachments: return Parent{"messages", one(key.front().get_string())};
    case Collection::draft_attachments: return Parent{"drafts", one(key.front().get_string())};
    // An identity's account is not in its key but in its projected value, which is why the value
    // is passed in. Without a text account there is no parent to look for.
    case Collection::identities:
      if (const auto* account =
              value.is_object() ? value.get_object().if_contains("account") : nullptr;
          account && account->is_string()) {
        return Parent{"accounts", one(account->get_string())};
      }
      return std::nullopt;
    default: return std::nullopt;
  }
}

std::string no_public_row(Collection collection, std::string_view key) {
  return std::format("live {} index row {} has no public row", collection.name(), key);
}

}  // namespace

// Picks the statement by collection and by whether there is a cursor. A cursor must hold as many
// elements as the collection's keys have, two for a pair; `at` throws if one is missing.
ReplicaResult<std::vector<PageKey>> page(sqlite::Connection& db, Collection collection,
                                         const std::optional<SnapshotCursor>& after,
                                         std::size_t limit) {
  auto rows = static_cast<std::int64_t>(limit);
  if (collection == Collection::messages) return message_page(db, after, rows);
  auto name = collection.name();
  if (!after) {
    return keys(db, collection.arity() == 2 ? kPairFirst : kSingleFirst,
                sqlite::arguments(name, rows), natural_page_key);
  }
  std::vector<SqlValue> values;
  for (const auto& element : after->last) values.push_back(TRY(sql_value(element)));
  if (collection.arity() == 2) {
    return keys(db, kPairAfter,
                std::array{sqlite::Argument(name), argument(values.at(0)), argument(values.at(1)),
                           sqlite::Argument(rows)},
                natural_page_key);
  }
  return keys(db, kSingleAfter,
              std::array{sqlite::Argument(name), argument(values.at(0)), sqlite::Argument(rows)},
              natural_page_key);
}

}  // namespace bucket::replica

ReplicaResult<replica::ReplicaOverview> Bucket::replica_overview() {
  auto read = TRY(db_.begin());
  auto state = TRY(replica::state(db_));
  replica::ReplicaOverview overview{
      state.bucket_id, state.epoch, replica::kProtocolVersion, state.revision, {}};
  // Starting each collection at 0 makes empty ones appear too, because GROUP BY gives no row for
  // them.
  for (auto collection : Collection::ALL) overview.counts[std::string(collection.name())] = 0;
  for (auto& [name, count] : TRY(db_.query<std::string, std::int64_t>(
           "SELECT collection, COUNT(*) FROM replica_changes\n"
           "                  WHERE deleted = 0 GROUP BY collection"))) {
    // A logged collection name that is not known here is left out of the counts.
    if (Collection::named(name)) overview.counts[name] = count;
  }
  TRY(read.commit());
  return overview;
}

ReplicaResult<replica::ReplicaSnapshot> Bucket::replica_snapshot(
    std::string_view collection_name, std::optional<std::string_view> after, std::size_t limit) {
  auto collection = TRY(Collection::named(collection_name));
  TRY(replica::check_limit(limit));
  auto read = TRY(db_.begin());
  auto state = TRY(replica::state(db_));
  std::optional<replica::SnapshotCursor> cursor;
  if (after) cursor = TRY(replica::decode_cursor(*after, collection, state));
  // One row more than the limit is requested to learn whether another page exists. With a limit of
  // 100, 101 keys mean there is more: the last is dropped and the cursor points at the 100th.
  // Exactly 100 keys leave `next` unset.
  auto keys = TRY(replica::page(db_, collection, cursor, limit + 1));
  replica::ReplicaSnapshot snapshot{state.epoch, {}, std::nullopt, std::nullopt};
  if (keys.size() > limit) {
    keys.resize(limit);
    // The cursor carries the revision of this read, not that of the incoming cursor, so the pages
    // of one walk may come from different revisions.
    replica::SnapshotCursor next{state.epoch, replica::kProtocolVersion,
                                 std::string(collection.name()), state.revision, keys.back().last};
    snapshot.next = json::write(next);
  }
  snapshot.rows.reserve(keys.size());
  for (auto& key : keys) {
    auto value = TRY(replica::project(db_, collection, key.key));
    if (!value)
      return std::unexpected(ReplicaError::internal(replica::no_public_row(collection, key.key)));
    snapshot.rows.push_back({std::move(key.key), std::move(key.revision), *std::move(value)});
  }
  if (collection == Collection::messages) {
    snapshot.related = TRY(replica::related(db_, snapshot.rows));
  }
  TRY(read.commit());
  return snapshot;
}

// Reads the changes after `after` up to and including `through`, or up to the current revision if
// none is given. Passing the same `through` with each page keeps the end fixed while the bucket
// moves on. Equal bounds are allowed and give an empty page.
ReplicaResult<replica::ReplicaChanges> Bucket::replica_changes(
    std::string_view epoch, std::string_view after, std::optional<std::string_view> through,
    std::size_t limit) {
  TRY(replica::check_limit(limit));
  auto from = TRY(replica::revision(after));
  auto read = TRY(db_.begin());
  auto state = TRY(replica::state(db_));
  // Checked before the revisions are compared, since numbers from another epoch say nothing about
  // this log.
  if (state.epoch != epoch) {
    return std::unexpected(ReplicaError{"replica epoch changed", "epoch_changed",
                                        replica::ReplicaErrorKind::conflict});
  }
  auto current = TRY(replica::revision(state.revision));
  auto to = current;
  if (through) to = TRY(replica::revision(*through));
  if (from > current || to > current) {
    return std::unexpected(
        ReplicaError::bad_request("future_cursor", "revision cursor is ahead of the bucket"));
  }
  if (from > to) return std::unexpected(replica::malformed("after must not exceed through"));

  auto window = TRY(db_.query<std::string, std::string, std::string, bool>(
      replica::kWindow, from, to, static_cast<std::int64_t>(limit + 1)));
  replica::ReplicaChanges page{state.epoch, std::to_string(to), {}, window.size() > limit, {}, {}};
  if (page.has_more) window.resize(limit);
  // A full page resumes at its last kept row, while a final one moves on to `through` even if no
  // change lies there: after 5 through 20 with nothing found, `next` is 20. This must be read
  // before the loop below moves the revision texts out of the window.
  page.next = page.has_more ? std::get<2>(window.back()) : page.through;

  std::set<replica::Parent> parents;
  page.changes.reserve(window.size());
  for (auto& [name, key, revision, deleted] : window) {
    auto collection = TRY(Collection::named(name));
    auto elements = TRY(collection.key(key));
    std::optional<json::Value> value;
    if (!deleted) {
      value = TRY(replica::project(db_, collection, key));
      if (!value) {
        return std::unexpected(ReplicaError::internal(replica::no_public_row(collection, key)));
      }
      // Deleted rows need no parent and never get here. The parent is taken before the value is
      // moved into the page.
      if (auto parent = replica::parent_of(collection, elements, *value)) parents.insert(*parent);
    }
    page.changes.push_back(
        {std::move(name), std::move(key), std::move(revision), deleted, std::move(value)});
  }

  auto next = TRY(replica::revision(page.next));
  // A child can be logged before the present revision of its parent. With a tag at 7, a page
  // ending at 10 and its message now at 20, the reader would have the tag without the message, so
  // the message is added to `related`. The set asks only once for a parent shared by many
  // children.
  for (const auto& [name, key] : parents) {
    auto later = TRY(db_.optional<std::string>(replica::kLaterParent, name, key, next));
    // No result means the parent is not live in the log or its revision is at most `next`, so this
    // page or an earlier range covers it.
    if (!later) continue;
    auto value = TRY(replica::project(db_, TRY(Collection::named(name)), key));
    // Unlike a change in the window, a parent without a projected value is passed over and does
    // not fail the page.
    if (value) page.related.push_back({name, key, *std::move(later), *std::move(value)});
  }
  TRY(read.commit());
  return page;
}

}  // namespace zarno::server
