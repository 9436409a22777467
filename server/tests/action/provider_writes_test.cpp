/*
 * Checks the queue of provider writes from both ends: queuing a gesture, which changes the local
 * rows at once, and settling it with the provider's answer. Queue rows are compared in id order
 * together with the handle they carry, because a write must address the message where the provider
 * holds it, not where the local copy already shows it. Several tests name row ids as literals, so
 * they depend on ids being given out from 1 in the order of queuing.
 */
#include "server/src/bucket/action/provider_writes.hpp"

#include "server/tests/action/action_fixture.hpp"

namespace zarno::server::testing {
namespace {

using namespace provider;

class ProviderWritesTest : public ActionTest {
 protected:
  // One message has an IMAP handle and the other a JMAP handle, so both encodings pass through the
  // queue.
  void SetUp() override {
    add_message("m1", "t", "ann@x", 100, {"folder:INBOX", "role:inbox"}, Imap{"INBOX", 17, 1234});
    add_message("m2", "t", "bob@x", 200, {"folder:INBOX"}, Jmap{"e2"});
  }
  std::vector<std::string> writes() {
    return texts(
        "SELECT message_id || ' ' || kind || ifnull(' ' || folder, '') || ' ' || provider_ref "
        "FROM provider_writes ORDER BY id");
  }
  void queue(std::string_view message_id, WriteAction action) {
    must(bucket_.queue_hosted_write_back(message_id, action));
  }
};

// An IMAP handle becomes an array of three and a JMAP handle a bare string, which is how decoding
// can tell them apart. Quotes, backslashes and control characters are escaped, while é stays as
// UTF-8.
TEST(ProviderRefText, WritesHandlesAsCompactJson) {
  EXPECT_EQ(bucket::encode_provider_ref(Imap{"INBOX", 17, 1234}), R"(["INBOX",17,1234])");
  EXPECT_EQ(bucket::encode_provider_ref(Jmap{"a\"b\\c\x01\n\u00e9"}), R"("a\"b\\c\u0001\né")");
  for (const ProviderRef& ref : {ProviderRef(Imap{"Boîte \"x\"", 1, 2}), ProviderRef(Jmap{"e"})}) {
    EXPECT_EQ(must(bucket::decode_provider_ref(bucket::encode_provider_ref(ref))), ref);
  }
}

TEST_F(ProviderWritesTest, ALaterWriteReplacesTheOneItSupersedes) {
  queue("m1", MarkRead{});
  queue("m1", MarkUnread{});
  EXPECT_EQ(writes(), std::vector<std::string>{R"(m1 mark_unread ["INBOX",17,1234])"});
  EXPECT_EQ(shown("t").at(0), "m1 unseen folder:INBOX role:inbox");

  queue("m1", Trash{});
  queue("m1", Pin{});
  // Gives the queued trash write a handle unlike the message's own, so that the next check shows
  // which of the two the move takes over.
  sql("UPDATE provider_writes SET provider_ref = '[\"Trash\",3,9]' WHERE kind = 'trash'");
  queue("m1", Move{"Receipts"});
  EXPECT_EQ(writes(), (std::vector<std::string>{R"(m1 mark_unread ["INBOX",17,1234])",
                                                R"(m1 pin ["INBOX",17,1234])",
                                                R"(m1 move Receipts ["Trash",3,9])"}));
  EXPECT_EQ(shown("t").at(0), "m1 unseen folder:Receipts pin/user");

  // A delete supersedes the mark, the pin and the move together. It keeps the handle of the move,
  // and the message leaves the local store at once, so one line of the thread remains.
  queue("m1", Delete{});
  EXPECT_EQ(writes(), std::vector<std::string>{R"(m1 delete ["Trash",3,9])"});
  EXPECT_EQ(shown("t").size(), 1u);
}

TEST_F(ProviderWritesTest, PlacementFollowsTheAccountsFoldersAndSkipsNoOps) {
  queue("m2", Archive{});
  EXPECT_EQ(shown("t").at(1), "m2 unseen folder:Archive role:archive");
  auto& db = bucket_.connection();
  // m2 already stands in Archive, so a second archive changes nothing and returns false.
  EXPECT_FALSE(must(bucket::queue_hosted_write(db, "m2", Archive{}, false)));
  // From here the account has a folder with the role trash, so trashing places m1 in `Bin` instead
  // of a folder named Trash.
  sql("INSERT INTO folders(account, name, role) VALUES ('a', 'Bin', 'trash')");
  EXPECT_FALSE(must(bucket::queue_hosted_write(db, "m1", Delete{}, true)));
  EXPECT_TRUE(must(bucket::queue_hosted_write(db, "m1", Trash{}, false)));
  EXPECT_EQ(shown("t").at(0), "m1 unseen folder:Bin role:trash");
  EXPECT_FALSE(must(bucket::queue_hosted_write(db, "m1", Trash{}, false)));
  add_message("m3", "t", "cy@x", 300);
  EXPECT_FALSE(must(bucket::queue_hosted_write(db, "m3", MarkRead{}, false)));
  EXPECT_EQ(writes().size(), 2u);

  auto target = must(bucket_.writeback_target("m1"));
  ASSERT_TRUE(target);
  // The placement already reads `Bin`, but the handle still points to INBOX, since no provider has
  // confirmed the move.
  EXPECT_EQ(*target, (bucket::WritebackTarget{"a", Imap{"INBOX", 17, 1234}, {"Bin"}, true, false}));
  EXPECT_EQ(must(bucket_.writeback_target("m3")), std::nullopt);
}

TEST_F(ProviderWritesTest, PendingWritesReadBackWithTheirHandles) {
  queue("m1", Move{"Receipts"});
  queue("m2", Pin{});
  EXPECT_EQ(must(bucket_.pending_provider_writes()),
            (std::vector<bucket::PendingProviderWrite>{
                {1, "a", "m1", Move{"Receipts"}, Imap{"INBOX", 17, 1234}},
                {2, "a", "m2", Pin{}, Jmap{"e2"}}}));
  const std::pair<std::string_view, std::string_view> broken[] = {
      {"INSERT INTO provider_writes(account, message_id, kind, provider_ref)"
       " VALUES ('a', 'm1', 'flag', '\"e\"')",
       "unknown provider write kind \"flag\""},
      {"INSERT INTO provider_writes(account, message_id, kind, provider_ref)"
       " VALUES ('a', 'm1', 'move', '\"e\"')",
       ""},
      {"INSERT INTO provider_writes(account, message_id, kind, provider_ref)"
       " VALUES ('a', 'm1', 'pin', '')",
       ""},
  };
  for (const auto& [row, error] : broken) {
    sql(row);
    const auto failure = must_fail(bucket_.pending_provider_writes());
    // An empty expected text means that the read has to fail, whatever its message says.
    if (!error.empty()) EXPECT_EQ(failure.text(), error);
    // Ids 1 and 2 are the valid writes queued above; removing the rest keeps one broken row from
    // hiding the next.
    sql("DELETE FROM provider_writes WHERE id > 2");
  }
}

// Ids run 1 for the read mark, 2 for the unread mark that replaced it and 3 for the trash write.
// Confirming 1 therefore finds no row and must not mark m1 as read.
TEST_F(ProviderWritesTest, SettlementAppliesOnlyWhatIsStillPending) {
  queue("m1", MarkRead{});
  queue("m1", MarkUnread{});
  queue("m2", Trash{});
  const Moved moved{{{"Trash", "trash"}}, {{"Trash", "trash"}, {"INBOX", "inbox"}}, Jmap{"e9"}};
  // The read mark was undone meanwhile; the trash write is still there.
  const bucket::SettledWrite settled[] = {{1, "m1", Read{}}, {3, "m2", moved}};
  must(bucket_.settle_provider_writes(settled, {}));
  EXPECT_EQ(writes(), std::vector<std::string>{R"(m1 mark_unread ["INBOX",17,1234])"});
  EXPECT_EQ(shown("t"), (std::vector<std::string>{"m1 unseen folder:INBOX role:inbox",
                                                  "m2 unseen folder:Trash role:trash"}));
  EXPECT_EQ(texts("SELECT name || ' ' || role FROM folders ORDER BY name"),
            (std::vector<std::string>{"INBOX inbox", "Trash trash"}));
  EXPECT_EQ(must(bucket_.writeback_target("m2"))->handle, ProviderRef(Jmap{"e9"}));

  // A move confirmed after a newer gesture keeps the gesture's placement but records the handle.
  queue("m1", Archive{});
  queue("m1", MarkRead{});
  // No queued write has id 99, so the confirmed folder `Old` is ignored. The new handle is still
  // taken, and both waiting writes of m1 are readdressed from INBOX to `e1`.
  const bucket::SettledWrite late[] = {{99, "m1", Moved{{{"Old", std::nullopt}}, {}, Jmap{"e1"}}}};
  must(bucket_.settle_provider_writes(late, {}));
  EXPECT_EQ(shown("t").at(0), "m1 seen folder:Archive role:archive");
  EXPECT_EQ(writes(), (std::vector<std::string>{R"(m1 archive "e1")", R"(m1 mark_read "e1")"}));

  // Id 4 is the archive write. Listed as done without a confirmation, it just leaves the queue,
  // and the later read mark stays.
  const std::int64_t given_up[] = {4};
  must(bucket_.settle_provider_writes({}, given_up));
  EXPECT_EQ(writes(), std::vector<std::string>{R"(m1 mark_read "e1")"});
}

}  // namespace
}  // namespace zarno::server::testing
