/*
 * Reads stored messages, conversations, attachments and tags out of the bucket's database as plain
 * records. Statements come either from `model::detail_query` or from text built here, and columns
 * are read by position, so each reader depends on the column order of its statement. Lists of
 * single messages share one path: `single_row_columns` gives the select list, `single_rows` runs
 * the statement, and `bucket::view_message` turns each row into a record. A failed read of a
 * column ends the whole call with that error, so no partial list is returned.
 */
#include <format>

#include "model/src/snippet.hpp"
#include "model/src/sql_query.hpp"
#include "model/src/view_listing.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/storage.hpp"
#include "server/src/bucket/threads.hpp"
#include "server/src/bucket/view_message.hpp"

namespace zarno::server::bucket {

// Columns 0 to 8 have fixed places, while the five conversation columns start at `state_column`
// and must follow one another as state, until, correspondent, pinned and recipient. The start is a
// parameter so that a statement may put other columns between the two groups. The count is not
// read from the row; the caller supplies it.
Result<model::ViewMessage> view_message(const sqlite::Row& row, std::int64_t count,
                                        int state_column) {
  model::ViewMessage message;
  message.message_id = TRY(row.text(0));
  message.subject = TRY(row.get<std::optional<std::string>>(1));
  message.from = TRY(row.get<std::optional<std::string>>(2));
  message.from_name = TRY(row.get<std::optional<std::string>>(3));
  message.date = TRY(row.get<std::optional<std::int64_t>>(4));
  message.snippet = model::clean_snippet(TRY(row.get<std::optional<std::string>>(5)));
  message.unread = TRY(row.boolean(6));
  message.has_attachment = TRY(row.boolean(7));
  message.account = TRY(row.text(8));
  message.count = count;
  message.state = TRY(row.get<std::optional<std::string>>(state_column));
  message.until = TRY(row.get<std::optional<std::string>>(state_column + 1));
  message.correspondent = TRY(row.get<std::optional<std::string>>(state_column + 2));
  message.pinned = TRY(row.boolean(state_column + 3));
  message.recipient = TRY(row.get<std::optional<std::string>>(state_column + 4));
  return message;
}

}  // namespace zarno::server::bucket

