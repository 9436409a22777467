/*
 * Turns a change-log key into the JSON value of the row it names, and gathers the live rows that
 * belong with a page of messages. `project` decodes the key, binds its text elements to a one-row
 * statement and shapes the columns, either through a `Plain` table of member names or through a
 * reader of the collection's own. `related` finds its keys with one recursive query over the log,
 * then sends each of them back through `project`. It issues several statements in a row, so the
 * caller's transaction is what makes them see one state of the database.
 */
#include "server/src/bucket/replica/projection.hpp"

#include <array>
#include <format>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "platform/src/json/record.hpp"
#include "server/src/bucket/accounts.hpp"
#include "server/src/bucket/drafts.hpp"
#include "server/src/bucket/identities.hpp"
#include "server/src/bucket/password_vault.hpp"
#include "server/src/bucket/rules.hpp"

namespace zarno::server::bucket::replica {
namespace {

// How a column becomes a member: as it is stored (text or integer, NULL as null), or as the
// list of lines of an address list.
enum class Form { text, integer, lines };

struct Member {
  std::string_view name;
  Form form = Form::text;
};

// A collection whose value is its columns under their own names.
struct Plain {
  std::string_view sql;
  // Entry i names and shapes column i of `sql`. The names are not compared with the statement's
  // columns, so a reordered SELECT puts values under the wrong names. Change the statement and its
  // member array together.
  std::span<const Member> members;
};

constexpr Member kTags[]{{"message_id"}, {"tag"}, {"source"}};
constexpr Member kAttachments[]{
    {"message_id"},          {"part_id"},     {"filename"},  {"content_type"},
    {"size", Form::integer}, {"disposition"}, {"content_id"}};
constexpr Member kSeen[]{{"message_id"}};
constexpr Member kScreener[]{{"sender"}, {"verdict"}};
constexpr Member kThreadState[]{{"thread"}, {"state"}, {"until"}, {"cancel"}, {"set_at"}};
constexpr Member kRoute[]{{"sender"}, {"view"}};
constexpr Member kNote[]{{"thread"}, {"text"}};
constexpr Member kThreadName[]{{"thread"}, {"name"}};
constexpr Member kThreadMerge[]{{"source"}, {"target"}};
constexpr Member kFolders[]{{"account"}, {"name"}, {"role"}};
constexpr Member kRuntime[]{{"fallback_workflow"}};
constexpr Member kDraftAttachments[]{
    {"draft_id"},       {"id"},           {"position", Form::integer},
    {"filename"},       {"content_type"}, {"size", Form::integer},
    {"content_version"}};
// `id` is the table's integer id, while the log key and the statement's WHERE use `message_id`.
// `body_version` keeps the text form because the statement casts it to text.
constexpr Member kMessages[]{{"id", Form::integer},
                             {"message_id"},
                             {"account"},
                             {"from_addr"},
                             {"from_name"},
                             {"subject"},
                             {"date", Form::integer},
                             {"to_addrs", Form::lines},
                             {"cc_addrs", Form::lines},
                             {"delivered_to_addrs", Form::lines},
                             {"raw_size", Form::integer},
                             {"ingested_at"},
                             {"blocked_images", Form::integer},
                             {"snippet"},
                             {"body_version"}};

constexpr std::string_view kMessageSql =
    "SELECT message.id, message.message_id, message.account, message.from_addr,\n"
    "                            message.from_name, message.subject, message.date, "
    "message.to_addrs,\n"
    "                            message.cc_addrs, message.delivered_to_addrs, message.raw_size,\n"
    "                            message.ingested_at, message.blocked_images,\n"
    "                            message.snippet, CAST(message.body_version AS TEXT)\n"
    "                       FROM messages message WHERE message.message_id = ?1";

// An empty result sends `project` on to its own switch. A new collection needs a case in one of
// the two switches; because of the `default` here, one that is in neither shows up only at run
// time, as an internal error.
std::optional<Plain> plain(Collection collection) {
  switch (collection) {
    case Collection::messages: return Plain{kMessageSql, kMessages};
    case Collection::tags:
      return Plain{"SELECT message_id, tag, source FROM tags WHERE message_id = ?1 AND tag = ?2",
                   kTags};
    case Collection::attachments:
      return Plain{
          "SELECT message_id, part_id, filename, content_type, size, disposition, "
          "content_id\n                   FROM attachments WHERE message_id = ?1 AND "
          "part_id = ?2",
          kAttachments};
    case Collection::seen: return Plain{"SELECT message_id FROM seen WHERE message_id = ?1", kSeen};
    case Collection::screener:
      return Plain{"SELECT sender, verdict FROM screener WHERE sender = ?1", kScreener};
    case Collection::thread_state:
      return Plain{
          "SELECT thread, state, until, cancel, set_at FROM thread_state WHERE thread = ?1",
          kThreadState};
    case Collection::route:
      return Plain{"SELECT sender, view FROM route WHERE sender = ?1", kRoute};
    case Collection::note: return Plain{"SELECT thread, text FROM note WHERE thread = ?1", kNote};
    case Collection::thread_name:
      return Plain{"SELECT thread, name FROM thread_name WHERE thread = ?1", kThreadName};
    case Collection::thread_merge:
      return Plain{"SELECT source, target FROM thread_merge WHERE source = ?1", kThreadMerge};
    case Collection::folders:
      return Plain{"SELECT account, name, role FROM folders WHERE account = ?1 AND name = ?2",
                   kFolders};
    // The row is fixed in the SQL, which takes no parameter, so the key picks nothing here.
    case Collection::runtime:
      return Plain{"SELECT fallback_workflow FROM runtime WHERE id = 1", kRuntime};
    case Collection::draft_attachments:
      return Plain{
          "SELECT draft_id, id, position, filename, content_type, size,\n"
          "                        CAST(content_version AS TEXT)\n"
          "                   FROM draft_attachments WHERE draft_id = ?1 AND id = ?2",
          kDraftAttachments};
    default: return std::nullopt;
  }
}

Result<json::Value> column(const sqlite::Row& row, int index, Form form) {
  // Address lists are handled before the null test, so a NULL list becomes an empty array and not
  // null. A stored "a\nb" becomes ["a","b"].
  if (form == Form::lines) {
    json::Array lines;
    for (auto& line : address_lines(TRY(row.get<std::optional<std::string>>(index)))) {
      lines.emplace_back(json::String(line));
    }
    return json::Value(std::move(lines));
  }
  // NULL has to be caught before the typed reads below, which take the column as an integer or a
  // text.
  if (TRY(row.is_null(index))) return json::Value(nullptr);
  if (form == Form::integer) return json::Value(TRY(row.integer(index)));
  return json::Value(json::String(TRY(row.text(index))));
}

// Runs the one-row statement with the key's text elements as its parameters.
template <class Read>
ReplicaResult<std::optional<json::Value>> one_row(sqlite::Connection& db, std::string_view sql,
                                                  std::span<const json::Value> key, Read read) {
  // Text elements become ?1, ?2 and so on in key order: for tags, the key ["m1","work"] binds "m1"
  // to `message_id` and "work" to `tag`. An element of another type is skipped without leaving a
  // gap, so a text after it moves down one parameter.
  std::vector<std::string> texts;
  for (const auto& element : key) {
    if (element.is_string()) texts.emplace_back(element.get_string());
  }
  // Stays empty when the statement yields no row. That is a normal outcome and not an error:
  // `project` returns nothing, and `related` leaves the row out.
  std::optional<json::Value> value;
  std::vector<sqlite::Argument> arguments(texts.begin(), texts.end());
  TRY(db.visit(sql, arguments, [&](const sqlite::Row& row) -> Result<bool> {
    value = TRY(read(row));
    return false;
  }));
  return value;
}

Result<json::Value> stored_json(std::string_view text) { return json::parse(text); }

Result<json::Value> settings_value(const sqlite::Row& row) {
  json::Object value;
  value.emplace("active_workflow", TRY(column(row, 0, Form::text)));
  auto prefs = TRY(row.get<std::optional<std::string>>(1));
  // NULL and empty preferences both read as an empty object, since an empty text is not valid
  // JSON. The parsed text is nested as JSON and not quoted as a string.
  value.emplace("prefs", TRY(stored_json(prefs && !prefs->empty() ? *prefs : "{}")));
  return json::Value(std::move(value));
}

// The actions column holds JSON text, which is read into typed actions and written out again with
// the rule. The published form therefore follows the record's fields and not the stored text, and
// actions that cannot be read fail the whole projection.
Result<json::Value> rule_value(const sqlite::Row& row) {
  Rule rule{TRY(row.text(0)),
            TRY(row.integer(1)),
            TRY(row.text(2)),
            TRY(row.text(3)),
            TRY(json::read<std::vector<RuleAction>>(TRY(row.text(4)))),
            TRY(row.boolean(5))};
  return json::to_value(rule);
}

Result<json::Value> account_value(const sqlite::Row& row) {
  // The statement selects no password, so the vault is never asked to open one.
  auto vault = PasswordVault::beside("");
  return json::to_value(account_response(TRY(account_record(row, vault))));
}

// The columns are picked up by a shared row reader, as for accounts and identities, so the SELECT
// in `project` must keep the order which that reader expects.
Result<json::Value> draft_value(const sqlite::Row& row) {
  return json::to_value(TRY(draft_row(row)));
}

Result<json::Value> identity_value(const sqlite::Row& row) {
  return json::to_value(TRY(identity_record(row)));
}

}  // namespace

// Splits at newlines and drops a carriage return only where a newline follows it. Blank lines in
// the middle are kept, but a final newline adds no empty line: "a\r\n\nb\r" gives "a", "" and
// "b\r", while "a\n" gives just "a". NULL and empty text give no lines.
std::vector<std::string> address_lines(std::optional<std::string_view> text) {
  std::vector<std::string> lines;
  if (!text) return lines;
  std::string_view rest = *text;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    auto line = rest.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}

ReplicaResult<std::optional<json::Value>> project(sqlite::Connection& db, Collection collection,
                                                  std::string_view key) {
  // A key that does not decode for this collection is refused here, before a statement runs.
  auto elements = TRY(collection.key(key));
  if (auto table = plain(collection)) {
    return one_row(db, table->sql, elements, [&](const sqlite::Row& row) -> Result<json::Value> {
      json::Object value;
      // The index serves both the member array and the result row, which is why their orders must
      // agree.
      for (int i = 0; i < static_cast<int>(table->members.size()); ++i) {
        value.emplace(table->members[i].name, TRY(column(row, i, table->members[i].form)));
      }
      return json::Value(std::move(value));
    });
  }
  switch (collection) {
    case Collection::settings:
      return one_row(db, "SELECT active_workflow, prefs FROM settings WHERE id = 1", elements,
                     settings_value);
    case Collection::workflows:
      // The stored document is the whole value; the workflow's name is not added to it.
      return one_row(db, "SELECT document FROM workflows WHERE name = ?1", elements,
                     [](const sqlite::Row& row) -> Result<json::Value> {
                       return stored_json(TRY(row.text(0)));
                     });
    case Collection::rules:
      return one_row(db, "SELECT id, position, name, q, actions, enabled FROM rules WHERE id = ?1",
                     elements, rule_value);
    case Collection::accounts:
      // The literal NULL fills the fourth column, so `host` and the columns after it keep their
      // positions for the row reader.
      return one_row(db,
                     "SELECT name, provider, email, NULL, host, port, smtp_host, smtp_port,\n"
                     "                        session_url, display_name FROM accounts WHERE name "
                     "= ?1",
                     elements, account_value);
    case Collection::identities:
      return one_row(db,
                     "SELECT id, account, name, email, is_default, signature FROM identities "
                     "WHERE id = ?1",
                     elements, identity_value);
    case Collection::drafts:
      return one_row(db,
                     "SELECT id, from_addr, to_addr, subject, body_html, body_text, reply_to, "
                     "created_at, updated_at, cc_addr, bcc_addr\n"
                     "                       FROM drafts WHERE id = ?1",
                     elements, draft_value);
    default: break;
  }
  // Reached only by a collection that neither switch handles. It is reported as internal, status
  // 500, because the key itself has already decoded.
  return std::unexpected(
      ReplicaError::internal(std::format("collection {} has no projection", collection.name())));
}

namespace {

// ?1 is a JSON array of message ids. `connected` starts from the page's threads and repeatedly
// adds threads merged into one already found: with t2 merged into t1 and t3 into t2, a message in
// t1 brings in all three. UNION drops repeats, so a cycle of merges still ends. The walk does not
// go the other way: if t1 is merged into t0, the merge row of t1 is returned, as it is keyed by
// its source, but the rows of t0 are not.
constexpr std::string_view kRelated = R"(WITH RECURSIVE
           page(message_id) AS (SELECT value FROM json_each(?1)),
           sender(addr) AS (
               SELECT messages.from_addr FROM messages JOIN page USING (message_id)
           ),
           connected(thread) AS (
               SELECT messages.thread FROM messages JOIN page USING (message_id)
               UNION
               SELECT merge.source FROM thread_merge merge
               JOIN connected ON merge.target = connected.thread
           )
         SELECT collection, key FROM replica_changes
          WHERE deleted = 0 AND (
                (collection IN ('tags', 'attachments', 'seen')
                 AND json_extract(key, '$[0]') IN (SELECT message_id FROM page))
             OR (collection IN ('screener', 'route')
                 AND json_extract(key, '$[0]') IN (SELECT addr FROM sender))
             OR (collection IN ('thread_state', 'note', 'thread_name', 'thread_merge')
                 AND json_extract(key, '$[0]') IN (SELECT thread FROM connected))
          ))";

constexpr std::string_view kLiveRevision =
    "SELECT CAST(revision AS TEXT) FROM replica_changes\n"
    "              WHERE collection = ?1 AND key = ?2 AND deleted = 0";

}  // namespace

