/*
 * Fixes the exact wording of the sentences that describe a write-back. One function says what an
 * action would do, the other says that a move has nothing left to do; both end with the message,
 * its account and its handle on the server.
 */
#include "server/src/provider/plans.hpp"

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"

namespace zarno::server::provider {
namespace {

TEST(WriteBackPlan, DescribesEachActionOnTheMessageAndItsHandle) {
  const ProviderRef imap = Imap{"INBOX", 42, 7};
  const ProviderRef jmap = Jmap{"e1"};
  struct Case {
    WriteAction action;
    // A reference to one of the two handles above, which therefore have to outlive the table.
    const ProviderRef& handle;
    std::string_view plan;
  };
  // A folder given by name appears in quotes, while the built-in Archive and Trash do not. An IMAP
  // handle shows three parts and a JMAP handle one.
  const Case cases[] = {
      {MarkRead{}, imap,
       R"(would MARK READ: message "m1" (account work, mailbox "INBOX", UID 42, UIDVALIDITY 7))"},
      {MarkUnread{}, jmap, R"(would MARK UNREAD: message "m1" (account work, JMAP id "e1"))"},
      {Pin{}, jmap, R"(would PIN: message "m1" (account work, JMAP id "e1"))"},
      {Unpin{}, jmap, R"(would UNPIN: message "m1" (account work, JMAP id "e1"))"},
      {Archive{}, jmap, R"(would ARCHIVE to Archive: message "m1" (account work, JMAP id "e1"))"},
      {Trash{}, jmap, R"(would MOVE to Trash: message "m1" (account work, JMAP id "e1"))"},
      {Delete{}, jmap,
       R"(would PERMANENTLY DELETE (expunge from Trash): message "m1" (account work, JMAP id "e1"))"},
      {Move{"Receipts"}, jmap,
       R"(would MOVE to "Receipts": message "m1" (account work, JMAP id "e1"))"},
  };
  for (const auto& [action, handle, plan] : cases) {
    EXPECT_EQ(write_back_plan("work", "m1", handle, action), plan);
  }
}

TEST(WriteBackPlan, EscapesQuotesInNames) {
  // The expected text is in raw strings, so its backslashes are part of the output: the id m"1 is
  // printed as "m\"1".
  EXPECT_EQ(write_back_plan("work", "m\"1", Imap{"In\"box", 1, 2}, Move{"A\"B"}),
            R"(would MOVE to "A\"B": message "m\"1" (account work, mailbox "In\"box", UID 1, )"
            R"(UIDVALIDITY 2))");
}

TEST(WriteBackPlan, SaysWhenAMoveHasNothingToDo) {
  const ProviderRef jmap = Jmap{"e1"};
  EXPECT_EQ(must(write_back_noop_plan("work", "m1", jmap, Archive{})),
            R"(already archived: message "m1" (account work, JMAP id "e1"))");
  EXPECT_EQ(must(write_back_noop_plan("work", "m1", jmap, Trash{})),
            R"(already in Trash: message "m1" (account work, JMAP id "e1"))");
  EXPECT_EQ(must(write_back_noop_plan("work", "m1", jmap, Move{"Receipts"})),
            R"(already in "Receipts": message "m1" (account work, JMAP id "e1"))");
  // Marking as read is not a folder move, so there is no such sentence and the result is empty.
  EXPECT_FALSE(write_back_noop_plan("work", "m1", jmap, MarkRead{}));
}

}  // namespace
}  // namespace zarno::server::provider
