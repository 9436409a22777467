/*
 * Checks the value types that identify messages, name changes and remember sync progress: their
 * equality, order, hashing and debug text, and the JSON form of cursors. Cursor text is read with
 * defaults for optional fields and an error for required ones.
 */
#include "server/src/provider/records.hpp"

#include <unordered_set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"

namespace zarno::server::provider {
namespace {

using ::testing::StartsWith;

TEST(ProviderRef, HandlesDifferingInAnyFieldAreDifferentKeys) {
  const ProviderRef a = Imap{"INBOX", 7, 1};
  const ProviderRef b = Imap{"INBOX", 7, 2};
  EXPECT_NE(a, b);
  // Four entries go in and three remain, because a is given twice. The JMAP handle shares the text
  // INBOX but is of another kind, so it counts separately.
  const std::unordered_set<ProviderRef, ProviderRefHash> keys{a, b, Jmap{"INBOX"}, a};
  EXPECT_EQ(keys.size(), 3U);
  EXPECT_EQ(debug_text(a), "Imap { mailbox: \"INBOX\", uid: 7, uid_validity: 1 }");
  EXPECT_EQ(debug_text(ProviderRef{Jmap{"M\"1"}}), "Jmap { email_id: \"M\\\"1\" }");
}

TEST(WriteAction, OrdersByKindThenFolderAndNamesItself) {
  EXPECT_LT(WriteAction{MarkRead{}}, WriteAction{Delete{}});
  EXPECT_LT(WriteAction{Delete{}}, WriteAction{Move{"A"}});
  // With the same kind the folder text decides, and a prefix sorts before the longer name.
  EXPECT_LT(WriteAction{Move{"Arch"}}, WriteAction{Move{"Archive"}});
  EXPECT_EQ(debug_text(WriteAction{Move{"Archive"}}), "Move(\"Archive\")");
  EXPECT_EQ(stored_kind(WriteAction{MarkUnread{}}), "mark_unread");
}

TEST(SyncCursor, ReadsStoredCursorsWithTheirDefaults) {
  const auto jmap = must(json::read<SyncCursor>(R"({"provider":"jmap","state":"s1"})"));
  EXPECT_EQ(jmap, (SyncCursor{JmapCursor{"s1", 0, false, false, false}}));
  EXPECT_THAT(must_fail(json::read<SyncCursor>(R"({"provider":"jmap"})")).text(),
              StartsWith("missing field `state`"));

  // A mailbox may be stored as an object or as an array in field order, so [4,5,1,77] fills all
  // four fields. The unknown member "extra" is ignored, and a null or absent optional field reads
  // as empty.
  const auto imap = must(json::read<SyncCursor>(
      R"({"provider":"imap","extra":1,"mailboxes":{"INBOX":{"uid_validity":3,"last_uid":9,)"
      R"("backfill_uid":null},"Sent":[4,5,1,77]}})"));
  const auto& cursor = std::get<ImapCursor>(imap.cursor);
  EXPECT_FALSE(cursor.backfill_done);
  EXPECT_EQ(cursor.mailboxes.at("INBOX"), (ImapMailboxCursor{3, 9, std::nullopt, std::nullopt}));
  EXPECT_EQ(cursor.mailboxes.at("Sent"), (ImapMailboxCursor{4, 5, 1, 77}));
  EXPECT_THAT(must_fail(json::read<SyncCursor>(R"({"provider":"imap"})")).text(),
              StartsWith("missing field `mailboxes`"));
  // Compares the values and not the text, since the array form may be written back differently.
  EXPECT_EQ(must(json::read<SyncCursor>(json::write(imap))), imap);
}

}  // namespace
}  // namespace zarno::server::provider
