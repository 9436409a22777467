/*
 * Checks how one batch verb is applied to a list of targets, some of which fail. Each test runs a
 * verb against the same two threads, then compares the returned counts and failures with the rows
 * in `provider_writes` and the local tables. Whether a message has a provider handle decides much
 * of the outcome: with one, a change is also queued for the provider; without one, it stays local
 * or is refused, depending on the verb.
 */
#include "platform/src/json/record.hpp"
#include "server/tests/action/action_fixture.hpp"

namespace zarno::server::testing {
namespace {

using namespace action;
using provider::Imap;

class BatchTest : public ActionTest {
 protected:
  void SetUp() override {
    // Thread t: m1 and m2 at the provider, m3 only here. Thread u: nothing at the provider.
    add_message("m1", "t", "ann@x", 100, {"folder:INBOX", "role:inbox"}, Imap{"INBOX", 1, 7});
    add_message("m2", "t", "bob@x", 200, {"folder:Trash", "role:trash"}, Imap{"Trash", 2, 7});
    add_message("m3", "t", "cy@x", 300);
    add_message("u1", "u", "dee@x", 100, {"folder:Trash", "role:trash"});
    add_message("u2", "u", "dee@x", 200);
  }
  // `must` covers the call as a whole; a target that fails does not fail the call but is listed in
  // `failed`.
  HostedBatch run(BatchAction verb, std::vector<std::string> targets) {
    return must(bucket_.hosted_batch({std::move(verb), std::move(targets)}));
  }
  std::vector<std::string> writes() {
    return texts("SELECT message_id || ' ' || kind FROM provider_writes ORDER BY id");
  }
};

// `committed` counts targets, not messages: m1 stands for thread t and u1 for thread u, so two
// targets mark five messages as read.
TEST_F(BatchTest, FailedTargetsAreReportedAndTheOthersApplied) {
  auto result = run({verb::Read{true}}, {"m1", "nope", "u1"});
  EXPECT_EQ(result.committed, 2u);
  EXPECT_TRUE(result.queued);
  ASSERT_EQ(result.failed.size(), 1u);
  EXPECT_EQ(json::write(result.failed[0]),
            R"({"target":"nope","status":404,"error":"unknown message_id \"nope\""})");
  // m3 and the u thread have no handle and are marked read here only.
  EXPECT_EQ(writes(), (std::vector<std::string>{"m1 mark_read", "m2 mark_read"}));
  EXPECT_EQ(texts("SELECT message_id FROM seen ORDER BY message_id"),
            (std::vector<std::string>{"m1", "m2", "m3", "u1", "u2"}));
  EXPECT_FALSE(run({verb::Read{false}}, {"u2"}).queued);
}

// Deleting through m1 removes m2, the message of its thread that lies in Trash. The delete of u2
// is refused although u1 of the same thread is in Trash, because u1 has no handle.
TEST_F(BatchTest, DeleteNeedsSomethingInTrashAndTrashReportsWhatNoProviderHolds) {
  auto deleted = run({verb::Delete{}}, {"m1", "u2"});
  EXPECT_EQ(deleted.committed, 1u);
  ASSERT_EQ(deleted.failed.size(), 1u);
  EXPECT_EQ(deleted.failed[0],
            (BatchFailure{"u2", 409, "not_in_trash", "message is not in Trash"}));
  EXPECT_EQ(writes(), std::vector<std::string>{"m2 delete"});
  EXPECT_EQ(texts("SELECT message_id FROM messages ORDER BY message_id"),
            (std::vector<std::string>{"m1", "m3", "u1", "u2"}));

  // Trashing through m3 succeeds because m1 of its thread has a handle. m3 itself has none and
  // keeps its placement, so `role:trash` is found on m1 and, from the setup, on u1.
  auto trashed = run({verb::Trash{}}, {"u2", "m3"});
  EXPECT_EQ(trashed.committed, 1u);
  EXPECT_EQ(trashed.failed,
            (std::vector<BatchFailure>{
                {"u2", 404, std::nullopt,
                 R"(message "u2" has no stored provider handle; re-pull to refresh)"}}));
  EXPECT_EQ(writes(), (std::vector<std::string>{"m2 delete", "m1 trash"}));
  EXPECT_EQ(texts("SELECT message_id FROM tags WHERE tag = 'role:trash' ORDER BY message_id"),
            (std::vector<std::string>{"m1", "u1"}));
}

TEST_F(BatchTest, PutInViewArchivesOnlyTrashedMessages) {
  auto result = run({verb::PutInView{"work"}}, {"m3"});
  EXPECT_EQ(result.committed, 1u);
  EXPECT_EQ(writes(), std::vector<std::string>{"m2 archive"});
  EXPECT_EQ(shown("t"),
            (std::vector<std::string>{"m1 unseen folder:INBOX landing:user:work role:inbox",
                                      "m2 unseen folder:Archive landing:user:work role:archive",
                                      "m3 unseen folder:INBOX landing:user:work role:inbox"}));
}

// m3 is the newest message of t but has no handle, so the pin lands on m2 (date 200) rather than
// m1 (date 100). Thread u has no handle at all, so u1 is pinned locally and nothing is queued.
TEST_F(BatchTest, PinningFallsBackToTheNewestMessageWithAHandle) {
  EXPECT_TRUE(run({verb::Pin{true}}, {"m3"}).queued);
  EXPECT_EQ(writes(), std::vector<std::string>{"m2 pin"});
  EXPECT_FALSE(run({verb::Pin{true}}, {"u1"}).queued);
  EXPECT_EQ(texts("SELECT message_id || ' ' || source FROM tags WHERE tag = 'is:pinned' "
                  "ORDER BY message_id"),
            (std::vector<std::string>{"m2 user", "u1 user"}));
  // Unpinning works on the thread: naming u2 clears the pin that sits on u1.
  run({verb::Pin{false}}, {"u2"});
  EXPECT_EQ(texts("SELECT message_id FROM tags WHERE tag = 'is:pinned'"),
            std::vector<std::string>{"m2"});
}

TEST_F(BatchTest, SenderAndDraftVerbs) {
  sql("INSERT INTO screener(sender, verdict) VALUES ('bob@x', 'out')");
  auto routed = run({verb::Route{"work"}}, {"ann@x", "bob@x"});
  EXPECT_EQ(routed.committed, 1u);
  EXPECT_EQ(routed.failed.at(0),
            (BatchFailure{"bob@x", 409, std::nullopt, "sender is screened out; approve first"}));
  EXPECT_EQ(texts("SELECT sender || ' ' || verdict FROM screener ORDER BY sender"),
            (std::vector<std::string>{"ann@x in", "bob@x out"}));
  EXPECT_EQ(texts("SELECT sender || ' ' || view FROM route"),
            std::vector<std::string>{"ann@x work"});
  // Setting the sender back to pending also removes the route made above.
  run({verb::Screen{"pending"}}, {"ann@x"});
  EXPECT_TRUE(texts("SELECT sender FROM route").empty());

  // Deleting a draft that does not exist counts as committed, not as a failure.
  EXPECT_EQ(run({verb::DeleteDraft{}}, {"none"}).committed, 1u);
  run({verb::State{"later", "2030-01-01", std::nullopt}}, {"u1"});
  EXPECT_EQ(shown("u").back(), "state later until 2030-01-01");
}

}  // namespace
}  // namespace zarno::server::testing