namespace zarno::server {
namespace {

// The nine columns before the state are numbered 0 to 8, so `ts.state` is column 9 and the
// recipient, the last, is column 13. Adding a column to `single_row_columns` ahead of `ts.state`
// means raising this number too.
constexpr int kSingleStateColumn = 9;

// The columns of a single message's list row, with `ts` the conversation's state.
std::string single_row_columns() {
  return std::format(
      "m.message_id, m.subject, m.from_addr, m.from_name, m.date, m.snippet AS snippet, "
      "NOT EXISTS (SELECT 1 FROM seen s WHERE s.message_id = m.message_id) AS unread, "
      "EXISTS (SELECT 1 FROM attachments a WHERE a.message_id = m.message_id) AS has_attachment, "
      "m.account, ts.state, ts.until, {}, {}, {}",
      model::correspondent("m.thread", "m.message_id"), model::pinned("m.thread", "m.message_id"),
      model::recipient("m.message_id"));
}

// Binds one parameter, the statement's ?1, and gives each row a count of 1 because a row here
// stands for one message and not for a conversation.
Result<std::vector<model::ViewMessage>> single_rows(sqlite::Connection& db, std::string_view sql,
                                                    std::string_view parameter) {
  std::vector<model::ViewMessage> rows;
  TRY(db.each(sql, {parameter}, [&](const sqlite::Row& row) -> Result<void> {
    rows.push_back(TRY(bucket::view_message(row, 1, kSingleStateColumn)));
    return {};
  }));
  return rows;
}

// Kept apart from the detail statements, whose rows do not carry this flag; the column is an
// integer, and a value other than 0 means true.
Result<bool> body_available(sqlite::Connection& db, std::string_view message_id) {
  return db
      .one<std::int64_t>("SELECT body_available FROM messages WHERE message_id = ?1", message_id)
      .transform([](std::int64_t flag) { return flag != 0; });
}

}  // namespace

Result<bool> Bucket::holds_message(std::string_view message_id) {
  return db_.one<bool>("SELECT EXISTS (SELECT 1 FROM messages WHERE message_id = ?1)", message_id);
}

// An id that is not stored at all also gives false, as the query looks only at `seen` and not at
// `messages`.
Result<bool> Bucket::is_seen(std::string_view message_id) {
  return db_.one<bool>("SELECT EXISTS (SELECT 1 FROM seen WHERE message_id = ?1)", message_id);
}

// An id without a row gives an empty optional and not an error. Columns are read in the order that
// the `message` detail query selects them.
Result<std::optional<MessageDetail>> Bucket::message(std::string_view message_id) {
  auto query = model::detail_query(model::DetailKind::message, message_id);
  std::optional<MessageDetail> found;
  TRY(db_.visit(
      query.sql, sqlite::arguments(query.params), [&](const sqlite::Row& row) -> Result<bool> {
        MessageDetail detail;
        detail.message_id = TRY(row.text(0));
        detail.account = TRY(row.text(1));
        detail.from_addr = TRY(row.get<std::optional<std::string>>(2));
        detail.from_name = TRY(row.get<std::optional<std::string>>(3));
        detail.to = bucket::decode_addresses(TRY(row.get<std::optional<std::string>>(4)));
        detail.cc = bucket::decode_addresses(TRY(row.get<std::optional<std::string>>(5)));
        detail.delivered_to = bucket::decode_addresses(TRY(row.get<std::optional<std::string>>(6)));
        detail.subject = TRY(row.get<std::optional<std::string>>(7));
        detail.date = TRY(row.get<std::optional<std::int64_t>>(8));
        detail.body_text = TRY(row.get<std::optional<std::string>>(9));
        detail.body_html = TRY(row.get<std::optional<std::string>>(10));
        detail.blocked_images = TRY(row.get<std::optional<std::int64_t>>(11));
        detail.raw_size = TRY(row.integer(12));
        detail.thread = TRY(row.get<std::optional<std::string>>(13));
        // The record is stored only after all its columns were read, and returning false ends the
        // visit at the first row.
        found = std::move(detail);
        return false;
      }));
  // Asked after the visit has ended, and only for a message that was found, so the flag query has
  // an id that was just read.
  if (found) found->body_available = TRY(body_available(db_, found->message_id));
  return found;
}

// The given name first goes through `resolve_thread`, and the resolved one is used both to build
// the query and as its parameter. Each message carries the conversation's state and until, so
// these repeat from message to message.
Result<std::vector<ThreadMessage>> Bucket::thread_messages(std::string_view thread) {
  auto resolved = TRY(bucket::resolve_thread(db_, thread));
  auto query = model::detail_query(model::DetailKind::thread_messages, resolved);
  std::vector<ThreadMessage> messages;
  TRY(db_.each(query.sql, {resolved}, [&](const sqlite::Row& row) -> Result<void> {
    ThreadMessage message;
    message.message_id = TRY(row.text(0));
    message.subject = TRY(row.get<std::optional<std::string>>(1));
    message.from_addr = TRY(row.get<std::optional<std::string>>(2));
    message.from_name = TRY(row.get<std::optional<std::string>>(3));
    message.date = TRY(row.get<std::optional<std::int64_t>>(4));
    message.body_text = TRY(row.get<std::optional<std::string>>(5));
    message.body_html = TRY(row.get<std::optional<std::string>>(6));
    message.blocked_images = TRY(row.get<std::optional<std::int64_t>>(7));
    message.to = bucket::decode_addresses(TRY(row.get<std::optional<std::string>>(8)));
    message.cc = bucket::decode_addresses(TRY(row.get<std::optional<std::string>>(9)));
    message.delivered_to = bucket::decode_addresses(TRY(row.get<std::optional<std::string>>(10)));
    message.state = TRY(row.get<std::optional<std::string>>(11));
    message.until = TRY(row.get<std::optional<std::string>>(12));
    messages.push_back(std::move(message));
    return {};
  }));
  // The flags are fetched once the list is complete, with one further query for each message.
  for (auto& message : messages) {
    message.body_available = TRY(body_available(db_, message.message_id));
  }
  return messages;
}

// `m.date IS NULL` is 0 for dated messages and 1 for the others, so dated ones come first, newest
// to oldest, and undated ones last. Messages of equal date have no fixed order among themselves.
// The left join keeps messages whose conversation has no state row; their state and until are then
// null.
Result<std::vector<model::ViewMessage>> Bucket::messages_in_thread(std::string_view thread) {
  auto resolved = TRY(bucket::resolve_thread(db_, thread));
  return single_rows(db_,
                     std::format("SELECT {} FROM messages m "
                                 "LEFT JOIN thread_state ts ON ts.thread = m.thread "
                                 "WHERE m.thread = ?1 ORDER BY m.date IS NULL, m.date DESC",
                                 single_row_columns()),
                     resolved);
}

Result<std::vector<Attachment>> Bucket::attachments_for(std::string_view message_id) {
  auto query = model::detail_query(model::DetailKind::attachments, message_id);
  std::vector<Attachment> attachments;
  TRY(db_.each(query.sql, {message_id}, [&](const sqlite::Row& row) -> Result<void> {
    Attachment attachment;
    attachment.part_id = TRY(row.text(0));
    attachment.filename = TRY(row.get<std::optional<std::string>>(1));
    attachment.content_type = TRY(row.text(2));
    attachment.size = TRY(row.get<std::uint64_t>(3));
    attachment.disposition = TRY(row.text(4));
    attachment.content_id = TRY(row.get<std::optional<std::string>>(5));
    attachments.push_back(std::move(attachment));
    return {};
  }));
  return attachments;
}

Result<std::vector<std::string>> Bucket::tags_for(std::string_view message_id) {
  auto query = model::detail_query(model::DetailKind::tags, message_id);
  return db_.query<std::string>(query.sql, query.params);
}

// Leaves out `landing:` tags and `is:pinned`, and sorts what remains by tag within each message. A
// message left with no tags has no entry in the map, so callers must look ids up without expecting
// each to be present.
Result<std::unordered_map<std::string, std::vector<std::string>>> Bucket::tags_of(
    std::span<const std::string> message_ids) {
  std::unordered_map<std::string, std::vector<std::string>> tags;
  if (message_ids.empty()) return tags;
  // One placeholder is bound for each id, so the statement grows with the list and is subject to
  // SQLite's limit on bound parameters.
  for (auto& [message_id, tag] : TRY(db_.query<std::string, std::string>(
           std::format("SELECT message_id, tag FROM tags WHERE message_id IN ({}) "
                       "AND tag NOT GLOB 'landing:*' AND tag != 'is:pinned' ORDER BY tag",
                       model::placeholders(message_ids.size())),
           message_ids))) {
    tags[std::move(message_id)].push_back(std::move(tag));
  }
  return tags;
}

// Unlike `tags_of`, this keeps `is:pinned` and drops just the `landing:` tags.
Result<std::vector<std::string>> Bucket::distinct_tags() {
  return db_.query<std::string>(
      "SELECT DISTINCT tag FROM tags WHERE tag NOT GLOB 'landing:*' ORDER BY tag");
}

// Gives the rows in the order of the ids asked for. For the ids b, a, b, `json_each` numbers them
// 0, 1, 2; grouping keeps b at 0 and a at 1, so the result is b, a with no repeat. Ids that are
// not stored drop out in the inner join, and an empty list gives no rows.
Result<std::vector<model::ViewMessage>> Bucket::search_rows_for_ids(
    std::span<const std::string> message_ids) {
  // The ids travel as one JSON array in ?1, so the number of bound parameters stays at one however
  // long the list is.
  auto ids = json::write(std::vector<std::string>(message_ids.begin(), message_ids.end()));
  return single_rows(
      db_,
      std::format("WITH requested(message_id, position) AS ("
                  "SELECT value, MIN(CAST(key AS INTEGER)) AS position FROM json_each(?1) "
                  "GROUP BY value) "
                  "SELECT {} FROM requested JOIN messages m USING (message_id) "
                  "LEFT JOIN thread_state ts ON ts.thread = m.thread "
                  "ORDER BY requested.position",
                  single_row_columns()),
      ids);
}

}  // namespace zarno::server
