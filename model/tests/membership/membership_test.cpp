/*
 * Checks which views a message belongs to, and that the tables derived from this stay right while
 * mail, verdicts, routes, tags and thread states change. Triggers installed by the fixture note
 * what each write touched in dirty_ tables; commit() then runs the recompute statements, which
 * bring view_members, view_threads and view_counts up to date and clear the notes. Tests therefore
 * write, commit and only then read the views. Other tests compare this path with a full rebuild,
 * change the list of views, or look at the statements and their query plans.
 */
#include "model/src/membership.hpp"

#include <gtest/gtest.h>

#include "model/src/query.hpp"
#include "model/tests/support/database.hpp"
#include "model/tests/support/workflows.hpp"
#include "platform/tests/support/results.hpp"

namespace zarno::model {
namespace {

using testing::Database;

class Membership : public ::testing::Test {
 protected:
  // The triggers have to be in place before a test's first write, since a change made without them
  // would leave no mark for commit() to work from.
  Membership() { db.exec(dirty_triggers_sql("")); }

  // What the commit step does before COMMIT.
  void commit() { db.run(must(membership_recompute(workflow))); }

  // A received message in its own conversation, or in `thread`.
  void receive(std::string id, std::string from, std::optional<std::string> thread = {},
               std::int64_t date = 100) {
    // The id is copied because the tag below still needs it; the sender and thread are used here
    // for the last time and can be moved.
    db.add({.id = id, .from = std::move(from), .date = date, .thread = std::move(thread)});
    db.tag(id, "dir:received");
  }

  void screen(std::string_view sender, std::string_view verdict) {
    // The values are pasted into the SQL text, so neither may contain a single quote.
    db.exec(std::format("INSERT OR REPLACE INTO screener VALUES ('{}', '{}')", sender, verdict));
  }

  // The views the message is a member of, in name order.
  std::string views_of(std::string_view id) {
    // A message that is in no view gives an empty string, which the tests on trashed mail rely on.
    std::string out;
    for (const auto& row :
         db.rows({"SELECT view FROM view_members WHERE message_id = ? ORDER BY view",
                  {std::string(id)}})) {
      out += (out.empty() ? "" : " ") + *row.at(0);
    }
    return out;
  }

  // Sorting by the first two columns makes two snapshots comparable whatever order the rows were
  // stored in. A table with one column needs "1" instead, as SQLite rejects a sort column that is
  // out of range.
  std::vector<testing::Row> table(std::string_view name, std::string_view order = "1, 2") {
    return db.rows({std::format("SELECT * FROM {} ORDER BY {}", name, order), {}});
  }

