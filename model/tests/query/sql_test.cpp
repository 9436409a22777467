/*
 * Runs compiled queries on a small database and checks which messages they select, so it tests
 * what the SQL means and not how it is written. matching() compiles a query, places it in a WHERE
 * clause, plain or under NOT, and lists the ids in order. The fixture's three messages are chosen
 * so that terms meet missing values as well as matches. The last test feeds random text through
 * the same steps.
 */
#include <random>

#include <gtest/gtest.h>

#include "model/src/query.hpp"
#include "model/tests/support/database.hpp"
#include "platform/tests/support/results.hpp"

namespace zarno::model {
namespace {

using testing::Database;

// Three messages that differ in every column a term reads; the second has no subject or body and
// the third no sender, so that every term meets NULLs.
class QuerySql : public ::testing::Test {
 protected:
  QuerySql() {
    db.add({.id = "m1",
            .from = "ann@example.com",
            .subject = "Big deal today",
            .date = 100,
            .thread = "t1",
            .body = "let us talk",
            .to = "me@x.org\nbob@y.org"});
    db.add({.id = "m2", .from = "bob@news.example.org", .date = 200, .thread = "t2"});
    db.add({.id = "m3", .subject = "50%_off sale"});
    db.tag("m1", "dir:received");
    db.tag("m1", "to:me");
    db.tag("m2", "dir:received");
    db.tag("m2", "role:trash");
    db.tag("m3", "dir:sent");
    db.attach("m3", "2", "invoice.pdf", "application/pdf");
    // Membership of the inbox is written by hand, as no recompute runs in these tests.
    db.exec(R"(
      INSERT INTO screener VALUES ('ann@example.com', 'in');
      INSERT INTO note VALUES ('t1', 'call Ann tomorrow');
      INSERT INTO thread_state (thread, state, set_at) VALUES ('t2', 'later', '');
      INSERT INTO route VALUES ('bob@news.example.org', 'reading');
      INSERT INTO view_members VALUES ('inbox', 'm1', 100, 't1', 0);
    )");
  }

  // The messages the condition selects, or those it does not when `negated`.
  std::string matching(const Result<Query>& query, bool negated = false) {
    const SqlQuery condition = must(query).sql();
    // The values stay the same under NOT. SQL's NOT of NULL is NULL, which drops the row, so a
    // term must give 0 for a missing column if the negated form is to find it.
    const std::string where = negated ? "NOT (" + condition.sql + ")" : condition.sql;
    std::string ids;
    for (const auto& row :
         db.rows({"SELECT m.message_id FROM messages m WHERE " + where + " ORDER BY m.message_id",
                  condition.params})) {
      ids += (ids.empty() ? "" : " ") + *row.at(0);
    }
    return ids;
  }

