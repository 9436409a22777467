/*
 * Checks that the earlier state of a sender or a conversation can be put back into the bucket:
 * screener verdict, route, thread state and landing tags. The fixture seeds three messages; a test
 * then changes the bucket through its usual calls or plain SQL, runs a restore and compares the
 * rows left in the tables. The last test covers the JSON form of the records that hold the earlier
 * state.
 */
#include "server/src/bucket/assistant_undo.hpp"

#include "server/tests/records/records_fixture.hpp"

namespace zarno::server {
namespace {

using bucket::assistant_undo::HeldState;
using bucket::assistant_undo::Landing;
using bucket::assistant_undo::SenderDecision;
using testing::mail;

class AssistantUndo : public testing::RecordsTest {
 protected:
  void SetUp() override {
    // a@x writes in both t1 and t2, so a sender restore reaches across conversations, while t1
    // also holds a message from b@x.
    store(mail("m1", "a@x", "t1", 1));
    store(mail("m2", "b@x", "t1", 2));
    store(mail("m3", "a@x", "t2", 3));
  }
  // Printing the source tells a placement made by the user from one made by a rule.
  std::vector<std::string> placements() {
    return rows(
        "SELECT message_id || ' ' || tag || ' ' || source FROM tags "
        "WHERE tag GLOB 'landing:*' ORDER BY message_id, tag");
  }
  // A table without a row for the sender adds no line, so a cleared verdict or route shows up as a
  // missing element.
  std::vector<std::string> sender_state() {
    return rows(
        "SELECT 'verdict ' || verdict FROM screener WHERE sender = 'a@x' "
        "UNION ALL SELECT 'route ' || view FROM route WHERE sender = 'a@x'");
  }
  // In SQLite, joining text with NULL gives NULL, so each optional column is turned into "-"
  // first.
  std::vector<std::string> thread_state() {
    return rows(
        "SELECT thread || ' ' || state || ' ' || ifnull(until, '-') || ' ' || "
        "ifnull(cancel, '-') || ' ' || set_at FROM thread_state ORDER BY thread");
  }
};

TEST_F(AssistantUndo, ASenderGetsBackItsVerdictRouteAndPlacements) {
  must(bucket_.route_sender("a@x", "reading", true));
  // m3 already has the tag from a rule. The restore must leave that source alone, while m1, which
  // lacks the tag, gets it with source "user".
  must(bucket_.connection().run(
      "INSERT INTO tags(message_id, tag, source) VALUES ('m3', 'landing:user:records', 'rule:r')"));
  // The absent route must delete the "reading" route set above, and "gone" names no stored
  // message, so its landing is skipped without failing the restore.
  const SenderDecision decision{model::Verdict::out,
                                std::nullopt,
                                {{"m1", "landing:user:records"},
                                 {"m3", "landing:user:records"},
                                 {"gone", "landing:user:records"}}};
  // The second run starts from the restored state and must end in the same one, with no duplicate
  // tags or errors.
  for (int run = 0; run < 2; ++run) {
    must(bucket_.restore_assistant_sender("a@x", decision));
    EXPECT_EQ(sender_state(), std::vector<std::string>{"verdict out"});
    EXPECT_EQ(placements(), (std::vector<std::string>{"m1 landing:user:records user",
                                                      "m3 landing:user:records rule:r"}));
  }
  // A pending verdict is stored as no screener row at all, so only the route is left.
  must(bucket_.restore_assistant_sender("a@x", {model::Verdict::pending, "records", {}}));
  EXPECT_EQ(sender_state(), std::vector<std::string>{"route records"});
}

TEST_F(AssistantUndo, AConversationGetsBackItsStateAndOnlyTheRecordedUserPlacements) {
  must(bucket_.set_thread_state("t1", "later", std::nullopt, std::nullopt));
  must(bucket_.restore_assistant_thread("t1", std::nullopt, std::nullopt));
  EXPECT_TRUE(thread_state().empty());

  must(bucket_.move_thread_to_view("t1", "reading"));
  // set_at comes back as recorded, not as the time of the restore.
  const HeldState held{"later", "2030-01-01T00:00:00.000Z", "reply", "2020-01-01T00:00:00.000Z"};
  const std::vector<Landing> landings{{"m2", "landing:user:records"}};
  must(bucket_.restore_assistant_thread("t1", held, landings));
  EXPECT_EQ(
      thread_state(),
      std::vector<std::string>{"t1 later 2030-01-01T00:00:00.000Z reply 2020-01-01T00:00:00.000Z"});
  EXPECT_EQ(placements(), std::vector<std::string>{"m2 landing:user:records user"});

  // An empty list means that nothing was placed, so m2 loses the placement restored just before.
  must(bucket_.restore_assistant_thread("t1", held, std::vector<Landing>{}));
  EXPECT_TRUE(placements().empty());
}

TEST_F(AssistantUndo, AfterAMergeTheStateGoesToTheSurvivingConversation) {
  must(bucket_.connection().run(
      "INSERT INTO tags(message_id, tag, source) VALUES ('m3', 'landing:user:reading', 'user')"));
  must(bucket_.merge_thread("t1", "t2"));
  const HeldState held{"later", std::nullopt, std::nullopt, "2020-01-01T00:00:00.000Z"};
  must(
      bucket_.restore_assistant_thread("t1", held, std::vector<Landing>{{"m1", "landing:user:x"}}));
  EXPECT_EQ(thread_state(), std::vector<std::string>{"t2 later - - 2020-01-01T00:00:00.000Z"});
  // The merge moved the messages out of t1, so no placement stands on t1 to be removed, and the
  // recorded one comes back on its message where it is now.
  EXPECT_EQ(placements(),
            (std::vector<std::string>{"m1 landing:user:x user", "m3 landing:user:reading user"}));
}

TEST_F(AssistantUndo, AFailedRestoreChangesNothing) {
  must(bucket_.set_verdict("a@x", model::Verdict::in));
  must(bucket_.move_thread_to_view("t1", "reading"));
  const auto placed = placements();
  // "tomorrow" is not an accepted cancel value, whereas "reply" is. The empty landing list would
  // otherwise clear the placements on t1, so finding them unchanged shows that a failure leaves no
  // half-done restore.
  const HeldState bad{"later", std::nullopt, "tomorrow", "2020-01-01T00:00:00.000Z"};
  must_fail(bucket_.restore_assistant_thread("t1", bad, std::vector<Landing>{}));
  EXPECT_EQ(placements(), placed);
  EXPECT_TRUE(thread_state().empty());
}

TEST(AssistantUndoJson, RecordsWriteTheirOptionalsAsNullAndReadThemBack) {
  const SenderDecision decision{model::Verdict::pending, std::nullopt, {{"m", "landing:v"}}};
  auto text = json::write(decision);
  EXPECT_EQ(
      text,
      R"({"verdict":"pending","route":null,"landings":[{"message_id":"m","tag":"landing:v"}]})");
  EXPECT_EQ(must(json::read<SenderDecision>(text)), decision);
  // Members missing from the text read the same as null ones.
  EXPECT_EQ(must(json::read<HeldState>(R"({"state":"later","set_at":"s"})")),
            (HeldState{"later", std::nullopt, std::nullopt, "s"}));
  must_fail(json::read<SenderDecision>(R"({"verdict":"maybe","landings":[]})"));
  must_fail(json::read<SenderDecision>(R"({"verdict":"in"})"));
}

}  // namespace
}  // namespace zarno::server
