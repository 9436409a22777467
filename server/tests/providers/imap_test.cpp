/*
 * Exercises the IMAP side of the mail provider, from small helpers up to whole batches of queued
 * writes. The helpers for UID sets, folder roles, move targets and quoting run on literal values.
 * The fixture sends writes and fetches to a Cyrus server, then reads the mailbox back through a
 * separate client, so that an outcome is checked against what the server holds. Scripted servers
 * produce the misbehaviour a real one will not show on demand, and a tap records the commands
 * sent. Two kinds of failure are kept apart: an error of the whole batch, and an outcome of a
 * single item.
 */
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/src/async/blocking.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/tests/support/results.hpp"
#include "server/src/provider/imap/account.hpp"
#include "server/src/provider/imap/mailboxes.hpp"
#include "server/tests/providers/support/servers.hpp"

namespace zarno::server::provider::imap {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Blocks the test thread until the task ends, on a runtime made for this one call. The runtime
// outlives the task and is gone on return, so successive calls share no threads.
template <class T>
T run(async::Task<T> task) {
  async::Runtime runtime({.name = "imap", .threads = 2});
  return runtime.block_on(std::move(task));
}

// The second argument is the length of the rest of the command: a set may use 7992 minus that many
// characters. With 7992 nothing is left, yet each UID still gets a string of its own instead of
// being dropped. The pair at the top of the 32-bit range shows that the step past 4294967295 must
// not wrap to 0.
TEST(UidSets, CompressRunsAndKeepEachStringWithinTheLineBudget) {
  EXPECT_THAT(uid_sets({1, 2, 3, 5, 7, 8}, 15), ElementsAre("1:3,5,7:8"));
  EXPECT_THAT(uid_sets({4294967294, 4294967295}, 15), ElementsAre("4294967294:4294967295"));
  EXPECT_THAT(uid_sets({}, 15), ::testing::IsEmpty());
  EXPECT_THAT(uid_sets({1, 3, 5}, 7992), ElementsAre("1", "3", "5"));

  std::set<std::uint32_t> scattered;
  // Odd UIDs never touch, so no runs form. The 4000 numbers take 15445 digits and 3999 commas, far
  // more than the 7952 characters left beside an overhead of 40, which forces a split.
  for (std::uint32_t uid = 1; uid <= 8000; uid += 2) scattered.insert(uid);
  const auto sets = uid_sets(scattered, 40);
  ASSERT_GT(sets.size(), 1u);
  std::set<std::uint32_t> covered;
  for (const auto& set : sets) {
    EXPECT_LE(set.size() + 40, 7992u);
    for (std::size_t at = 0; at < set.size();) {
      // At the last item find returns npos, which min turns into the end of the string; at then
      // lands past the end and stops the loop.
      const auto comma = std::min(set.find(',', at), set.size());
      // stoul would stop at a colon and read only the start of a range, which is enough here
      // because these sets hold single UIDs.
      covered.insert(static_cast<std::uint32_t>(std::stoul(set.substr(at, comma - at))));
      at = comma + 1;
    }
  }
  EXPECT_EQ(covered, scattered);
}

TEST(FolderList, TakesRolesFromTheFirstSpecialUseAttributeAndSkipsNoselect) {
  // Roles match whole and in any case: \SENT gives sent, \Trashcan gives none. Outbox carries two
  // roles and takes the first, while Bin gets trash because \HasNoChildren is passed over. Hidden
  // is dropped despite its role, since a \Noselect mailbox cannot be opened. The result keeps the
  // order of the listing, as Outbox before Other shows.
  const std::vector<ListEntry> entries{
      {{"\\HasNoChildren", "\\Trash"}, "Bin"},
      {{"\\Noselect", "\\Trash"}, "Hidden"},
      {{"\\SENT", "\\Trash"}, "Outbox"},
      {{"\\Trashcan"}, "Other"},
  };
  EXPECT_THAT(folder_list(entries),
              ElementsAre(Folder{"Bin", "trash"}, Folder{"Outbox", "sent"}, Folder{"Other", {}}));
}

TEST(MoveDestination, FindsRolesByRoleAndMovesByExactName) {
  // Two folders have the trash role, and the first one listed wins. Archive has a fitting name but
  // no role, so an archive write does not find it; a Move compares names exactly, so lower-case
  // archive misses it too.
  const std::vector<Folder> folders{{"Archive", std::nullopt}, {"Bin", "trash"}, {"Old", "trash"}};
  EXPECT_EQ(must(move_destination(folders, "Work", Trash{})).name, "Bin");
  EXPECT_EQ(must_fail(move_destination(folders, "Work", Archive{})).text(),
            "IMAP account Work has no Archive mailbox (\\Archive special-use)");
  EXPECT_EQ(must_fail(move_destination(folders, "Work", Move{"archive"})).text(),
            "IMAP account Work has no mailbox \"archive\"");
}

// A Cyrus account with messages m1 to m4 in INBOX.
class ImapWriteBack : public ::testing::Test {
 protected:
  static constexpr const char* kUser = "alice@example.test";

