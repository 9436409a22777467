/*
 * Checks what gestures on a conversation do to a copy's own tables and to the writes it queues for
 * the mail provider. The path names one message, which stands for its conversation; seen and
 * unseen can be narrowed by a list of ids in the body. Messages with a provider handle get a
 * queued write, and those without one change locally. After each request the tests read the seen,
 * tags and provider_writes tables straight from the bucket.
 */
#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "server/tests/api_actions/actions_fixture.hpp"
#include "server/tests/support/replica_fixture.hpp"

namespace zarno::server::api {
namespace {

using testing::message;
using testing::texts;
using Lines = std::vector<std::string>;

class ThreadGestures : public ::testing::Test {
 protected:
  // The false given for "sent" and "lone" stores them without a provider handle. So t1 mixes two
  // messages that have one with one that has not, and t2 has none at all.
  ThreadGestures() {
    auto bucket = copy_.open();
    // "sent" is a copy kept from an SMTP submission: no provider holds it.
    testing::store(bucket, {message("old", "t1", 1), message("sent", "t1", 2, false),
                            message("new", "t1", 3), message("lone", "t2", 4, false)});
  }

  Lines query(std::string_view sql) {
    auto bucket = copy_.open();
    return texts(bucket, sql);
  }
  Lines writes() {
    return query("SELECT kind || ' ' || message_id FROM provider_writes ORDER BY id");
  }
  Lines seen() { return query("SELECT message_id FROM seen ORDER BY 1"); }
  Lines pins() {
    return query("SELECT message_id || ' ' || source FROM tags WHERE tag = 'is:pinned' ORDER BY 1");
  }

  TempDir dir_;
  async::Runtime runtime_{{.name = "thread-gestures", .threads = 2}};
  testing::ServedCopy copy_{runtime_, testing::bucket_file(dir_, "copy")};
};

TEST_F(ThreadGestures, SeenAndUnseenReachEveryMessageWithOrWithoutAHandle) {
  const auto read = copy_.post("/threads/sent/seen");
  ASSERT_EQ(read.status, 200) << read.body;
  EXPECT_EQ(copy_.validate("post", "/threads/{message_id}/seen", read), "valid");
  EXPECT_EQ(seen(), (Lines{"new", "old", "sent"}));
  EXPECT_EQ(writes(), (Lines{"mark_read old", "mark_read new"}));
  // Reading it again, already read, writes nothing more.
  const auto written = query("SELECT CAST(id AS TEXT) FROM provider_writes ORDER BY id");
  EXPECT_EQ(copy_.post("/threads/new/seen").status, 200);
  EXPECT_EQ(query("SELECT CAST(id AS TEXT) FROM provider_writes ORDER BY id"), written);

  const auto unread = copy_.post("/threads/old/unseen", R"({"message_ids": ["sent", "new"]})");
  ASSERT_EQ(unread.status, 200) << unread.body;
  EXPECT_EQ(seen(), (Lines{"old"}));
  // The unread replaces the read still waiting for "new", so one write is left for it. "sent" is
  // unseen locally and gets no write.
  EXPECT_EQ(writes(), (Lines{"mark_read old", "mark_unread new"}));

  // An empty list selects no message: if it meant the whole conversation, all three would be seen
  // below, not just "old". The unknown member is ignored.
  EXPECT_EQ(copy_.post("/threads/old/seen", R"({"message_ids": [], "other": 1})").status, 200);
  EXPECT_EQ(copy_.post("/threads/old/seen", R"({"message_ids": ["nobody"]})").error(),
            R"(message "nobody" has no stored provider handle; re-pull to refresh)");
  // An unknown id is an error when marking as seen but is passed over when marking as unseen.
  EXPECT_EQ(copy_.post("/threads/old/unseen", R"({"message_ids": ["nobody"]})").status, 200);
  EXPECT_EQ(seen(), (Lines{"old"}));
  EXPECT_EQ(copy_.post("/threads/old/seen", "null").status, 400);
  EXPECT_EQ(copy_.post("/threads/nobody/seen").error(), R"(unknown message_id "nobody")");
}

TEST_F(ThreadGestures, APinGoesToTheNewestMessageWithAHandleOrStaysLocal) {
  ASSERT_EQ(copy_.post("/threads/sent/pin").status, 200);
  EXPECT_EQ(pins(), (Lines{"new user"}));
  EXPECT_EQ(writes(), (Lines{"pin new"}));

  ASSERT_EQ(copy_.post("/threads/lone/pin").status, 200);
  EXPECT_EQ(pins(), (Lines{"lone user", "new user"}));
  EXPECT_EQ(writes(), (Lines{"pin new"}));
}

TEST_F(ThreadGestures, AnUnpinSupersedesAPinStillOnItsWay) {
  // "old" has a handle, so the pin stays on it although "new" is newer, as the write checked at
  // the end shows. Falling back to the newest message is for one like "sent", which has no handle.
  ASSERT_EQ(copy_.post("/threads/old/pin").status, 200);
  {
    auto bucket = copy_.open();
    // A second pin in the same conversation, on a message without a handle, shows that an unpin
    // clears the tag from all its messages and not just from the one addressed.
    server::testing::run_sql(
        bucket, "INSERT INTO tags(message_id, tag, source) VALUES ('sent', 'is:pinned', 'user')");
  }
  ASSERT_EQ(copy_.post("/threads/new/unpin").status, 200);
  EXPECT_TRUE(pins().empty());
  // The pending pin write is replaced, so that it cannot pin the message again at the provider.
  EXPECT_EQ(writes(), (Lines{"unpin old"}));
}

TEST_F(ThreadGestures, MoveArchivesTheTrashedMessagesWithAHandleAndPlacesTheConversation) {
  {
    auto bucket = copy_.open();
    server::testing::run_sql(bucket,
                             "UPDATE tags SET tag = 'role:trash' WHERE tag = 'role:inbox' "
                             "AND message_id IN ('old', 'sent');"
                             "INSERT INTO thread_state(thread, state, set_at) "
                             "VALUES ('t1', 'later', '2026-01-01T00:00:00.000Z')");
  }
  // The view is checked before the message.
  const auto unknown = copy_.post("/threads/nobody/move", R"({"view": "Inbox"})");
  EXPECT_EQ(unknown.status, 400);
  EXPECT_TRUE(unknown.error().starts_with(R"(unknown view "Inbox"; valid views: inbox, )"))
      << unknown.error();
  EXPECT_EQ(copy_.post("/threads/old/move", "{}").status, 400);

  // The view may also come as the first element of an array, here "reading", in place of an object
  // with a view member.
  const auto moved = copy_.post("/threads/new/move", R"(["reading"])");
  ASSERT_EQ(moved.status, 200) << moved.body;
  // Of the two trashed messages only "old" has a handle, so it alone is archived. "sent" keeps its
  // trash role below, yet all three get the new landing tag.
  EXPECT_EQ(writes(), (Lines{"archive old"}));
  EXPECT_EQ(query("SELECT message_id || ' ' || tag FROM tags WHERE message_id != 'lone' AND "
                  "(tag LIKE 'landing:%' OR tag LIKE 'role:%') ORDER BY 1"),
            (Lines{"new landing:user:reading", "new role:inbox", "old landing:user:reading",
                   "old role:archive", "sent landing:user:reading", "sent role:trash"}));
  // Placing the conversation in a view also ends its earlier "later" state.
  EXPECT_TRUE(query("SELECT thread FROM thread_state").empty());
}

}  // namespace
}  // namespace zarno::server::api