  // GoogleTest builds a new fixture for each test, so views pushed here by one test do not reach
  // another. commit() builds its statements from the current value, so such a view counts from the
  // next commit.
  Workflow workflow = testing::focused();
  Database db;
};

TEST_F(Membership, ReceivedMailIsRoutedByVerdictRouteAndLanding) {
  receive("in", "ann@x.org");
  receive("out", "spam@x.org");
  receive("routed", "news@x.org");
  receive("landed", "ann@x.org");
  receive("landed-unscreened", "joe@x.org");
  receive("landed-requests", "ann@x.org");
  receive("pending", "joe@x.org");
  screen("ann@x.org", "in");
  screen("spam@x.org", "out");
  // ann is screened in and routed to records, while news has a route but no verdict.
  db.exec("INSERT INTO route VALUES ('news@x.org', 'reading'), ('ann@x.org', 'records')");
  db.tag("landed", "landing:inbox", "rule:1");
  db.tag("landed-unscreened", "landing:records", "rule:1");
  db.tag("landed-requests", "landing:requests", "rule:1");
  commit();

  // The route to records applies to "in", a rule's landing:inbox overrides it for "landed", and
  // landing:requests leaves it standing.
  EXPECT_EQ(views_of("in"), "everything records");
  EXPECT_EQ(views_of("landed"), "everything inbox");
  EXPECT_EQ(views_of("landed-requests"), "everything records");
  EXPECT_EQ(views_of("out"), "everything screened_out");
  // Without a verdict, a route adds reading beside requests, but a rule's landing tag changes
  // nothing: "landed-unscreened" stays in requests alone.
  EXPECT_EQ(views_of("routed"), "everything reading requests");
  EXPECT_EQ(views_of("landed-unscreened"), "everything requests");
  EXPECT_EQ(views_of("pending"), "everything requests");
}

TEST_F(Membership, InboxTakesScreenedInMailWithoutRouteOrLanding) {
  receive("a", "ann@x.org");
  screen("ann@x.org", "in");
  db.add({.id = "trashed", .from = "ann@x.org"});
  db.tag("trashed", "dir:received");
  // The sender is screened in, so the trash tag alone keeps this message out of every view,
  // "everything" included.
  db.tag("trashed", "role:trash");
  db.add({.id = "mine", .from = "me@x.org"});
  db.tag("mine", "dir:sent");
  db.attach("mine", "1", "a.pdf", "application/pdf");
  db.tag("mine", "has:attachment");
  commit();

  EXPECT_EQ(views_of("a"), "everything inbox");
  EXPECT_EQ(views_of("trashed"), "");
  EXPECT_EQ(views_of("mine"), "everything files sent");
}

TEST_F(Membership, UserPlacementMovesTheWholeConversationIncludingLaterReplies) {
  screen("ann@x.org", "in");
  receive("first", "ann@x.org", "t", 100);
  receive("reply", "ann@x.org", "t", 200);
  commit();
  ASSERT_EQ(views_of("reply"), "everything inbox");

  // Only "first" gets the tag, yet "reply" has to move too, so recomputing must cover the whole
  // conversation and not just the tagged message.
  db.tag("first", "landing:user:reading", "user");
  commit();
  EXPECT_EQ(views_of("first"), "everything reading");
  EXPECT_EQ(views_of("reply"), "everything reading");

  // This message carries no placement of its own and arrives after the move was committed; it
  // takes the placement from its conversation.
  receive("late", "ann@x.org", "t", 300);
  commit();
  EXPECT_EQ(views_of("late"), "everything reading");

  db.exec("DELETE FROM tags WHERE tag = 'landing:user:reading'");
  commit();
  EXPECT_EQ(views_of("reply"), "everything inbox");
  EXPECT_EQ(views_of("late"), "everything inbox");
}

TEST_F(Membership, PlacementFollowsAMessageThatLeavesItsConversation) {
  screen("ann@x.org", "in");
  receive("placed", "ann@x.org", "t", 100);
  receive("other", "ann@x.org", "t", 200);
  db.tag("placed", "landing:user:records", "user");
  commit();
  ASSERT_EQ(views_of("other"), "everything records");

  // Nothing in "other" itself changes here. It returns to the inbox only if the conversation that
  // was left is recomputed as well as the one joined.
  db.exec("UPDATE messages SET thread = 'u' WHERE message_id = 'placed'");
  commit();
  EXPECT_EQ(views_of("other"), "everything inbox");

  // Moving the message back and committing restores the placement first, so that the deletion
  // below is tested as a separate way of losing it.
  db.exec("UPDATE messages SET thread = 't' WHERE message_id = 'placed'");
  commit();
  db.exec("DELETE FROM messages WHERE message_id = 'placed'");
  commit();
  EXPECT_EQ(views_of("other"), "everything inbox");
}

TEST_F(Membership, SnoozedConversationsLeaveWorkflowViewsButNotEverything) {
  screen("ann@x.org", "in");
  screen("spam@x.org", "out");
  receive("a", "ann@x.org", "t");
  receive("b", "spam@x.org", "u");
  // Snoozing takes away inbox for one conversation and screened_out for the other. Deleting the
  // state row is enough to bring the view back.
  db.exec(
      "INSERT INTO thread_state (thread, state, set_at) VALUES ('t', 'later', ''), ('u', 'later', "
      "'')");
  commit();
  EXPECT_EQ(views_of("a"), "everything");
  EXPECT_EQ(views_of("b"), "everything");

  db.exec("DELETE FROM thread_state WHERE thread = 't'");
  commit();
  EXPECT_EQ(views_of("a"), "everything inbox");
}

TEST_F(Membership, TrashedMailCanStillMatchAWorkflowViewThatAsksForIt) {
  // The message is both trashed and snoozed, so it is missing from "everything", but a view whose
  // own query asks for role:trash still takes it.
  workflow.views.push_back({.name = "bin", .label = "Bin", .icon = "trash", .q = "role:trash"});
  db.add({.id = "gone", .from = "ann@x.org", .thread = "t"});
  db.tag("gone", "role:trash");
  db.exec("INSERT INTO thread_state (thread, state, set_at) VALUES ('t', 'later', '')");
  commit();
  EXPECT_EQ(views_of("gone"), "bin");
}

TEST_F(Membership, ConversationRowsCountAndRepresentTheirMembers) {
  screen("ann@x.org", "in");
  receive("old", "ann@x.org", "t", 100);
  receive("new", "ann@x.org", "t", 200);
  db.exec("INSERT INTO seen VALUES ('old'), ('new')");
  commit();
  // The newest message, "new" with date 200, stands for the conversation in each view, with a
  // count of 2 messages.
  EXPECT_EQ(table("view_threads"),
            (std::vector<testing::Row>{{"everything", "t", "new", "200", "2", "0", "0"},
                                       {"inbox", "t", "new", "200", "2", "0", "0"}}));

  db.exec("DELETE FROM seen WHERE message_id = 'old'");
  // The part is inline and no has:attachment tag is set: the view's attachments count stays 0
  // while the conversation's has_attachment becomes 1.
  db.attach("old", "1", "a.txt", "text/plain", "inline", "cid");
  commit();
  EXPECT_EQ(db.rows({"SELECT messages, threads, unread_threads, attachments FROM view_counts "
                     "WHERE view = 'inbox'",
                     {}}),
            (std::vector<testing::Row>{{"2", "1", "1", "0"}}));
  EXPECT_EQ(db.value({"SELECT has_attachment FROM view_threads WHERE view = 'inbox'", {}}), "1");
}

TEST_F(Membership, UndatedMessageRepresentsOnlyAnUndatedConversation) {
  screen("ann@x.org", "in");
  // No date is given, so even a date as low as 5 outranks this message. "alone" represents its
  // conversation because there is no other candidate.
  db.add({.id = "undated", .from = "ann@x.org", .thread = "t"});
  db.tag("undated", "dir:received");
  receive("dated", "ann@x.org", "t", 5);
  db.add({.id = "alone", .from = "ann@x.org", .thread = "u"});
  db.tag("alone", "dir:received");
  commit();
  EXPECT_EQ(
      db.value({"SELECT message_id FROM view_threads WHERE view = 'inbox' AND thread = 't'", {}}),
      "dated");
  EXPECT_EQ(
      db.value({"SELECT message_id FROM view_threads WHERE view = 'inbox' AND thread = 'u'", {}}),
      "alone");
}

TEST_F(Membership, OnlyChangesThatCanMoveAMessageMarkIt) {
  receive("a", "ann@x.org", "t");
  commit();
  // A new body or snippet must leave no mark, which spares the next commit a needless recompute.
  db.exec("UPDATE messages SET body_text = 'new', snippet = 'new' WHERE message_id = 'a'");
  EXPECT_EQ(db.value({"SELECT COUNT(*) FROM dirty_messages", {}}), "0");

  screen("ann@x.org", "in");
  // A merge marks both of its ends, and a verdict marks the sender. These marks are checked before
  // commit() because the recompute empties them.
  db.exec("INSERT INTO thread_merge VALUES ('t', 'u')");
  EXPECT_EQ(table("dirty_senders", "1"), (std::vector<testing::Row>{{"ann@x.org"}}));
  EXPECT_EQ(table("dirty_threads", "1"), (std::vector<testing::Row>{{"t"}, {"u"}}));
  commit();
  EXPECT_EQ(views_of("a"), "everything inbox");
  for (std::string_view scratch :
       {"dirty_messages", "dirty_senders", "dirty_threads", "recompute_threads"}) {
    EXPECT_TRUE(table(scratch, "1").empty()) << scratch;
  }
}

// Whatever path the marks took, the tables end where a rebuild puts them.
TEST_F(Membership, IncrementalRecomputeAgreesWithARebuild) {
  screen("ann@x.org", "in");
  receive("a1", "ann@x.org", "t", 1);
  receive("a2", "ann@x.org", "t", 2);
  receive("b1", "bob@x.org", "u", 3);
  receive("c1", "cat@x.org", std::nullopt, 4);
  commit();
  // One commit has to handle several kinds of marks together: a route, a seen flag, a changed and
  // a new verdict, and a message that switches conversations.
  db.exec(R"(
    INSERT INTO route VALUES ('bob@x.org', 'reading');
    INSERT INTO seen VALUES ('a1');
    UPDATE screener SET verdict = 'out' WHERE sender = 'ann@x.org';
    INSERT INTO screener VALUES ('cat@x.org', 'in');
    UPDATE messages SET thread = 'u' WHERE message_id = 'a2';
  )");
  db.tag("b1", "landing:user:records", "user");
  commit();
  // A member whose message gains an attachment, then changes date, in views it stays in.
  db.attach("b1", "2", "notes.pdf", "application/pdf");
  commit();
  // Here the views stay the same and only the date changes, so the copies of the date must be
  // refreshed too.
  db.exec("UPDATE messages SET date = 9 WHERE message_id = 'b1'");
  commit();
  db.exec("DELETE FROM messages WHERE message_id = 'c1'");
  db.tag("a1", "role:trash");
  commit();

  // The snapshots keep the incremental result, because the rebuild below writes the same tables
  // again.
  const auto members = table("view_members");
  const auto threads = table("view_threads");
  const auto counts = table("view_counts");
  db.run(must(membership_rebuild(workflow)));
  EXPECT_EQ(table("view_members"), members);
  EXPECT_EQ(table("view_threads"), threads);
  // Rows of views that emptied stay, with zero counts, until a rebuild.
  std::erase_if(const_cast<std::vector<testing::Row>&>(counts),
                [](const testing::Row& row) { return row.at(1) == "0" && row.at(2) == "0"; });
  EXPECT_EQ(table("view_counts"), counts);
}

TEST_F(Membership, UpdateAfterViewsChangedRedoesOnlyWhatChanged) {
  screen("ann@x.org", "in");
  receive("a", "ann@x.org");
  db.tag("a", "list");
  db.run(must(membership_rebuild(workflow)));
  // This records the views that the tables were built for. It has to be taken before the workflow
  // is edited, as membership_update works from the difference.
  const std::vector<MaterialisedView> before = materialised_views(workflow);

  const std::vector<SqlQuery> unchanged = must(membership_update(before, workflow));
  const std::vector<SqlQuery> recompute = must(membership_recompute(workflow));
  // With the same views, an update is a recompute plus six statements, and the first five of the
  // list bind no values.
  ASSERT_EQ(unchanged.size(), recompute.size() + 6);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(unchanged[i].params.empty()) << i;

  workflow.views.erase(workflow.views.begin() + 1);  // reading
  // A bare "list" is read as a tag, so the new view picks up message a through the tag set above.
  workflow.views.push_back({.name = "lists", .label = "Lists", .icon = "feed", .q = "list"});
  db.run(must(membership_update(before, workflow)));
  EXPECT_EQ(views_of("a"), "everything inbox lists");
  // A removed view loses its rows entirely; a row with zero counts would make these results 1.
  EXPECT_EQ(db.value({"SELECT COUNT(*) FROM view_threads WHERE view = 'reading'", {}}), "0");
  EXPECT_EQ(db.value({"SELECT COUNT(*) FROM view_counts WHERE view = 'reading'", {}}), "0");
  EXPECT_EQ(db.value({"SELECT threads FROM view_counts WHERE view = 'lists'", {}}), "1");
}

TEST_F(Membership, LargestViewQueriesStillRecompute) {
  std::string crowded;
  // Each phrase contributes several bound values, so kMaxTerms of them make a statement with very
  // many parameters.
  for (std::size_t i = 0; i < Query::kMaxTerms; ++i) crowded += "\"a b\" ";
  std::string deep = "zzz";
  // Each pass wraps the text in one more group, as in (domain:y.org OR (domain:y.org OR zzz)), up
  // to the deepest nesting the parser accepts. SQLite has its own limits on depth and bound
  // values, and the recompute has to stay within them.
  for (std::size_t i = 0; i < Query::kMaxDepth; ++i) deep = "(domain:y.org OR " + deep + ")";
  workflow.views.push_back({.name = "crowded", .label = "C", .icon = "c", .q = crowded});
  workflow.views.push_back({.name = "deep", .label = "D", .icon = "d", .q = deep});
  receive("a", "ann@x.org");
  db.run(must(membership_rebuild(workflow)));
  EXPECT_EQ(views_of("a"), "everything requests");
}

TEST_F(Membership, UnparsableViewQueryGivesNoStatements) {
  workflow.views.push_back({.name = "broken", .label = "Broken", .icon = "x", .q = "(a"});
  // One view that cannot be parsed fails the whole list, and the parser's message is passed on.
  // Rebuild and update refuse it as well, so no partial set of statements is handed out.
  EXPECT_EQ(must_fail(membership_recompute(workflow)).text(), "missing closing parenthesis");
  EXPECT_FALSE(membership_rebuild(workflow));
  EXPECT_FALSE(membership_update({}, workflow));
}

// Started from the tag index, the placement test walks every user tag of the bucket for each
// message; the conversation's messages must stay the outer loop.
TEST_F(Membership, PlacementNeverStartsFromTheTagIndex) {
  commit();  // Makes the scratch tables that later statements write.
  for (const SqlQuery& statement : must(membership_recompute(workflow))) {
    for (const std::string& step : db.plan(statement)) {
      EXPECT_FALSE(step.contains("tags_by_tag")) << step << "\nin: " << statement.sql;
    }
  }
}

}  // namespace
}  // namespace zarno::model