  // The new INBOX numbers these 1 to 4 in this order, and the tests rely on it by writing the UIDs
  // as literals.
  void SetUp() override { cyrus_.append(kUser, "INBOX", {"m1@x", "m2@x", "m3@x", "m4@x"}); }

  // Each message of the mailbox as "UID Message-ID flags", as an independent client sees it.
  std::string listing(const std::string& mailbox) const {
    return cyrus_.imap(kUser, "list", {mailbox});
  }
  // A UID means something only together with its mailbox's UIDVALIDITY. The label and its space
  // are 12 characters long, so at points to the first digit, and stoul stops at whatever follows
  // the number.
  std::uint32_t uid_validity(const std::string& mailbox) const {
    const auto status = cyrus_.imap(kUser, "status", {mailbox});
    const auto at = status.find("UIDVALIDITY ") + 12;
    return static_cast<std::uint32_t>(std::stoul(status.substr(at)));
  }
  // Asks for the current UIDVALIDITY at each call, so that only the UID of the handle can be
  // wrong.
  Imap in_inbox(std::uint32_t uid) const { return Imap{"INBOX", uid, uid_validity("INBOX")}; }
  // must fails the test if the batch itself returned an error; refusals of single items stay in
  // the outcomes for the caller to check.
  Outcomes write(std::vector<WriteBackItem> items) const {
    return must(run(write_back_batch(cyrus_.imap_account(kUser), std::move(items))));
  }

