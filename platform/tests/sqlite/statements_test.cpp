/*
 * Checks how a connection turns SQL text and arguments into statements: parameters must match in
 * number, a text must hold exactly one statement, and failures carry a message and a code. The
 * later tests look at the cache behind this, where a prepared statement is kept under its text,
 * reset for reuse and dropped when others push it out. They see the cache from outside, through
 * SQLite's own list of a connection's prepared statements. Since that list covers whatever the
 * connection prepared, the fixture's CREATE TABLE shows up in it as well.
 */
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/sqlite/database.hpp"

namespace platform::sqlite {
namespace {

// Gives each test an empty table whose column a is UNIQUE, so that a repeated value can make an
// insert fail or be ignored, while b takes anything.
class Statements : public Database {
 protected:
  void SetUp() override { must(db.run("CREATE TABLE t(a UNIQUE, b)")); }

  std::int64_t rows() { return must(db.one<std::int64_t>("SELECT count(*) FROM t")); }
};

TEST_F(Statements, ParametersMustFillEveryPositionBeforeAnythingRuns) {
  const std::vector<std::string> one{"x"};
  const std::vector<std::string> three{"x", "y", "z"};
  struct Case {
    std::string_view what;
    Result<std::int64_t> outcome;
    std::string_view error;  // Empty when the insert is to succeed.
  };
  // The inserts run while this array is built, in the order written, so all have been carried out
  // before the first check. A list spreads over the positions and later arguments follow it: {"x"}
  // and "5" fill two. A number used twice counts as one position, so "y" alone gives the row y,
  // yb.
  const Case cases[] = {
      {"one short", db.run("INSERT INTO t VALUES (?1, ?2)", 1),
       "statement takes 2 parameters, 1 given"},
      {"one more", db.run("INSERT INTO t VALUES (?1, ?2)", 1, 2, 3),
       "statement takes 2 parameters, 3 given"},
      {"a list too long", db.run("INSERT INTO t VALUES (?, ?)", three),
       "statement takes 2 parameters, 3 given"},
      {"a list and one more", db.run("INSERT INTO t VALUES (?, ?)", one, "5"), ""},
      {"a number used twice", db.run("INSERT INTO t VALUES (?1, ?1 || 'b')", "y"), ""},
  };
  for (const Case& c : cases) {
    if (c.error.empty()) {
      // The -1 stands in for a failure, so a failed insert shows as a mismatch instead of ending
      // the test.
      EXPECT_EQ(c.outcome.value_or(-1), 1) << c.what;
    } else {
      // Has to stop the test if it does not hold, because the next lines read an error that would
      // not be there.
      ASSERT_FALSE(c.outcome.has_value()) << c.what;
      EXPECT_EQ(c.outcome.error().text(), c.error) << c.what;
      EXPECT_TRUE(c.outcome.error().is(Code::range)) << c.what;
    }
  }
  // Exactly the rows of the two accepted cases are there, so the refused ones wrote nothing.
  EXPECT_EQ(must(db.query<std::string, std::string>("SELECT a, b FROM t ORDER BY a")),
            (std::vector<std::tuple<std::string, std::string>>{{"x", "5"}, {"y", "yb"}}));
}

TEST_F(Statements, OneTextHoldsOneStatement) {
  // The rest of the text need not be valid to be refused: "SELEC" gives this error and not a
  // syntax error. In the third text an empty statement stands between the two and does not hide
  // the second.
  for (const std::string_view sql :
       {"INSERT INTO t VALUES (1, 2); DROP TABLE t", "INSERT INTO t VALUES (1, 2); SELEC",
        "INSERT INTO t VALUES (1, 2);; INSERT INTO t VALUES (3, 4);"}) {
    const Error error = must_fail(db.run(sql));
    EXPECT_EQ(error.text(), "SQL text holds more than one statement") << sql;
    EXPECT_TRUE(error.is(Code::misuse));
  }
  EXPECT_EQ(rows(), 0) << "nothing of a refused text runs";

  // The first text is a view with a null data pointer, which must be answered like the blank ones.
  for (const std::string_view sql : {std::string_view(), std::string_view("  "),
                                     std::string_view("-- nothing\n"), std::string_view(";")}) {
    EXPECT_EQ(must_fail(db.run(sql)).text(), "SQL text holds no statement") << quoted(sql);
  }
  EXPECT_EQ(must(db.run("INSERT INTO t VALUES (1, 2); -- the end\n /* really */ ;")), 1)
      << "blanks, semicolons and comments may follow";
}

TEST_F(Statements, RunCountsTheRowsItChangesAndRefusesRows) {
  for (int a = 1; a <= 3; ++a) EXPECT_EQ(must(db.run("INSERT INTO t VALUES (?1, 0)", a)), 1);
  EXPECT_EQ(db.last_insert_rowid(), 3);
  EXPECT_EQ(must(db.run("UPDATE t SET b = b + 1")), 3);
  EXPECT_EQ(db.changes(), 3);
  // SQLite's own change count is left alone by CREATE INDEX and would still say 3 from the update,
  // so run cannot simply pass that count on.
  EXPECT_EQ(must(db.run("CREATE INDEX t_b ON t(b)")), 0) << "not the update's count";
  EXPECT_EQ(must(db.run("DELETE FROM t WHERE a > ?1", 5)), 0);
  // The row with a = 1 exists already, so the insert succeeds without changing anything.
  EXPECT_EQ(must(db.run("INSERT OR IGNORE INTO t VALUES (1, 0)")), 0);

  const Error error = must_fail(db.run("SELECT a FROM t"));
  EXPECT_EQ(error.text(), "statement gives rows, which only a query reads");
  EXPECT_TRUE(error.is(Code::misuse));
}

TEST_F(Statements, FailuresCarrySQLiteMessageAndCode) {
  must(db.run("INSERT INTO t VALUES (1, 2)"));
  struct Case {
    Error error;
    Code code;
    std::string_view text;
  };
  // Again the calls run as the array is built; the row inserted above is what makes (1, 3) break
  // the UNIQUE rule.
  const Case cases[] = {
      {must_fail(db.run("INSERT INTO t VALUES (1, 3)")), Code::constraint,
       "UNIQUE constraint failed: t.a"},
      {must_fail(db.run("SELEC 1")), Code::error, R"(near "SELEC": syntax error)"},
      {must_fail(db.one<int>("SELECT x FROM nowhere")), Code::error, "no such table: nowhere"},
      {must_fail(Connection::open(path("missing.db"), {.access = Access::read_only})),
       Code::cannot_open, "unable to open database file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.text(), c.text);
    EXPECT_TRUE(c.error.is(c.code)) << c.text;
  }

  std::ofstream(path("notes.txt")) << "these are not the pages of a database, only some words\n";
  // Opening succeeds because SQLite does not read the file's header until it first needs a page;
  // the fault comes out with the first query.
  Connection foreign = must(Connection::open(path("notes.txt")));
  const Error error = must_fail(foreign.one<int>("SELECT count(*) FROM sqlite_master"));
  EXPECT_EQ(error.text(), "file is not a database");
  EXPECT_TRUE(error.is(Code::not_a_database));
}

// The prepared statements of the connection, as SQLite lists them: the text and how often each ran.
std::vector<std::tuple<std::string, std::int64_t>> prepared(Connection& db) {
  // The filter keeps this query out of its own answer, as it is a prepared statement of the same
  // connection too.
  return must(db.query<std::string, std::int64_t>(
      "SELECT sql, run FROM sqlite_stmt WHERE sql NOT LIKE '%sqlite_stmt%' ORDER BY sql"));
}

TEST_F(Statements, AreKeptAndReusedResetForTheSameText) {
  constexpr std::string_view insert = "INSERT INTO t VALUES (?1, ?2)";
  constexpr std::string_view first = "SELECT a FROM t ORDER BY a";
  for (int a = 1; a <= 3; ++a) must(db.run(insert, a, "x"));
  // A query that reads only its first row leaves the statement mid-way; it must start over.
  EXPECT_EQ(must(db.one<int>(first)), 1);
  EXPECT_EQ(must(db.one<int>(first)), 1);
  // The same text asked for again while it runs gets a statement of its own.
  std::vector<int> nested;
  // The outer statement is in the middle of its rows here, so resetting and sharing it for the
  // inner query would upset the walk.
  must(db.each(first, {}, [&](const Row& row) {
    nested.push_back(must(row.get<int>(0)) * 10 + must(db.one<int>(first)));
  }));
  // The outer rows 1, 2 and 3 give the tens, and the inner query starts at its first row each
  // time, adding 1: 11, 21, 31. The inner statement thus runs three times, which is the count
  // listed below.
  EXPECT_EQ(nested, (std::vector<int>{11, 21, 31}));

  // One statement for each text, the nested one kept in place of the first.
  EXPECT_EQ(prepared(db), (std::vector<std::tuple<std::string, std::int64_t>>{
                              {"CREATE TABLE t(a UNIQUE, b)", 1},
                              {std::string(insert), 3},
                              {std::string(first), 3},
                          }));
}

TEST_F(Statements, TheLeastRecentlyUsedGoesBeyondTheCacheSize) {
  Connection small = open({.cached_statements = 2});
  // With room for two, "SELECT 3" pushes out "SELECT 1". "SELECT 2" is still there when asked for
  // again, so its count goes to 2 instead of starting over in a new statement.
  for (const std::string_view sql : {"SELECT 1", "SELECT 2", "SELECT 3", "SELECT 2"}) {
    must(small.one<int>(sql));
  }
  EXPECT_EQ(prepared(small), (std::vector<std::tuple<std::string, std::int64_t>>{
                                 {"SELECT 2", 2},
                                 {"SELECT 3", 1},
                             }));
}

}  // namespace
}  // namespace platform::sqlite
