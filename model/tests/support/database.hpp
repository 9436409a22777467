#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/src/sql_query.hpp"
#include "platform/src/error.hpp"

struct sqlite3;

namespace zarno::model::testing {

// One result row, every value read as text; NULL reads as none.
using Row = std::vector<std::optional<std::string>>;

// A message of the fixture; what is left out stays NULL (or takes the default shown).
struct Message {
  std::string id;
  std::optional<std::string> from;
  std::optional<std::string> subject;
  std::optional<std::int64_t> date;
  std::optional<std::string> thread;
  std::optional<std::string> body;
  std::optional<std::string> to;
  std::optional<std::string> from_name;
  std::optional<std::string> snippet;
  std::string account = "work";
};

// An in-memory SQLite database with the bucket tables that the model's SQL touches, the way the
// store binds a query (every parameter as text, by position), and a few writers for fixtures.
class Database {
 public:
  Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Runs statements without parameters; an error ends the test.
  void exec(std::string_view sql);

  // Runs one statement, binding its parameters as the store does: a parameter count that differs
  // from the statement's fails before it runs.
  Result<std::vector<Row>> query(const SqlQuery& query);

  // The rows of a statement that must succeed.
  std::vector<Row> rows(const SqlQuery& query);

  // The single text of a statement's first row and column.
  std::optional<std::string> value(const SqlQuery& query);

  // Runs each statement in order; the first failure ends the test.
  void run(const std::vector<SqlQuery>& statements);

  // The detail lines of the statement's query plan.
  std::vector<std::string> plan(const SqlQuery& query);

  void add(const Message& message);
  void tag(std::string_view message_id, std::string_view tag,
           std::string_view source = "normalize");
  void attach(std::string_view message_id, std::string_view part_id,
              std::optional<std::string> filename, std::string_view content_type,
              std::string_view disposition = "attachment",
              std::optional<std::string> content_id = std::nullopt);

 private:
  struct Close {
    void operator()(sqlite3* db) const;
  };
  std::unique_ptr<sqlite3, Close> db_;
};

}  // namespace zarno::model::testing