  // googletest builds a new fixture object for each test, so each one starts from its own server
  // object and its own four messages.
  testing::Cyrus cyrus_{{kUser}};
};

TEST_F(ImapWriteBack, ChangesFlagsOnTheServer) {
  const auto outcomes = write({{"m1@x", in_inbox(1), MarkRead{}},
                               {"m2@x", in_inbox(2), Pin{}},
                               {"m3@x", in_inbox(3), MarkRead{}}});
  // Outcomes come back in the order of the items, so an index is enough to pair them. on_provider
  // tells whether the server holds the flag.
  EXPECT_EQ(outcomes[0].second, WriteBackOutcome(Confirmed{Read{}}));
  EXPECT_EQ(outcomes[1].second, WriteBackOutcome(Confirmed{Pinned{.on_provider = true}}));
  EXPECT_EQ(outcomes[2].second, WriteBackOutcome(Confirmed{Read{}}));
  auto now = listing("INBOX");
  EXPECT_THAT(now, HasSubstr("1 <m1@x> \\Seen"));
  EXPECT_THAT(now, HasSubstr("2 <m2@x> \\Flagged"));
  EXPECT_THAT(now, HasSubstr("3 <m3@x> \\Seen"));

  // The same UIDs still serve, because a flag change does not renumber a message as a move does.
  write({{"m1@x", in_inbox(1), MarkUnread{}}, {"m2@x", in_inbox(2), Unpin{}}});
  now = listing("INBOX");
  // A space directly before the line end means an empty flag list, so a \Seen left behind would
  // fail this.
  EXPECT_THAT(now, HasSubstr("1 <m1@x> \n"));
  EXPECT_THAT(now, HasSubstr("2 <m2@x> \n"));
}

TEST_F(ImapWriteBack, MovesToTrashOutOfItAndDeletesWithNewHandles) {
  const auto trashed = write({{"m1@x", in_inbox(1), Trash{}}, {"m2@x", in_inbox(2), Trash{}}});
  const auto& moved = std::get<Moved>(std::get<Confirmed>(trashed[0].second).confirmation);
  EXPECT_EQ(moved.folders, std::vector<Folder>{Folder("Trash", "trash")});
  // A move gives the message a new UID in the target mailbox. The INBOX handle is spent, and later
  // writes must use this one.
  const auto trash_ref = std::get<Imap>(moved.provider_ref);
  EXPECT_EQ(trash_ref.mailbox, "Trash");
  // The new UID must be paired with the validity of Trash; that of INBOX would belong to another
  // numbering.
  EXPECT_EQ(trash_ref.uid_validity, uid_validity("Trash"));
  EXPECT_THAT(listing("Trash"), HasSubstr(std::format("{} <m1@x>", trash_ref.uid)));
  EXPECT_THAT(listing("INBOX"), Not(HasSubstr("<m1@x>")));

  // Leaving Trash is a move back to the inbox by name; deleting expunges for good.
  const auto second = std::get<Imap>(
      std::get<Moved>(std::get<Confirmed>(trashed[1].second).confirmation).provider_ref);
  // Both handles come from the first batch, so this shows that they can be written through and are
  // not merely well formed.
  const auto back = write({{"m1@x", trash_ref, Move{"INBOX"}}, {"m2@x", second, Delete{}}});
  EXPECT_TRUE(std::holds_alternative<Confirmed>(back[0].second));
  EXPECT_EQ(back[1].second, WriteBackOutcome(Confirmed{Deleted{}}));
  EXPECT_THAT(listing("INBOX"), HasSubstr("<m1@x>"));
  EXPECT_THAT(listing("Trash"), Not(HasSubstr("<m2@x>")));
  EXPECT_THAT(listing("Trash"), Not(HasSubstr("<m1@x>")));

  const auto archived = write({{"m3@x", in_inbox(3), Move{"Archive"}}});
  EXPECT_EQ(std::get<Imap>(
                std::get<Moved>(std::get<Confirmed>(archived[0].second).confirmation).provider_ref)
                .mailbox,
            "Archive");
  EXPECT_THAT(listing("Archive"), HasSubstr("<m3@x>"));
}

TEST_F(ImapWriteBack, ChangesNothingUnderAnotherUidValidityOrForAGoneUid) {
  const std::uint32_t validity = uid_validity("INBOX");
  // Three kinds of stale handle end in one outcome: a changed UIDVALIDITY, a UID absent under the
  // right one, and a mailbox that does not exist. Under another validity UID 1 may name a
  // different message, so the write must not go ahead although a UID 1 exists.
  const auto outcomes = write({{"m1@x", Imap{"INBOX", 1, validity + 1}, MarkRead{}},
                               {"m2@x", Imap{"INBOX", 2, validity + 1}, Trash{}},
                               {"m9@x", Imap{"INBOX", 99, validity}, MarkRead{}},
                               {"m9@x", Imap{"Nowhere", 1, validity}, MarkRead{}}});
  for (const auto& [id, outcome] : outcomes) {
    EXPECT_EQ(outcome, WriteBackOutcome(StaleHandle{"IMAP source UID is stale"})) << id;
  }
  // Messages 1 and 2 are there, so a write made on the UID alone would show here as a flag or a
  // missing message.
  EXPECT_THAT(listing("INBOX"), HasSubstr("1 <m1@x> \n"));
  EXPECT_THAT(listing("INBOX"), HasSubstr("<m2@x>"));
}

TEST_F(ImapWriteBack, AMissingDestinationLeavesOnlyItsOwnItemsUnconfirmed) {
  const auto outcomes =
      write({{"m1@x", in_inbox(1), Move{"Receipts"}}, {"m2@x", in_inbox(2), MarkRead{}}});
  // The failed lookup of Receipts stays with its own item, and the flag change in the same batch
  // still goes through.
  EXPECT_EQ(outcomes[0].second,
            WriteBackOutcome(Unconfirmed{"IMAP account Work has no mailbox \"Receipts\""}));
  EXPECT_EQ(outcomes[1].second, WriteBackOutcome(Confirmed{Read{}}));
}

TEST_F(ImapWriteBack, FetchesTheRawMessageWithoutMarkingItRead) {
  const auto raw = must(run(fetch_raw(cyrus_.imap_account(kUser), in_inbox(2))));
  EXPECT_THAT(raw, HasSubstr("Message-ID: <m2@x>\r\n"));
  EXPECT_THAT(raw, HasSubstr("Body of m2@x."));
  // A plain BODY[] fetch sets \Seen by the rules of IMAP, so the fetch has to peek; the empty flag
  // list shows that it did.
  EXPECT_THAT(listing("INBOX"), HasSubstr("2 <m2@x> \n"));

  // UID 42 comes with the right UIDVALIDITY but names no message, whereas Gone fails as a mailbox.
  // Both errors are reported as stale handles.
  const auto stale = must_fail(run(fetch_raw(cyrus_.imap_account(kUser), in_inbox(42))));
  EXPECT_EQ(stale.text(), "stale IMAP handle for mailbox \"INBOX\", UID 42; re-pull to refresh");
  const auto gone = must_fail(run(fetch_raw(cyrus_.imap_account(kUser), Imap{"Gone", 1, 1})));
  EXPECT_THAT(gone.text(), HasSubstr("stale IMAP handle for mailbox \"Gone\": "));
}

TEST(ImapConnect, RefusesABadPasswordAndAnUntrustedCertificate) {
  testing::Cyrus cyrus({"bob@example.test"});
  auto account = cyrus.imap_account("bob@example.test");
  account.password = "wrong";
  EXPECT_THAT(must_fail(run(fetch_raw(account, Imap{"INBOX", 1, 1}))).text(),
              HasSubstr("IMAP LOGIN failed"));
  account.host = "127.0.0.1";  // The certificate names localhost only.
  // The password is still wrong, so getting this error and not the LOGIN one shows that the
  // certificate is checked before a login is tried.
  EXPECT_THAT(must_fail(run(fetch_raw(account, Imap{"INBOX", 1, 1}))).text(),
              HasSubstr("not accepted"));
  account.host.reset();
  EXPECT_EQ(must_fail(run(fetch_raw(account, Imap{"INBOX", 1, 1}))).text(),
            "IMAP account Work is missing host");
}

TEST_F(ImapWriteBack, WritesAThousandChangesOverOneLoginInBoundedCommands) {
  std::vector<std::string> ids;
  // m1 to m4 hold UIDs 1 to 4, so starting at 5 makes the number in each id equal to its UID.
  for (int i = 5; i <= 1000; ++i) ids.push_back(std::format("n{}@x", i));
  cyrus_.append(kUser, "INBOX", ids);
  // Only the batch connects through the tap. in_inbox and listing ask the server directly and do
  // not add to the connections counted below.
  const testing::ImapTap tap(cyrus_, false);
  const Imap inbox = in_inbox(1);
  std::vector<WriteBackItem> items;
  // Every other message is read, the rest flagged, so that the sets do not collapse to runs.
  for (std::uint32_t uid = 1; uid <= 1000; ++uid) {
    // For UIDs 1 to 4 the id given here differs from the stored one, as n2@x for m2@x. The write
    // is confirmed all the same, because the handle finds the message.
    items.push_back({std::format("n{}@x", uid), Imap{"INBOX", uid, inbox.uid_validity},
                     uid % 2 == 0 ? WriteAction(MarkRead{}) : WriteAction(Pin{})});
  }
  const auto outcomes = must(run(write_back_batch(tap.account(kUser), std::move(items))));
  // Index 1 is UID 2, even and so read; index 998 is UID 999, odd and so pinned.
  EXPECT_EQ(outcomes[1].second, WriteBackOutcome(Confirmed{Read{}}));
  EXPECT_EQ(outcomes[998].second, WriteBackOutcome(Confirmed{Pinned{.on_provider = true}}));

  int logins = 0;
  int connections = 0;
  for (const auto& line : tap.client_lines()) {
    if (line == "-- connection") {
      ++connections;
      continue;
    }
    // Drops the tag that starts a client command. A line without a space gives npos + 1, which is
    // 0, and is kept whole.
    const auto command = line.substr(line.find(' ') + 1);
    EXPECT_LE(command.size(), 7992u) << command.substr(0, 40);
    if (command.starts_with("LOGIN ")) ++logins;
  }
  EXPECT_EQ(connections, 1);
  EXPECT_EQ(logins, 1);
  const auto now = listing("INBOX");
  EXPECT_THAT(now, HasSubstr("2 <m2@x> \\Seen"));
  EXPECT_THAT(now, HasSubstr("999 <n999@x> \\Flagged"));
}

TEST_F(ImapWriteBack, MovesByCopyStoreAndExpungeWithoutMove) {
  // With true the tap leads the client to do without MOVE, as the commands below show.
  const testing::ImapTap tap(cyrus_, true);
  const auto outcomes = must(run(write_back_batch(
      tap.account(kUser), {{"m1@x", in_inbox(1), Trash{}}, {"m2@x", in_inbox(2), Trash{}}})));
  EXPECT_TRUE(std::holds_alternative<Confirmed>(outcomes[1].second));
  std::vector<std::string> changes;
  for (const auto& line : tap.client_lines()) {
    const auto command = line.substr(line.find(' ') + 1);
    // SEARCH and FETCH are left out, so the comparison covers just the UID commands that change a
    // mailbox.
    if (command.starts_with("UID ") && !command.starts_with("UID SEARCH") &&
        !command.starts_with("UID FETCH")) {
      changes.push_back(command);
    }
  }
  // The order guards against loss: the copy must exist before the originals are marked and
  // removed. UID EXPUNGE names its messages, while a plain EXPUNGE would also remove others marked
  // \Deleted. Both moves share a destination and so travel as the one set 1:2.
  EXPECT_THAT(changes, ElementsAre("UID COPY 1:2 \"Trash\"", "UID STORE 1:2 +FLAGS (\\Deleted)",
                                   "UID EXPUNGE 1:2"));
  EXPECT_THAT(listing("INBOX"), Not(HasSubstr("<m1@x>")));
  EXPECT_THAT(listing("Trash"), HasSubstr("<m2@x>"));
}

TEST(ImapBatch, FailsWholeWhenTheConnectionDropsAtSelect) {
  const testing::ScriptedImap server("drop-at-select");
  // A broken connection says nothing about the handles: the writes must stay queued.
  const auto error =
      must_fail(run(write_back_batch(server.account(), {{"m1@x", Imap{"INBOX", 1, 7}, MarkRead{}},
                                                        {"m2@x", Imap{"INBOX", 2, 7}, Trash{}}})));
  EXPECT_THAT(error.text(), HasSubstr("closed the connection"));
}

TEST(ImapBatch, AFolderTheServerRefusesFailsOnlyItsOwnWrites) {
  const testing::ScriptedImap server("refusing");
  const Imap five{"INBOX", 5, 7};
  // The last item shares its handle with the first two and is still confirmed, so a failed move
  // does not hold up a later flag change on the same message.
  const auto outcomes =
      must(run(write_back_batch(server.account(), {{"five@x", five, Trash{}},
                                                   {"five@x", five, Archive{}},
                                                   {"junk@x", Imap{"Junk", 5, 7}, MarkRead{}},
                                                   {"home@x", Jmap{"e1"}, MarkRead{}},
                                                   {"five@x", five, MarkRead{}}})));
  EXPECT_EQ(outcomes[0].second, WriteBackOutcome(Unconfirmed{"IMAP EXAMINE failed: NO no access"}));
  EXPECT_EQ(outcomes[1].second,
            WriteBackOutcome(Unconfirmed{"IMAP mailbox \"Archive\" did not return UIDNEXT"}));
  EXPECT_EQ(outcomes[2].second,
            WriteBackOutcome(Unconfirmed{"IMAP UID SEARCH failed: NO search refused"}));
  // A handle left from the account's time under the other protocol names no message here.
  EXPECT_EQ(outcomes[3].second, WriteBackOutcome(StaleHandle{"expected an IMAP provider handle"}));
  EXPECT_EQ(outcomes[4].second, WriteBackOutcome(Confirmed{Read{}}));
}

TEST(ImapBatch, PinsWithoutAStoreWhereTheMailboxKeepsNoFlaggedFlag) {
  const testing::ScriptedImap server("no-flagged");
  const auto outcomes =
      must(run(write_back_batch(server.account(), {{"five@x", Imap{"INBOX", 5, 7}, Pin{}},
                                                   {"five@x", Imap{"INBOX", 5, 7}, MarkRead{}}})));
  // The pin is confirmed with on_provider false, which says that the server does not hold the
  // flag. A STORE sent for it would have failed like the one for the read.
  EXPECT_EQ(outcomes[0].second, WriteBackOutcome(Confirmed{Pinned{.on_provider = false}}));
  // The server refuses a STORE, as the read shows.
  EXPECT_EQ(outcomes[1].second,
            WriteBackOutcome(Unconfirmed{"IMAP UID STORE failed: BAD no STORE here"}));
}

// An account's server that greets and then falls silent holds a thread of the accounts' own road,
// not the caller's blocking pool: another account's read and the caller's other blocking work
// still go at once.
TEST(ImapClient, ASilentServerHoldsNeitherAnotherAccountsReadNorTheCallersPool) {
  // Optional, so that the test can destroy this server early and so end the stalled read.
  std::optional<testing::ScriptedImap> silent(std::in_place, "silent");
  const testing::ScriptedImap server("odd-fetch");
  // With a single blocking thread, a stalled read that held it would keep the empty blocking call
  // below from starting.
  async::Runtime runtime({.name = "held", .threads = 2, .blocking_threads = 1});
  auto stalled = runtime.spawn(fetch_raw(silent->account(), Imap{"INBOX", 5, 7}));
  // Lets the stalled read reach its server first.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::atomic<bool> done = false;
  // The pointers are parameters and not captures: parameters are copied into the coroutine's
  // frame, while captures stay in the lambda object, which is destroyed at the end of this
  // statement.
  auto other = runtime.spawn([](const testing::ScriptedImap* to,
                                std::atomic<bool>* read) -> async::Task<Result<std::string>> {
    co_await async::blocking([] {});
    auto raw = co_await fetch_raw(to->account(), Imap{"INBOX", 5, 7});
    *read = true;
    co_return raw;
  }(&server, &done));
  // Waits at most 1000 times 10 ms, about ten seconds, so that a blocked read fails the test
  // instead of hanging it.
  for (int waited = 0; waited < 1000 && !done; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(done) << "the read waited behind another account's silent server";

  // Must come before stalled is awaited, or that await would have no end to wait for. The other
  // task holds pointers to locals, so it too is awaited before they go away.
  silent.reset();
  runtime.block_on([&]() -> async::Task<void> {
    EXPECT_FALSE((co_await std::move(stalled)).has_value());
    EXPECT_THAT(must(co_await std::move(other)), HasSubstr("Subject: five"));
  }());
}

TEST(ImapClient, ReadsTheAskedRecordAmongUnsolicitedAnswersAndKeepsItThroughAFailedLogout) {
  const testing::ScriptedImap server("odd-fetch");
  const auto raw = must(run(fetch_raw(server.account(), Imap{"INBOX", 5, 7})));
  // {5} has the form of a literal's length announcement, so this also shows that message content
  // is not parsed as protocol.
  EXPECT_EQ(raw, "Message-ID: <five@x>\r\nSubject: five\r\n\r\nBody {5}\r\n");

  // The same answers through a connection of our own, which stops before LOGOUT.
  auto connection = must(connect(server.account()));
  must(connection.examine("INBOX"));
  // Only UID 5 is asked for, but the server also reports on UID 3, without a body. uid_fetch
  // passes both on, so a caller must pick its record by UID and not by position.
  const auto records = must(connection.uid_fetch("5", "(UID BODY.PEEK[])"));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].uid, 3u);
  EXPECT_EQ(records[0].section, std::nullopt);
  EXPECT_EQ(records[1].uid, 5u);
  EXPECT_EQ(records[1].section, "Message-ID: <five@x>\r\nSubject: five\r\n\r\nBody {5}\r\n");
}

