/*
 * Tests where mail is placed, first as a pure decision from a set of facts, then from the rows of
 * a real bucket. The bucket tests store messages, let senders in and move conversations, then read
 * back the placement, the tags or the membership rows. A user's move is kept as a `landing:user:`
 * tag, and the tags and the membership have to change together, which is why some tests compare
 * the rows with a full rebuild. One test looks at the query plan instead of the result, since a
 * wrong plan would still give the right rows.
 */
#include "server/src/bucket/placement.hpp"

#include <gtest/gtest.h>

#include "server/tests/bucket/bucket_fixture.hpp"

namespace zarno::server {
namespace {

using bucket::Placement;
using bucket::PlacementFacts;
using testing::BucketFile;
using testing::received;
using testing::texts;
namespace place = bucket::place;

TEST(Placement, TheFirstRuleThatAppliesDecides) {
  // `requests` is a known view that is not routable, which tells the two lists apart. A user may
  // land a conversation there, but a rule or a route to it is passed over.
  const std::vector<std::string> views{"inbox", "reading", "requests"};
  const std::vector<std::string> routable{"inbox", "reading"};
  struct Case {
    PlacementFacts facts;
    Placement expected;
  };
  // Several cases also set facts of lower rank, to show which one wins: trash beats a user
  // landing, and a declined sender beats a rule. A landing in the unknown view `gone` is ignored
  // and, without a verdict, leaves the message waiting, as does the unknown verdict `maybe`. With
  // `requests` as the rule's view the decision falls through to the route, giving
  // `Routed{"reading"}`.
  const Case cases[] = {
      {{.trash = true, .user_landing = "reading"}, place::Trash{}},
      {{.junk = true}, place::Junk{}},
      {{.later = true, .verdict = "in", .route = "reading"}, place::Later{}},
      {{.user_landing = "requests"}, place::Moved{"requests"}},
      {{.user_landing = "gone"}, place::Waiting{}},
      {{.verdict = "out", .rule_view = "inbox", .rule_id = "r1"}, place::Declined{}},
      {{.verdict = "maybe"}, place::Waiting{}},
      {{.verdict = "in", .rule_view = "inbox", .rule_id = "r1", .route = "reading"},
       place::Rule{"r1", "inbox"}},
      {{.verdict = "in", .rule_view = "requests", .rule_id = "r1", .route = "reading"},
       place::Routed{"reading"}},
      {{.verdict = "in", .route = "requests"}, place::Approved{}},
  };
  for (const auto& [facts, expected] : cases) {
    EXPECT_EQ(bucket::decide_placement(facts, views, routable), expected) << expected.index();
  }
}

class Placing : public ::testing::Test {
 protected:
  // Narrows the bucket's placement query to one message, with the id bound as a parameter. It
  // suits only messages that have a place: sent mail yields no row, so the count check fails and
  // `at` throws.
  Placement placement_of(std::string_view id) {
    auto rows = must(bucket_.placed(workflow_, "m.message_id = ?",
                                    std::vector<std::string>{std::string(id)}, ""));
    EXPECT_EQ(rows.size(), 1u);
    return rows.at(0).placement;
  }

