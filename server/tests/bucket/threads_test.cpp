/*
 * Tests how threads are merged and how notes, names and states attached to them are kept. A merge
 * records a link from source to target, moves the messages over and carries the attached data
 * along, so a later call may use either name. Other tests cover versioned writes, joining a thread
 * by a message id, and choosing which threads deserve a notice. Every test starts from three
 * threads, a, b and c, with one message each.
 */
#include "server/src/bucket/threads.hpp"

#include <gtest/gtest.h>

#include "server/tests/bucket/bucket_fixture.hpp"

namespace zarno::server {
namespace {

using testing::BucketFile;
using testing::received;
using testing::texts;

class Threads : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto thread : {"a", "b", "c"}) {
      must(bucket_.upsert_pulled(received(std::string("m-") + thread, "x@x", thread, 1)));
    }
  }

  BucketFile file_;
  Bucket bucket_ = file_.open();
};

TEST_F(Threads, MergesChainSoThatEveryMessageResolvesToTheLastTarget) {
  must(bucket_.merge_thread("a", "b"));
  // Thread a was merged into b earlier, so this step has to carry its message on to c as well.
  must(bucket_.merge_thread("b", "c"));
  EXPECT_EQ(must(bucket::resolve_thread(bucket_.connection(), "a")), "c");
  EXPECT_EQ(texts(bucket_, "SELECT DISTINCT thread FROM messages"), std::vector<std::string>{"c"});

  // Both names lead to c by now, and the check compares the resolved threads, not the names passed
  // in.
  auto refused = must_fail(bucket_.merge_thread("a", "b"));
  EXPECT_EQ(refused.text(), "cannot merge a thread into itself (both resolve to \"c\")");
}

TEST_F(Threads, TheTargetKeepsItsOwnNoteAndTakesANameItLacks) {
  must(bucket_.set_note_if_version("a", "source note", std::nullopt));
  must(bucket_.set_note_if_version("b", "target note", std::nullopt));
  must(bucket_.set_thread_name("a", "Source name"));
  must(bucket_.set_thread_state("a", "later", "2030-01-01T00:00:00Z", "reply"));
  must(bucket_.merge_thread("a", "b"));
  EXPECT_EQ(must(bucket_.thread_note("b")), "target note");
  // Thread b had no name and took this one; asking by the old name a still finds it.
  EXPECT_EQ(must(bucket_.thread_name("a")), "Source name");
  EXPECT_EQ(texts(bucket_, "SELECT thread || ' ' || state FROM thread_state"),
            std::vector<std::string>{"b later"});
  EXPECT_EQ(texts(bucket_, "SELECT thread FROM note"), std::vector<std::string>{"b"});
}

TEST_F(Threads, OppositeMergesAtOnceNeverMakeACycle) {
  // A second handle on the same file, so the two merges compete through the database and not
  // through one shared object.
  auto other = file_.open();
  Result<void> forward_merged;
  Result<void> backward_merged;
  std::thread forward([&] { forward_merged = testing::merge_unless_same(bucket_, "a", "b"); });
  std::thread backward([&] { backward_merged = testing::merge_unless_same(other, "b", "a"); });
  forward.join();
  backward.join();
  // Whichever merge comes second finds both names resolved to one thread, and that must not count
  // as an error.
  must(forward_merged);
  must(backward_merged);
  // A second row would mean that a leads to b and b back to a.
  EXPECT_EQ(texts(bucket_, "SELECT CAST(count(*) AS TEXT) FROM thread_merge"),
            std::vector<std::string>{"1"});
  EXPECT_EQ(texts(bucket_,
                  "SELECT CAST(count(DISTINCT thread) AS TEXT) FROM messages WHERE message_id IN "
                  "('m-a', 'm-b')"),
            std::vector<std::string>{"1"});
}

TEST_F(Threads, ACompareAndSetWritesOnlyOverTheVersionItWasGiven) {
  // Version 0 stands for a value that was never set. Success returns nullopt; a conflict returns
  // the current value with its version.
  EXPECT_EQ(must(bucket_.set_note_if_version("a", "first", "0")), std::nullopt);
  auto stale = must(bucket_.set_note_if_version("a", "second", "0"));
  ASSERT_TRUE(stale.has_value());
  EXPECT_EQ(stale->current, "first");
  EXPECT_NE(stale->version, "0");
  // Retrying with the version from the conflict succeeds.
  EXPECT_EQ(must(bucket_.set_note_if_version("a", "second", stale->version)), std::nullopt);
  EXPECT_EQ(must(bucket_.thread_note("a")), "second");

  // No name exists, so version 7 cannot match, and the conflict reports no value at version 0.
  auto unnamed = must(bucket_.set_thread_name_if_version("b", "name", "7"));
  ASSERT_TRUE(unnamed.has_value());
  EXPECT_EQ(*unnamed, (VersionConflict{std::nullopt, "0"}));
}

TEST_F(Threads, AStateWithoutATimeIsSetNowAndNoStateClearsIt) {
  must(bucket_.set_thread_state("a", "later", std::nullopt, std::nullopt));
  EXPECT_TRUE(must(bucket_.valid_until(texts(bucket_, "SELECT set_at FROM thread_state").at(0))));
  must_fail(bucket_.set_thread_state("a", "later", std::nullopt, "never"));
  must(bucket_.set_thread_state("a", std::nullopt, std::nullopt, std::nullopt));
  EXPECT_TRUE(texts(bucket_, "SELECT thread FROM thread_state").empty());
  EXPECT_FALSE(must(bucket_.valid_until("soon")));
  EXPECT_TRUE(must(bucket_.valid_until("now")));
}

TEST_F(Threads, JoiningByKeyNeedsAStoredMessageThatSomeoneCarriesAsKey) {
  auto& db = bucket_.connection();
  EXPECT_FALSE(must(bucket::join_keyed_thread(db, "unknown")));
  EXPECT_FALSE(must(bucket::join_keyed_thread(db, "m-a")));  // Nobody carries "thread:m-a".
  must(db.run("INSERT INTO tags(message_id, tag) VALUES ('m-b', 'thread:m-a')"));
  // The tag was inserted without a pull, so the thread data of m-b has to be repaired before the
  // join can be tried.
  must(bucket::repair_threads(db, "[\"m-b\"]", "[]"));
  EXPECT_TRUE(must(bucket::join_keyed_thread(db, "m-a")));
  EXPECT_EQ(texts(bucket_, "SELECT source || ' ' || target FROM thread_merge"),
            std::vector<std::string>{"m-a a"});
  EXPECT_FALSE(must(bucket::join_keyed_thread(db, "m-a")));  // Joined already.
}

TEST_F(Threads, FreshThreadsAreThoseWithUnreadReceivedMailInTheViews) {
  must(bucket_.mark_seen("m-b"));
  const std::vector<std::string> ids{"m-a", "m-b"};
  const std::vector<std::string> views{"everything"};
  EXPECT_EQ(must(bucket_.fresh_threads(ids, views)), std::vector<std::string>{"a"});
  // Without a view to look in, no thread counts as fresh, even one with unread mail.
  EXPECT_TRUE(must(bucket_.fresh_threads(ids, {})).empty());
  auto notices = must(bucket_.notices(std::vector<std::string>{"a", "b"}, views));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], (Notice{"m-a", "x@x", "About a"}));
}

}  // namespace
}  // namespace zarno::server