  Database db;
};

TEST_F(QuerySql, EachTermSelectsWhatItNames) {
  struct Case {
    std::string_view query;
    std::string_view ids;
  };
  // domain: also takes subdomains, so example.org finds news.example.org, but ample.com does not
  // find example.com. A pattern is anchored where it has no *: from:*news.example fails because
  // the address goes on with .org. "deals" finds "deal", and a phrase needs its words in order in
  // the subject, while the note only has to contain them all. A missing sender counts as pending,
  // and a message without a note satisfies -note:ann.
  for (const Case& c : std::initializer_list<Case>{
           {"", "m1 m2 m3"},
           {"dir:received -role:trash", "m1"},
           {"subject:DEAL", "m1"},
           {"subject:50%_off", "m3"},
           {"subject:50_", ""},
           {"from:ann", "m1"},
           {"from:*@news.example.org", "m2"},
           {"from:news.example.org", "m2"},
           {"from:*news.example", ""},
           {"domain:example.org", "m2"},
           {"domain:example.com", "m1"},
           {"domain:ample.com", ""},
           {"to:me", "m1"},
           {"to:\"bob@\"", "m1"},
           {"verdict:in", "m1"},
           {"verdict:pending", "m2 m3"},
           {"verdict:out", ""},
           {"state:later", "m2"},
           {"route:reading", "m2"},
           {"deal", "m1"},
           {"deals", "m1"},
           {"invoice", "m3"},
           {"tomorrow", "m1"},
           {"\"call tomorrow\"", "m1"},
           {"\"deal today\"", "m1"},
           {"\"today deal\"", ""},
           {"note:call*", "m1"},
           {"note:ann*", ""},
           {"note:ANN", "m1"},
           {"-note:ann", "m2 m3"},
           {"deal OR state:later", "m1 m2"},
           {"(deal OR invoice) dir:sent", "m3"},
       }) {
    EXPECT_EQ(matching(Query::parse(c.query)), c.ids) << c.query;
  }
  EXPECT_EQ(matching(Query::parse_rule("view:inbox")), "m1");
}

TEST_F(QuerySql, NegatedConditionTakesMessagesWithoutTheColumn) {
  // m2 has no subject or body and m3 has no sender, yet both must appear in the results where
  // those columns are negated.
  EXPECT_EQ(matching(Query::parse("subject:deal"), true), "m2 m3");
  EXPECT_EQ(matching(Query::parse("body:talk"), true), "m2 m3");
  EXPECT_EQ(matching(Query::parse("domain:example.com"), true), "m2 m3");
  EXPECT_EQ(matching(Query::parse("from:*.org"), true), "m1 m3");
  EXPECT_EQ(matching(Query::parse("deal OR subject:sale"), true), "m2");
}

TEST_F(QuerySql, QueriesAtTheLimitsStillRun) {
  std::string deep;
  // Each group holds a phrase OR subject:x combined with the next group, down to domain:x.org. No
  // message matches, so the negated form must return all three.
  for (std::size_t i = 0; i < Query::kMaxDepth; ++i) deep += "(\"a b\" OR subject:x ";
  deep += "domain:x.org";
  for (std::size_t i = 0; i < Query::kMaxDepth; ++i) deep += ")";
  EXPECT_EQ(matching(Query::parse(deep), true), "m1 m2 m3");

  std::string crowded;
  // Each copy is a phrase of four words, which binds more values than a single word would.
  for (std::size_t i = 0; i < Query::kMaxTerms; ++i) crowded += "\"big deal today talk\" ";
  EXPECT_EQ(matching(Query::parse(crowded)), "");
}

// Whatever a user types gives rows or a parse error, never an SQL error.
TEST_F(QuerySql, AnyTextGivesRowsOrAParseError) {
  // The pieces mix full-text operators, SQL quotes, LIKE wildcards, query keys, control characters
  // and an invalid byte, so that they meet in unexpected combinations.
  const std::vector<std::string> pieces{
      "\"",     "(",      ")",        " ",       "OR",     "AND",   "NOT",
      "NEAR(",  "*",      "^",        "+",       ":",      "-",     "'",
      "\\",     "%",      "_",        "{",       "}",      ",",     "tag:",
      "from:",  "note:",  "subject:", "domain:", "to:",    "view:", "verdict:",
      "state:", "route:", "dir:x",    "a",       "b",      "é",     "\xe2\x80\x8b",
      "\xff",   "\x01",   "\x7f",     "\x1b",    "\u3000", "\"\"",  "col:x",
      "-x",     "is:"};
  // The fixed seed repeats the same texts in each run, so a failure can be reproduced.
  std::mt19937 random(20261228);
  std::size_t parsed = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const std::size_t length = random() % 12;
    for (std::size_t i = 0; i < length; ++i) {
      // About one draw in eight is a raw byte, which can be a NUL or break the UTF-8.
      if (random() % 8 == 0) {
        text += static_cast<char>(random() % 256);
      } else {
        text += pieces[random() % pieces.size()];
      }
    }
    for (bool rule : {false, true}) {
      auto query = Query::parse_with(text, rule);
      if (!query) continue;
      ++parsed;
      const SqlQuery condition = query->sql();
      for (std::string_view shape : {"{}", "NOT ({})"}) {
        const std::string where = std::vformat(shape, std::make_format_args(condition.sql));
        auto rows =
            db.query({"SELECT m.message_id FROM messages m WHERE " + where, condition.params});
        // The error is read only when the expectation fails, since GoogleTest evaluates the
        // streamed message in that case alone.
        EXPECT_TRUE(rows) << quoted(text) << ": " << rows.error().text();
      }
    }
  }
  // Of at most 6000 attempts more than 1000 must parse; otherwise the loop could pass while
  // running hardly any SQL.
  EXPECT_GT(parsed, 1000u);
}

}  // namespace
}  // namespace zarno::model
