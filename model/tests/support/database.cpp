/*
 * Opens a private in-memory SQLite database, loads the bucket's schema into it and gives tests two
 * ways in. exec runs parameterless SQL text, which the fixture writers build themselves, and query
 * runs one prepared statement with bound parameters. rows, value, run and plan all go through
 * query and so share its checks. Failures in query come back as a Result, while exec and the
 * helpers built on query end the test.
 */
#include "model/tests/support/database.hpp"

#include <array>
#include <format>

#include <sqlite3.h>

#include "platform/src/files.hpp"
#include "platform/tests/support/results.hpp"

namespace zarno::model::testing {

namespace {

// Owning the statement this way finalizes it on every return path of query, including the early
// failures.
struct Finalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// The text of one of the bucket's own schema files, so that the model's SQL runs against the very
// tables it is written for.
std::string schema_file(std::string_view name) {
  const std::string path = std::string(ZARNO_BUCKET_SCHEMA_DIR) + "/" + std::string(name);
  auto text = platform::files::read(path);
  if (!text) abort_test("cannot read the bucket schema " + path, {});
  return *std::move(text);
}

}  // namespace

// sqlite3_close refuses to close while a statement is still open, so query must have finalized its
// own before the database is destroyed.
void Database::Close::operator()(sqlite3* db) const { sqlite3_close(db); }

Database::Database() {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) abort_test("cannot open SQLite", {});
  // db_ must own the handle before the first exec, which reads it from there.
  db_.reset(db);
  // SQLite enforces foreign keys only on connections that ask for it, so this comes before any
  // table is filled.
  exec("PRAGMA foreign_keys = ON");
  for (std::string_view name : std::array{"bucket_main.sql", "bucket_second.sql",
                                          "bucket_fulltext.sql", "bucket_membership.sql"}) {
    exec(schema_file(name));
  }
}

Database::~Database() = default;

void Database::exec(std::string_view sql) {
  char* message = nullptr;
  // The copy supplies the terminating zero that sqlite3_exec needs and a string_view does not
  // promise.
  if (sqlite3_exec(db_.get(), std::string(sql).c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string why = message == nullptr ? "SQLite failed" : message;
    sqlite3_free(message);
    abort_test(why, std::source_location::current());
  }
}

Result<std::vector<Row>> Database::query(const SqlQuery& query) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db_.get(), query.sql.data(), static_cast<int>(query.sql.size()), &raw,
                         &tail) != SQLITE_OK) {
    return fail(std::format("{} in: {}", sqlite3_errmsg(db_.get()), query.sql));
  }
  Statement statement(raw);
  // Prepare compiles only the first statement and would silently leave the rest. For "SELECT 1;
  // SELECT 2" the tail is " SELECT 2", which fails here, while a trailing semicolon, space or
  // newline passes.
  if (std::string_view(tail, query.sql.data() + query.sql.size()).find_first_not_of(" \n;") !=
      std::string_view::npos) {
    return fail("more than one statement in: " + query.sql);
  }
  const int expected = sqlite3_bind_parameter_count(raw);
  if (expected != static_cast<int>(query.params.size())) {
    return fail(std::format("{} parameters for {} placeholders in: {}", query.params.size(),
                            expected, query.sql));
  }
  for (std::size_t i = 0; i < query.params.size(); ++i) {
    const std::string& param = query.params[i];
    // SQLite numbers parameters from 1, so params[0] binds to the first placeholder.
    // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
    sqlite3_bind_text(raw, static_cast<int>(i + 1), param.data(), static_cast<int>(param.size()),
                      SQLITE_TRANSIENT);
  }
  std::vector<Row> rows;
  for (;;) {
    const int step = sqlite3_step(raw);
    if (step == SQLITE_DONE) break;
    if (step != SQLITE_ROW)
      return fail(std::format("{} in: {}", sqlite3_errmsg(db_.get()), query.sql));
    Row& row = rows.emplace_back();
    for (int column = 0; column < sqlite3_column_count(raw); ++column) {
      // The type is asked before the text is read, because a conversion to text leaves it
      // undefined. NULL becomes an empty optional, but '' becomes an empty string.
      if (sqlite3_column_type(raw, column) == SQLITE_NULL) {
        row.emplace_back();
      } else {
        // The text is fetched before its byte count, so that the count describes the converted
        // text.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, column));
        row.emplace_back(std::string(text, sqlite3_column_bytes(raw, column)));
      }
    }
  }
  return rows;
}

std::vector<Row> Database::rows(const SqlQuery& query) { return must(this->query(query)); }

std::optional<std::string> Database::value(const SqlQuery& query) {
  auto found = rows(query);
  // No row and a NULL in the first column both give nullopt, so a caller cannot tell them apart.
  if (found.empty() || found.front().empty()) return std::nullopt;
  return found.front().front();
}

void Database::run(const std::vector<SqlQuery>& statements) {
  // No transaction is opened here: statements that ran before a failing one keep their effect.
  for (const SqlQuery& statement : statements) must(query(statement));
}

std::vector<std::string> Database::plan(const SqlQuery& query) {
  std::vector<std::string> details;
  for (const Row& row : rows({"EXPLAIN QUERY PLAN " + query.sql, query.params})) {
    // A query plan row holds id, parent, an unused column and then the detail, hence index 3.
    details.push_back(row.at(3).value_or(""));
  }
  return details;
}

void Database::add(const Message& message) {
  // A missing value becomes the bare keyword NULL; an empty string becomes '', which is a
  // different value in SQL.
  const auto text = [](const std::optional<std::string>& value) {
    return value ? "'" + *value + "'" : std::string("NULL");
  };
  exec(std::format(
      "INSERT INTO messages (message_id, account, from_addr, from_name, subject, date, body_text, "
      "snippet, to_addrs, thread, raw_size) VALUES ('{}', '{}', {}, {}, {}, {}, {}, {}, {}, {}, 0)",
      message.id, message.account, text(message.from), text(message.from_name),
      text(message.subject), message.date ? std::to_string(*message.date) : "NULL",
      text(message.body), text(message.snippet), text(message.to), text(message.thread)));
}

void Database::tag(std::string_view message_id, std::string_view tag, std::string_view source) {
  exec(std::format("INSERT INTO tags (message_id, tag, source) VALUES ('{}', '{}', '{}')",
                   message_id, tag, source));
}

void Database::attach(std::string_view message_id, std::string_view part_id,
                      std::optional<std::string> filename, std::string_view content_type,
                      std::string_view disposition, std::optional<std::string> content_id) {
  const auto text = [](const std::optional<std::string>& value) {
    return value ? "'" + *value + "'" : std::string("NULL");
  };
  // Every attachment gets the size 100.
  exec(std::format(
      "INSERT INTO attachments (message_id, part_id, filename, content_type, size, disposition, "
      "content_id) VALUES ('{}', '{}', {}, '{}', 100, '{}', {})",
      message_id, part_id, text(filename), content_type, disposition, text(content_id)));
}

}  // namespace zarno::model::testing