TEST(ImapClient, KeepsARecordWhoseItemNestsDeepAndTheRecordsAfterIt) {
  const testing::ScriptedImap server("deep-fetch");
  EXPECT_EQ(must(run(fetch_raw(server.account(), Imap{"INBOX", 5, 7}))),
            "Message-ID: <five@x>\r\nSubject: five\r\n\r\nBody {5}\r\n");

  auto connection = must(connect(server.account()));
  must(connection.examine("INBOX"));
  // Asking for two records makes a parser that loses its place after the deep item show up as a
  // missing or wrong UID 6.
  const auto records = must(connection.uid_fetch("5:6", "(UID BODY.PEEK[])"));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].uid, 5u);
  EXPECT_TRUE(records[0].section);
  EXPECT_EQ(records[1].uid, 6u);
}

// A hostile server cannot grow the service without bound: a literal larger than any message it
// stores, or lists nested past any mail's, end the connection before they are read.
TEST(ImapClient, GivesUpAResponseBeyondWhatAnyMessageNeeds) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"huge-literal", "IMAP server localhost announced an oversized literal"},
      {"paren-flood", "IMAP server localhost sent lists nested too deep"},
  };
  for (const auto& [scenario, error] : cases) {
    const testing::ScriptedImap server{std::string(scenario)};
    EXPECT_THAT(must_fail(run(fetch_raw(server.account(), Imap{"INBOX", 5, 7}))).full(),
                HasSubstr(error))
        << scenario;
  }
}

TEST(ImapClient, NamesTheServerThatHangsUpBeforeItsGreeting) {
  const testing::ScriptedImap server("no-greeting");
  EXPECT_EQ(must_fail(run(fetch_raw(server.account(), Imap{"INBOX", 5, 7}))).text(),
            "IMAP server localhost closed before its greeting");
}

TEST(ImapClient, RefusesALineBreakInAQuotedValueBeforeSendingIt) {
  // Quote and backslash each get a backslash in front. A line break has no escape in an IMAP
  // quoted string: it would end the command, and the rest of the value would be read as a new one.
  EXPECT_EQ(must(quoted_string("a\"b\\c")), "\"a\\\"b\\\\c\"");
  EXPECT_FALSE(quoted_string("pass\nword"));
}

}  // namespace
}  // namespace zarno::server::provider::imap