  // Members are built in the order of declaration, and each one here needs the one before: the
  // bucket opens the file, and the workflow is read from the bucket.
  BucketFile file_;
  Bucket bucket_ = file_.open();
  model::Workflow workflow_ = must(bucket_.active_workflow());
};

TEST_F(Placing, AConversationTakesTheUsersPlacementAndLeavesItsState) {
  must(bucket_.upsert_pulled(received("m1", "a@x", "t", 1)));
  must(bucket_.upsert_pulled(received("m2", "a@x", "t", 2)));
  // The sender is let in, so the placements below come from the conversation's own state and
  // landing and not from a missing verdict.
  must(bucket_.connection().run("INSERT INTO screener(sender, verdict) VALUES ('a@x', 'in')"));
  must(bucket_.set_thread_state("t", "later", std::nullopt, std::nullopt));
  EXPECT_EQ(placement_of("m1"), Placement(place::Later{}));

  // The second move has to replace the first landing, so only one landing value may remain across
  // the conversation's messages.
  must(bucket_.move_thread_to_view("t", "inbox"));
  must(bucket_.move_thread_to_view("t", "reading"));
  EXPECT_EQ(texts(bucket_, "SELECT DISTINCT tag FROM tags WHERE tag GLOB 'landing:*'"),
            std::vector<std::string>{"landing:user:reading"});
  EXPECT_EQ(placement_of("m1"), Placement(place::Moved{"reading"}));
  // A later arrival shares the conversation's placement.
  must(bucket_.upsert_pulled(received("m3", "a@x", "t", 3)));
  EXPECT_EQ(placement_of("m3"), Placement(place::Moved{"reading"}));
  // Three messages are stored, but the view counts conversations.
  EXPECT_EQ(must(bucket_.view_count("reading", "")), 1);
}

TEST_F(Placing, MovingAConversationWhoseLandingTagCameWithTheMailMovesItsMembership) {
  auto message = received("m1", "a@x", "t", 1);
  // A landing tag that arrives with the mail does not place the conversation, as the assertion
  // below finds it in `inbox`. The move then asks for a tag that is already there, and must change
  // the membership all the same.
  message.tags.push_back("landing:user:records");
  must(bucket_.upsert_pulled(message));
  // The verdict is written with raw SQL, so it goes between `begin_write` and `commit`, after
  // which the membership has to show the sender as let in.
  auto write = must(bucket_.begin_write());
  must(bucket_.connection().run("INSERT INTO screener(sender, verdict) VALUES ('a@x', 'in')"));
  must(bucket_.commit(std::move(write)));
  ASSERT_EQ(texts(bucket_, "SELECT view FROM view_members WHERE view IN ('inbox', 'records')"),
            std::vector<std::string>{"inbox"});

  must(bucket_.move_thread_to_view("t", "records"));
  EXPECT_EQ(texts(bucket_, "SELECT view FROM view_members WHERE view IN ('inbox', 'records')"),
            std::vector<std::string>{"records"});
  EXPECT_EQ(testing::membership_rows(bucket_), testing::rebuilt_membership_rows(bucket_));
}

// Started from the tag index, the conversation's user landing would walk every user tag of the
// bucket for each message; the conversation's messages must stay the outer loop.
TEST_F(Placing, TheUsersLandingIsFoundFromTheConversationNotTheTagIndex) {
  // One long conversation and one short one placed by the user: from the statistics alone, the
  // few user landings look cheaper to start from than the long conversation's messages.
  for (int i = 0; i < 60; ++i) {
    // Message m0 is the whole of conversation `u`, and the other 59 make up `t`.
    must(bucket_.upsert_pulled(received(std::format("m{}", i), "a@x", i == 0 ? "u" : "t", i)));
  }
  must(bucket_.move_thread_to_view("u", "reading"));
  // Gives the planner real statistics on this uneven data. Without them the misleading choice
  // would not be put to the test.
  must(bucket_.connection().run("ANALYZE"));
  std::string plan;
  for (const auto& [id, parent, unused, detail] :
       must(bucket_.connection().query<std::int64_t, std::int64_t, std::int64_t, std::string>(
           "EXPLAIN QUERY PLAN " + bucket::placement_statement("m.message_id = ?", ""), "m1"))) {
    plan += detail + "\n";
  }
  EXPECT_NE(plan.find("SEARCH p USING"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("tags_by_tag"), std::string::npos) << plan;
}

TEST_F(Placing, RestoringAConversationArchivesItsTrashedMessages) {
  auto trashed = received("m1", "a@x", "t", 1);
  trashed.tags.push_back("role:trash");
  must(bucket_.upsert_pulled(trashed));
  auto write = must(bucket_.begin_write());
  // With `true` as the last argument, a trashed message loses `role:trash` and gains
  // `role:archive`, and no folder tag is left on it.
  must(bucket::put_thread_in_view(bucket_.connection(), "t", "inbox", true));
  must(bucket_.commit(std::move(write)));
  EXPECT_EQ(texts(bucket_, "SELECT tag FROM tags WHERE tag GLOB 'role:*' OR tag GLOB 'folder:*'"),
            std::vector<std::string>{"role:archive"});
}

TEST_F(Placing, SentMailHasNoPlaceButItsConversationDoes) {
  must(bucket_.upsert_pulled(received("in1", "a@x", "t", 1)));
  auto junk = received("in2", "a@x", "t", 3);
  junk.tags.push_back("role:junk");
  must(bucket_.upsert_pulled(junk));
  auto sent = received("out", "me@x", "t", 2);
  // The whole list is replaced, not extended, so nothing that `received` puts on incoming mail
  // stays on the sent message.
  sent.tags = {"thread:t", "dir:sent"};
  must(bucket_.upsert_pulled(sent));
  EXPECT_TRUE(must(bucket_.placed(workflow_, "m.message_id = 'out'", {}, "")).empty());

  // An id that is not stored gets no entry at all, so two ids give one placement.
  auto placements =
      must(bucket_.conversation_placements(workflow_, std::vector<std::string>{"out", "unknown"}));
  ASSERT_EQ(placements.size(), 1u);
  EXPECT_EQ(placements.at("out"), Placement(place::Waiting{}));  // From in1, not the junk one.
}

TEST_F(Placing, ReplacingThePlacementWithNothingRemovesEveryFolderAndRole) {
  auto message = received("m1", "a@x", "t", 1);
  message.tags.push_back("role:inbox");
  must(bucket_.upsert_pulled(message));
  must(bucket::replace_placement(bucket_.connection(), "m1", {}));
  EXPECT_TRUE(texts(bucket_, "SELECT tag FROM tags WHERE tag GLOB 'role:*' OR tag GLOB 'folder:*'")
                  .empty());
  // Listed in sorted order, as the query returns them. The message has no placement tags left at
  // this point, so both must come from this call.
  const std::vector<std::string> moved{"folder:Archive", "role:archive"};
  must(bucket::replace_placement(bucket_.connection(), "m1", moved));
  EXPECT_EQ(texts(bucket_,
                  "SELECT tag FROM tags WHERE tag GLOB 'role:*' OR tag GLOB 'folder:*' "
                  "ORDER BY tag"),
            moved);
}

}  // namespace
}  // namespace zarno::server
