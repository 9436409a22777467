/*
 * Checks how stored rows become the public JSON of a replica. project turns one key of a
 * collection into a value, or into nothing when the row is absent, and related gathers the rows
 * that belong with a page of messages. sql_value turns a number or text from a cursor into a value
 * for a query. The tests write rows by SQL and compare the exact JSON, including member order.
 */
#include "server/src/bucket/replica/projection.hpp"

#include <gtest/gtest.h>

#include "server/tests/support/replica_fixture.hpp"

namespace zarno::server::bucket::replica {
namespace {

using testing::arriving;
using testing::run_sql;

class ReplicaProjection : public ::testing::Test {
 protected:
  // Returns "none" for a missing row, while a projection that fails is caught by must() and so is
  // not mistaken for absence.
  std::string value(Collection collection, std::string_view key) {
    auto projected = must(project(db_, collection, key));
    return projected ? json::write(*projected) : "none";
  }

  testing::ReplicaFiles files_;
  Bucket bucket_ = files_.open();
  // Refers into bucket_, so it has to be declared after it.
  sqlite::Connection& db_ = bucket_.connection();
};

TEST_F(ReplicaProjection, MessagesSplitAddressListsAndGiveTheBodyVersionAsText) {
  must(bucket_.upsert_pulled(arriving("m1", "ann@x", "t1", 10)));
  // Covers the line endings: CRLF separates like LF, and a final newline adds no entry. An empty
  // line in the middle is kept as "", while an empty column gives an empty list.
  run_sql(bucket_,
          "UPDATE messages SET to_addrs = 'a@x' || char(13, 10) || 'b@x' || char(10), "
          "cc_addrs = 'a@x' || char(10, 10) || 'b@x', delivered_to_addrs = '', body_version = 3");
  auto id = must(db_.one<std::int64_t>("SELECT id FROM messages"));
  auto message = *must(project(db_, Collection::messages, R"(["m1"])"));
  // The views point into message, which has to outlive them. Comparing a vector also fixes the
  // order of the members.
  std::vector<std::string_view> names;
  for (const auto& member : message.as_object()) names.push_back(member.key());
  EXPECT_EQ(names, (std::vector<std::string_view>{
                       "id", "message_id", "account", "from_addr", "from_name", "subject", "date",
                       "to_addrs", "cc_addrs", "delivered_to_addrs", "raw_size", "ingested_at",
                       "blocked_images", "snippet", "body_version"}));
  EXPECT_EQ(message.at("id"), json::Value(id));
  EXPECT_EQ(message.at("from_name"), json::Value(nullptr));
  EXPECT_EQ(json::write(message.at("to_addrs")), R"(["a@x","b@x"])");
  EXPECT_EQ(json::write(message.at("cc_addrs")), R"(["a@x","","b@x"])");
  EXPECT_EQ(json::write(message.at("delivered_to_addrs")), "[]");
  EXPECT_EQ(message.at("body_version"), json::Value("3"));
  EXPECT_EQ(address_lines(std::nullopt), std::vector<std::string>{});
  EXPECT_EQ(value(Collection::messages, R"(["gone"])"), "none");
  // A key of the wrong type is an error, unlike the well-formed key of a missing row above.
  EXPECT_EQ(must_fail(project(db_, Collection::messages, "[1]")).code, "invalid_key");
}

TEST_F(ReplicaProjection, RecordTablesTakeTheirOwnJsonForms) {
  // The account has a password so that the expected JSON can show it is left out. The draft's
  // empty cc_addr likewise yields no member, although its unset body_text and reply_to appear as
  // null.
  run_sql(bucket_, R"(
    INSERT INTO accounts(name, provider, email, password, port) VALUES ('a', 'imap', 'a@x', 'secret', 993);
    INSERT INTO identities(id, account, email, is_default) VALUES (12, 'a', 'a@x', 1);
    INSERT INTO drafts(id, from_addr, to_addr, subject, body_html, created_at, updated_at, cc_addr)
      VALUES ('d1', 'a@x', 'b@x', 's', '<p>', 't0', 't1', '');
    INSERT INTO workflows(name, document) VALUES ('w', '{"views":[]}');
    INSERT INTO rules(id, position, name, q, actions, enabled)
      VALUES ('r1', 0, 'n', 'from:x', '[{"type":"add_tag","tag":"x"}]', 1);
    INSERT OR REPLACE INTO settings(id, active_workflow, prefs) VALUES (1, NULL, '');
  )");
  EXPECT_EQ(value(Collection::accounts, R"(["a"])"),
            R"({"name":"a","provider":"imap","email":"a@x","host":null,"port":993,)"
            R"("smtp_host":null,"smtp_port":null,"session_url":null,"display_name":null})");
  // The integer id 12 comes out as the string "12", matching the string keys of this collection,
  // and the stored 1 becomes true.
  EXPECT_EQ(value(Collection::identities, R"(["12"])"),
            R"({"id":"12","account":"a","name":null,"email":"a@x","is_default":true,)"
            R"("signature":null})");
  EXPECT_EQ(value(Collection::drafts, R"(["d1"])"),
            R"({"id":"d1","from":"a@x","to":"b@x","subject":"s","body_html":"<p>",)"
            R"("body_text":null,"reply_to":null,"created_at":"t0","updated_at":"t1"})");
  // The stored document is itself the value, with no object around it giving the name.
  EXPECT_EQ(value(Collection::workflows, R"(["w"])"), R"({"views":[]})");
  EXPECT_EQ(value(Collection::rules, R"(["r1"])"),
            R"({"id":"r1","position":0,"name":"n","q":"from:x",)"
            R"("actions":[{"type":"add_tag","tag":"x"}],"enabled":true})");
  // Empty prefs text reads as an empty object, so a reader gets an object either way.
  EXPECT_EQ(value(Collection::settings, "[1]"), R"({"active_workflow":null,"prefs":{}})");

  run_sql(bucket_, R"(UPDATE settings SET prefs = '{"a":[1]}')");
  EXPECT_EQ(value(Collection::settings, "[1]"), R"({"active_workflow":null,"prefs":{"a":[1]}})");
  // Stored JSON that is unusable is an internal error: "{" does not parse, and "{}" parses but is
  // not the array that actions needs.
  run_sql(bucket_, "UPDATE settings SET prefs = '{'; UPDATE rules SET actions = '{}'");
  EXPECT_EQ(must_fail(project(db_, Collection::settings, "[1]")).code, "internal_error");
  EXPECT_EQ(must_fail(project(db_, Collection::rules, R"(["r1"])")).code, "internal_error");
}

TEST_F(ReplicaProjection, RelatedRowsFollowThreadsMergedIntoThePageInKeyOrder) {
  must(bucket_.upsert_pulled(arriving("m1", "ann@x", "A", 10)));
  must(bucket_.upsert_pulled(arriving("m2", "bob@x", "C", 10)));
  // Threads A and B are merged into each other, so following merges must cope with a cycle. Thread
  // C and its merge from A2 belong to m2 and serve as rows that must stay out.
  run_sql(bucket_, R"(
    INSERT INTO seen(message_id) VALUES ('m1');
    INSERT INTO screener(sender, verdict) VALUES ('ann@x', 'in');
    INSERT INTO route(sender, view) VALUES ('ann@x', 'feed');
    INSERT INTO note(thread, text) VALUES ('A', 'a'), ('B', 'b'), ('C', 'c');
    INSERT INTO thread_merge(source, target) VALUES ('B', 'A'), ('A', 'B'), ('A2', 'C');
  )");
  // The page holds just m1, in thread A from ann@x. That brings its seen row, the sender's route
  // and screener rows, and the notes and merges of both A and B.
  auto found = must(related(db_, std::vector<ReplicaRow>{{R"(["m1"])", "1", nullptr}}));
  std::vector<std::string> keys;
  keys.reserve(found.size());
  for (const auto& row : found) keys.push_back(row.collection + " " + row.key);
  // Tags are split off because their number depends on what the pulled message gets; the other
  // rows can then be compared exactly.
  std::vector<std::string> tags;
  for (const auto& key : keys) {
    if (key.starts_with("tags ")) tags.push_back(key);
  }
  EXPECT_FALSE(tags.empty());
  std::vector<std::string> others;
  for (const auto& key : keys) {
    if (!key.starts_with("tags ")) others.push_back(key);
  }
  EXPECT_EQ(others,
            (std::vector<std::string>{R"(note ["A"])", R"(note ["B"])", R"(route ["ann@x"])",
                                      R"(screener ["ann@x"])", R"(seen ["m1"])",
                                      R"(thread_merge ["A"])", R"(thread_merge ["B"])"}));
  // Sorting is checked over the whole list, tags included, as related rows come back in collection
  // and key order.
  EXPECT_TRUE(std::ranges::is_sorted(keys));
  EXPECT_TRUE(must(related(db_, std::vector<ReplicaRow>{})).empty());
}

TEST(ReplicaSqlValue, TakesIntegersAndTextsOnly) {
  EXPECT_EQ(must(sql_value(json::Value(5))), SqlValue(std::int64_t{5}));
  EXPECT_EQ(must(sql_value(json::Value(-3))), SqlValue(std::int64_t{-3}));
  EXPECT_EQ(must(sql_value(json::Value("x"))), SqlValue(std::string("x")));
  // 1.0 is refused although it is whole, because it is stored as a floating-point number. Two to
  // the power of 63 is one more than the largest signed 64-bit integer, so it must be refused and
  // not wrap to a negative value.
  for (const auto& number :
       {json::Value(1.0), json::Value(2.5), json::Value(std::uint64_t{1} << 63)}) {
    EXPECT_EQ(must_fail(sql_value(number)).message, "cursor number must be an integer");
  }
  for (const auto& other : {json::Value(true), json::Value(nullptr), json::Value(json::Array{})}) {
    EXPECT_EQ(must_fail(sql_value(other)).message, "cursor key has an invalid type");
  }
}

}  // namespace
}  // namespace zarno::server::bucket::replica