ReplicaResult<std::vector<ReplicaRelated>> related(sqlite::Connection& db,
                                                   std::span<const ReplicaRow> rows) {
  json::Array ids;
  for (const auto& row : rows) {
    // The rows must come from the messages collection, as their keys are decoded by its rules and
    // the first element is taken as the message id.
    auto key = TRY(Collection(Collection::messages).key(row.key));
    ids.push_back(std::move(key.front()));
  }
  // All ids travel as one JSON parameter, so the statement stays the same for any page size. An
  // empty page sends an empty array and finds nothing.
  auto pairs = TRY(db.query<std::string, std::string>(kRelated, json::write(json::Value(ids))));
  // The query has no ORDER BY; the set supplies the order by collection name and then key, and
  // drops repeated pairs.
  std::set<std::tuple<std::string, std::string>> ordered(pairs.begin(), pairs.end());
  std::vector<ReplicaRelated> found;
  for (const auto& [name, key] : ordered) {
    auto collection = TRY(Collection::named(name));
    // The pair was just read from a live log entry, so inside one transaction that entry is still
    // there to give its revision.
    auto revision = TRY(db.one<std::string>(kLiveRevision, name, key));
    auto value = TRY(project(db, collection, key));
    // A key that is live in the log but has no row in its table is left out.
    if (value) found.push_back({name, key, std::move(revision), *std::move(value)});
  }
  return found;
}

ReplicaResult<SqlValue> sql_value(const json::Value& element) {
  if (element.is_int64()) return SqlValue(element.get_int64());
  if (element.is_string()) return SqlValue(std::string(element.get_string()));
  // Numbers that get here are fractions, exponent forms or integers above the signed 64-bit range:
  // 1.5 and 9223372036854775808 are both refused.
  if (element.is_number()) {
    return std::unexpected(
        ReplicaError::bad_request("malformed_cursor", "cursor number must be an integer"));
  }
  // Left for null, booleans, arrays and objects.
  return std::unexpected(
      ReplicaError::bad_request("malformed_cursor", "cursor key has an invalid type"));
}

}  // namespace zarno::server::bucket::replica
