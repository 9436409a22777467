/*
 * Pins down how the in-memory provider stands in for a real one. Write-backs are confirmed as the
 * change they ask for and logged with the handle they were given. Messages handed to the
 * constructor come out of the first pull, while their folders, the cursor and the raw text remain
 * available afterwards. Sent messages are kept for inspection if they can be built.
 */
#include "server/src/provider/mock_provider.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/tests/support/results.hpp"

namespace zarno::server::provider {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

template <class T>
T run(async::Task<T> task) {
  // No worker threads are asked for, so the task makes its progress inside block_on on the test's
  // own thread.
  async::Runtime runtime({.name = "mock", .threads = 0});
  return runtime.block_on(std::move(task));
}

// The id serves as both JMAP handle and subject, so the raw text can be predicted from the handle:
// "a" gives "Subject: a", a blank line and "body".
RawMessage in(std::string id, std::vector<Folder> folders) {
  return RawMessage{.metadata = {.folders = std::move(folders), .provider_ref = Jmap{id}},
                    .raw = "Subject: " + id + "\r\n\r\nbody\r\n"};
}

TEST(MockProvider, ConfirmsABatchInItemOrderAndLogsEachWrite) {
  auto mock = MockProvider::empty();
  const ProviderRef inbox = Imap{"INBOX", 5, 9};
  auto outcomes = must(run(mock.write_back_batch({
      {"m1", inbox, Pin{}},
      {"m2", inbox, Archive{}},
      {"m3", inbox, Move{"Receipts"}},
  })));
  const Folder archive{"Archive", "archive"};
  // A folder that is named by the user has no role, unlike Archive above. In the confirmed handles
  // below just the mailbox changes; UID 5 and validity 9 carry over.
  const Folder receipts{"Receipts", std::nullopt};
  EXPECT_THAT(
      outcomes,
      ElementsAre(std::pair<std::string, WriteBackOutcome>{"m1", Confirmed{Pinned{true}}},
                  std::pair<std::string, WriteBackOutcome>{
                      "m2", Confirmed{Moved{{archive}, {archive}, Imap{"Archive", 5, 9}}}},
                  std::pair<std::string, WriteBackOutcome>{
                      "m3", Confirmed{Moved{{receipts}, {receipts}, Imap{"Receipts", 5, 9}}}}));
  // The log holds the handle as the caller passed it, not the one that resulted from the move.
  EXPECT_THAT(mock.writes(),
              ElementsAre(std::pair<ProviderRef, WriteAction>{inbox, Pin{}},
                          std::pair<ProviderRef, WriteAction>{inbox, Archive{}},
                          std::pair<ProviderRef, WriteAction>{inbox, Move{"Receipts"}}));
}

TEST(MockProvider, ConfirmsEachActionAsThatChange) {
  const ProviderRef email = Jmap{"e1"};
  const Folder trash{"Trash", "trash"};
  const std::vector<std::pair<WriteAction, WriteBackConfirmation>> cases{
      {MarkRead{}, Read{}},
      {MarkUnread{}, Unread{}},
      {Unpin{}, Unpinned{}},
      {Delete{}, Deleted{}},
      {Trash{}, Moved{{trash}, {trash}, email}},
  };
  auto mock = MockProvider::empty();
  for (const auto& [action, confirmation] : cases) {
    EXPECT_EQ(must(run(mock.write_back(email, action))), WriteBackOutcome{Confirmed{confirmation}})
        << debug_text(action);
  }
}

TEST(MockProvider, HandsItsMessagesOverOnceWithTheFirstRoleOfEachFolder) {
  const Folder inbox{"Inbox", "inbox"};
  const SyncCursor cursor{ImapCursor{{}, true}};
  // The second message names Inbox without a role. That must neither add a second Inbox nor erase
  // the role known from the first, so two folders are expected from three mentions.
  MockProvider mock({in("a", {inbox}), in("b", {{"Inbox", std::nullopt}, {"Sent", "sent"}})},
                    cursor);
  const std::vector<Folder> folders{inbox, {"Sent", "sent"}};

  auto first = mock.pull();
  ASSERT_EQ(first.messages.size(), 2U);
  EXPECT_EQ(first.messages[1].metadata.provider_ref, ProviderRef{Jmap{"b"}});
  EXPECT_EQ(first.folders, folders);
  EXPECT_EQ(first.cursor, cursor);
  EXPECT_THAT(first.seen, IsEmpty());
  EXPECT_THAT(first.removed, IsEmpty());

  auto second = mock.pull();
  EXPECT_THAT(second.messages, IsEmpty());
  EXPECT_EQ(second.folders, folders);
  EXPECT_EQ(second.cursor, cursor);
  // The raw text stays fetchable after the pull.
  EXPECT_EQ(must(run(mock.fetch_raw(Jmap{"a"}))), "Subject: a\r\n\r\nbody\r\n");
  EXPECT_FALSE(run(mock.fetch_raw(Jmap{"z"})));
}

TEST(MockProvider, KeepsWhatItSendsAndGivesTheBytes) {
  auto mock = MockProvider::empty();
  OutgoingMessage message{.message_id = "x1@zarno",
                          .from_email = "me@example.com",
                          .to = {"you@example.com"},
                          .subject = "Hi",
                          .body_text = "Hello"};
  EXPECT_THAT(mock.sent(), IsEmpty());
  auto sent = must(run(mock.send(message)));
  EXPECT_THAT(sent.raw, HasSubstr("Message-ID: <x1@zarno>\r\n"));
  // The outgoing message sets no date, so the header has to be added while the bytes are built.
  EXPECT_THAT(sent.raw, HasSubstr("\r\nDate: "));
  EXPECT_EQ(sent.provider_ref, std::nullopt);
  EXPECT_THAT(mock.sent(), ElementsAre(message));

  // A message that cannot be built is refused and not kept.
  auto broken = message;
  // The line break would end the Message-ID header and begin a Bcc header of its own.
  broken.message_id = "x2@zarno\r\nBcc: all@example.com";
  EXPECT_FALSE(run(mock.send(broken)));
  EXPECT_THAT(mock.sent(), ElementsAre(message));
}

}  // namespace
}  // namespace zarno::server::provider
