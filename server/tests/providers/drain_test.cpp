/*
 * Runs single passes of the write drain against real and scripted mail servers. A test stores an
 * account and messages with their server handles, queues changes in the bucket and calls pass,
 * then looks at the server, the queue and the recorded problems. The scripted servers show the
 * difference between a lost connection, which keeps the writes queued, and a refusal, which ends
 * one write and lets the others go on.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/workspaces/write_drain.hpp"
#include "server/tests/providers/support/servers.hpp"
#include "server/tests/support/replica_fixture.hpp"

namespace zarno::server::provider {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A bucket of one IMAP account whose queued writes the drain hands to the real provider.
class RealDrain : public ::testing::Test {
 protected:
  static constexpr const char* kUser = "erin@example.test";

  void use_account(const AccountRecord& account) { must(bucket_.upsert_account(account)); }

  // The account name links the message to the record stored by use_account; the JMAP test passes
  // "Home" in place of the default.
  void add_message(const std::string& id, ProviderRef handle, const std::string& account = "Work") {
    server::testing::store_held(bucket_, id, account, handle);
  }

  // One pass on demand, with no background loop, so the state can be checked between passes. It
  // opens the bucket by path and key, apart from the connection that the fixture holds.
  DrainOutcome pass() {
    return runtime_.block_on(drain_once(path(), "key", SyncControl::device(), real_batch_writer(),
                                        kDrainRetryCap, wakeup_, reported_));
  }
  // False for an outcome of another kind too, so a pass that found no work does not count as
  // worked.
  static bool worked(const DrainOutcome& outcome, bool batch_failed) {
    const auto* worked = std::get_if<DrainWorked>(&outcome);
    return worked != nullptr && worked->batch_failed == batch_failed;
  }
  std::vector<std::string> queued() {
    return must(bucket_.connection().query<std::string>(
        "SELECT message_id || ' ' || kind FROM provider_writes ORDER BY id"));
  }
  std::vector<std::string> problems() {
    // Joining text with NULL gives NULL in SQL, so a missing status is shown as "-" to keep the
    // rest of the row.
    return must(bucket_.connection().query<std::string>(
        "SELECT place || ' ' || ifnull(status, '-') || ' ' || reason FROM problems ORDER BY id"));
  }
  ProviderRef handle_of(const std::string& id) {
    return must(bucket_.writeback_target(id))->handle;
  }

  std::string path() const { return (dir_ / "zarno.db").string(); }

  // The directory must come before the bucket, whose initializer already calls path().
  TempDir dir_;
  Bucket bucket_ = must(Bucket::open(path(), "key"));
  async::Runtime runtime_{{.name = "drain", .threads = 2}};
  std::shared_ptr<async::Notifier> wakeup_ = std::make_shared<async::Notifier>();
  std::shared_ptr<ReportedFailures> reported_ = std::make_shared<ReportedFailures>();
};

TEST_F(RealDrain, ChangesTheServerAndFollowsAMovedMessageToItsNewUid) {
  const testing::Cyrus cyrus({kUser});
  cyrus.append(kUser, "INBOX", {"d1@x", "d2@x", "d3@x"});
  const auto status = cyrus.imap(kUser, "status", {"INBOX"});
  const auto validity =
      static_cast<std::uint32_t>(std::stoul(status.substr(status.find("UIDVALIDITY ") + 12)));
  use_account(cyrus.imap_account(kUser));
  // The handles assume that the fresh mailbox numbered its three messages 1, 2 and 3.
  for (std::uint32_t uid = 1; uid <= 3; ++uid) {
    add_message(std::format("d{}@x", uid), Imap{"INBOX", uid, validity});
  }
  must(bucket_.queue_hosted_write_back("d1@x", MarkRead{}));
  must(bucket_.queue_hosted_write_back("d2@x", Trash{}));
  must(bucket_.queue_hosted_write_back("d3@x", Move{"Archive"}));

  EXPECT_TRUE(worked(pass(), false));
  EXPECT_THAT(queued(), IsEmpty());
  EXPECT_THAT(cyrus.imap(kUser, "list", {"INBOX"}), HasSubstr("1 <d1@x> \\Seen"));
  // The move gives the message a new UID in Trash. The drain has to store it, because the old
  // handle no longer finds the message; the listing confirms that the stored UID is the server's.
  const auto trashed = std::get<Imap>(handle_of("d2@x"));
  EXPECT_EQ(trashed.mailbox, "Trash");
  EXPECT_THAT(cyrus.imap(kUser, "list", {"Trash"}),
              HasSubstr(std::format("{} <d2@x>", trashed.uid)));
  EXPECT_THAT(cyrus.imap(kUser, "list", {"Archive"}), HasSubstr("<d3@x>"));

  // A later change goes out under the new handle.
  must(bucket_.queue_hosted_write_back("d2@x", Pin{}));
  // Pinning works only if this pass addresses the message in Trash and not by its former place in
  // INBOX.
  EXPECT_TRUE(worked(pass(), false));
  EXPECT_THAT(cyrus.imap(kUser, "list", {"Trash"}), HasSubstr("<d2@x> \\Flagged"));
}

TEST_F(RealDrain, WritesJmapChangesBack) {
  const testing::Cyrus cyrus({kUser});
  cyrus.append(kUser, "INBOX", {"d1@x", "d2@x"});
  const testing::JmapProxy proxy(cyrus, kUser);
  use_account(proxy.account());
  // The ids are assigned by the server, so the messages have to be there before they can be looked
  // up.
  add_message("d1@x", Jmap{proxy.email_id("d1@x")}, "Home");
  add_message("d2@x", Jmap{proxy.email_id("d2@x")}, "Home");
  must(bucket_.queue_hosted_write_back("d1@x", Pin{}));
  must(bucket_.queue_hosted_write_back("d2@x", Trash{}));

  EXPECT_TRUE(worked(pass(), false));
  EXPECT_THAT(queued(), IsEmpty());
  EXPECT_THAT(cyrus.imap(kUser, "list", {"INBOX"}), HasSubstr("<d1@x> \\Flagged"));
  EXPECT_THAT(cyrus.imap(kUser, "list", {"Trash"}), HasSubstr("<d2@x>"));
}

TEST_F(RealDrain, KeepsTheWritesQueuedWhenTheConnectionDropsAtSelect) {
  const testing::ScriptedImap server("drop-at-select");
  use_account(server.account());
  add_message("d1@x", Imap{"INBOX", 1, 7});
  add_message("d2@x", Imap{"INBOX", 2, 7});
  must(bucket_.queue_hosted_write_back("d1@x", MarkRead{}));
  must(bucket_.queue_hosted_write_back("d2@x", Trash{}));

  // The connection is lost before either change is made, so the batch counts as failed and both
  // writes stay, in their order, for a later pass.
  EXPECT_TRUE(worked(pass(), true));
  EXPECT_THAT(queued(), ElementsAre("d1@x mark_read", "d2@x trash"));
}

TEST_F(RealDrain, AFolderTheServerRefusesHoldsUpNoOtherWrite) {
  const testing::ScriptedImap server("refusing");
  use_account(server.account());
  add_message("d1@x", Imap{"INBOX", 4, 7});
  add_message("d2@x", Imap{"INBOX", 5, 7});
  must(bucket_.queue_hosted_write_back("d1@x", Trash{}));
  must(bucket_.queue_hosted_write_back("d2@x", MarkRead{}));

  // A refusal is an answer about one write, not a failure of the batch, so batch_failed is false.
  EXPECT_TRUE(worked(pass(), false));
  // The refused write leaves the queue as well, and is kept as a problem instead of being tried
  // again.
  EXPECT_THAT(queued(), IsEmpty());
  // The row reads as place, status and reason. There is none for d2, whose write went through.
  EXPECT_THAT(problems(), ElementsAre("d1@x 502 IMAP EXAMINE failed: NO no access"));
}

}  // namespace
}  // namespace zarno::server::provider
