/*
 * Feeds hand-made provider pulls into a real bucket in a temporary folder and reads the tables
 * back to see what was stored. A pull carries messages, folders, flags, removals and a cursor, and
 * one call applies them all. The tests cover how messages become stored and ruled, how a bad
 * message or rule is recorded as a problem without stopping the rest, and how a failing step
 * leaves the old cursor in place. The fixture passes the bucket's current revision with each pull.
 */
#include "server/src/ingest.hpp"

#include <format>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server {
namespace {

using provider::Folder;
using provider::Jmap;
using provider::RawMessage;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr MailAccount kAccount{"acct", "me@example.com"};

// One id gives two names: "a" becomes the Message-ID, under which the bucket stores the message,
// and "e-a" becomes the provider's reference, which flags and removals use.
RawMessage pulled(std::string id, bool seen = false, bool pinned = false) {
  return RawMessage{
      .metadata = {.date = 1700000000,
                   .folders = {Folder{"Inbox", "inbox"}},
                   .provider_ref = Jmap{"e-" + id},
                   .seen = seen,
                   .pinned = pinned},
      .raw =
          std::format("From: Ann <ann@example.org>\r\nTo: me@example.com\r\nSubject: About {}\r\n"
                      "Message-ID: <{}>\r\n\r\nBody of {}\r\n",
                      id, id, id),
  };
}

// A message nested far deeper than any reader follows.
RawMessage unreadable() {
  // Each of the 1000 rounds opens a multipart inside the part before it and none is closed. The
  // metadata still comes from a normal message, so the provider's reference is "e-deep".
  std::string raw = "Message-ID: <deep@x>\r\n";
  for (int i = 0; i < 1000; ++i) {
    raw += std::format("Content-Type: multipart/mixed; boundary=\"b{}\"\r\n\r\n--b{}\r\n", i, i);
  }
  auto message = pulled("deep");
  message.raw = raw + "Content-Type: text/plain\r\n\r\ncore\r\n";
  return message;
}

// Each batch brings the same two folders and the same cursor, so a test sets only the parts it is
// about.
provider::Pull batch(std::vector<RawMessage> messages) {
  provider::Pull pull;
  pull.messages = std::move(messages);
  pull.folders = {Folder{"Inbox", "inbox"}, Folder{"Archive", "archive"}};
  pull.cursor = {provider::JmapCursor{"s2", 0, true, true, true}};
  return pull;
}

bucket::Rule rule(std::string name, std::string q, std::string tag) {
  return {.name = std::move(name),
          .q = std::move(q),
          .actions = {bucket::RuleAction{bucket::RuleAction::AddTag{std::move(tag)}}},
          .enabled = true};
}

class Ingest : public ::testing::Test {
 protected:
  // The revision is read afresh for each call, because earlier pulls and direct edits may have
  // moved it.
  PullOutcome apply(provider::Pull pull) {
    return must(apply_pull(bucket_, kAccount, std::move(pull), {"me@example.com"},
                           must(bucket_.replica_revision())));
  }

  void add_rule(const bucket::Rule& made) {
    must(bucket_.create_rule(made.name, made.q, made.actions, made.enabled));
  }

  std::vector<std::string> texts(std::string_view sql) {
    return must(bucket_.connection().query<std::string>(sql));
  }

  std::vector<std::string> problems() {
    return texts("SELECT place || ' / ' || reason FROM problems ORDER BY id");
  }

  TempDir dir_;
  // Declared after the folder, so the bucket is destroyed first, while its file's folder still
  // exists.
  Bucket bucket_ = must(Bucket::open((dir_ / "bucket.db").string(), "key"));
};

TEST_F(Ingest, EmptyBatchStillReplacesTheFoldersAndStoresTheCursor) {
  // The old folder is not in the batch, so its absence afterwards shows that the list is replaced
  // and not merged.
  must(bucket_.replace_folders("acct", std::vector<FolderEntry>{{"Old", std::nullopt}}));
  EXPECT_EQ(apply(batch({})), (PullOutcome{{}, 0, true}));
  EXPECT_THAT(texts("SELECT name || ':' || coalesce(role, '') FROM folders ORDER BY name"),
              ElementsAre("Archive:archive", "Inbox:inbox"));
  EXPECT_EQ(must(bucket_.sync_state("acct")),
            (provider::SyncCursor{provider::JmapCursor{"s2", 0, true, true, true}}));
}

TEST_F(Ingest, SkipsAnUnreadableMessageWithAProblemAndStoresTheRest) {
  // The bad message stands between two good ones, so storing "c" shows that the loop goes on after
  // a failure.
  auto outcome = apply(batch({pulled("a"), unreadable(), pulled("c")}));
  EXPECT_EQ(outcome.new_message_ids, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(outcome.stored, 2U);
  EXPECT_THAT(problems(), ElementsAre("sync acct / skipping message Jmap { email_id: \"e-deep\" }: "
                                      "could not parse message: message parts nested too deeply"));
}

TEST_F(Ingest, RunsTheRulesOnlyForMessagesItHasNotSeenBefore) {
  add_rule(rule("Tag", "", "ruled"));
  EXPECT_EQ(apply(batch({pulled("a"), pulled("b")})).new_message_ids,
            (std::vector<std::string>{"a", "b"}));
  // Removing the tags by hand makes a second run of the rule visible: they would come back. The
  // repeated messages still count as stored, 2, though none is new.
  must(bucket_.connection().run("DELETE FROM tags WHERE tag = 'ruled'"));

  auto again = apply(batch({pulled("a"), pulled("b")}));
  EXPECT_THAT(again.new_message_ids, IsEmpty());
  EXPECT_EQ(again.stored, 2U);
  EXPECT_THAT(texts("SELECT message_id FROM tags WHERE tag = 'ruled'"), IsEmpty());
}

TEST_F(Ingest, GivesEachNewMessageToTheFirstEnabledRuleThatSelectsIt) {
  auto disabled = rule("Off", "", "off");
  disabled.enabled = false;
  // Rules are tried in the order they were added. The first is disabled, the second wants a
  // subject other than "About a", the third matches, and the fourth comes too late because the
  // message is already taken.
  add_rule(disabled);
  add_rule(rule("Miss", "subject:nothing", "miss"));
  add_rule(rule("Hit", "subject:About", "hit"));
  add_rule(rule("Later", "", "later"));
  apply(batch({pulled("a")}));
  auto tags = must(bucket_.tags_for("a"));
  EXPECT_THAT(tags, Contains("hit"));
  for (const auto* absent : {"off", "miss", "later"}) EXPECT_THAT(tags, Not(Contains(absent)));
}

TEST_F(Ingest, RecordsAFailingRuleAndKeepsTheMessage) {
  // The row is written straight into the table, so the unclosed query gets in without passing
  // through rule creation.
  must(bucket_.connection().run(
      "INSERT INTO rules(id, position, name, q, actions, enabled) "
      "VALUES ('r1', 0, 'Broken', '(unclosed', '[{\"type\":\"mark_read\"}]', 1)"));
  auto outcome = apply(batch({pulled("a")}));
  EXPECT_EQ(outcome.new_message_ids, (std::vector<std::string>{"a"}));
  EXPECT_EQ(outcome.stored, 1U);
  ASSERT_EQ(problems().size(), 1U);
  EXPECT_THAT(problems()[0],
              ::testing::StartsWith("sync acct / rule evaluation failed for message a: "));
}

TEST_F(Ingest, AppliesTheProvidersFlagsToStoredMessages) {
  apply(batch({pulled("a", true, true), pulled("b")}));
  EXPECT_THAT(texts("SELECT message_id FROM seen"), ElementsAre("a"));
  EXPECT_THAT(texts("SELECT message_id || ' ' || source FROM tags WHERE tag = 'is:pinned'"),
              ElementsAre("a provider"));

  // The batch has no messages: the flags arrive alone and are matched by provider reference. The
  // first becomes unseen and unpinned, the second becomes seen, and the unknown reference is
  // passed over without an error.
  auto flags = batch({});
  flags.seen = {{Jmap{"e-a"}, false}, {Jmap{"e-b"}, true}, {Jmap{"unknown"}, true}};
  flags.pinned = {{Jmap{"e-a"}, false}};
  apply(std::move(flags));
  EXPECT_THAT(texts("SELECT message_id FROM seen"), ElementsAre("b"));
  EXPECT_THAT(texts("SELECT message_id FROM tags WHERE tag = 'is:pinned'"), IsEmpty());
}

TEST_F(Ingest, LeavesAMessageAloneWhileItsDeletionIsPending) {
  apply(batch({pulled("a")}));
  must(bucket_.connection().run(
      "INSERT INTO provider_writes(account, message_id, kind, provider_ref) "
      "VALUES ('acct', 'a', 'delete', '{}')"));
  // Clearing the seen rows and adding a rule beforehand gives the second pull two marks it could
  // leave. Neither may appear, and the message counts as neither new nor stored.
  must(bucket_.connection().run("DELETE FROM seen"));
  add_rule(rule("Tag", "", "ruled"));

  auto outcome = apply(batch({pulled("a", true)}));
  EXPECT_EQ(outcome, (PullOutcome{{}, 0, true}));
  EXPECT_THAT(texts("SELECT message_id FROM seen"), IsEmpty());
  EXPECT_THAT(must(bucket_.tags_for("a")), Not(Contains("ruled")));
}

TEST_F(Ingest, RemovesWhatTheProviderNoLongerHas) {
  apply(batch({pulled("a"), pulled("b")}));
  auto removal = batch({});
  // A removal for a reference the bucket does not know is no error, so the same removal can arrive
  // twice.
  removal.removed = {Jmap{"e-a"}, Jmap{"e-unknown"}};
  apply(std::move(removal));
  EXPECT_THAT(texts("SELECT message_id FROM messages"), ElementsAre("b"));
}

TEST_F(Ingest, KeepsTheOldCursorWhenAStepFails) {
  apply(batch({pulled("a")}));
  const auto before = must(bucket_.sync_state("acct"));
  // The trigger makes the deletion of a message fail, which breaks the pull at its removals, after
  // the new message has been stored and marked seen.
  must(
      bucket_.connection().run("CREATE TEMP TRIGGER refuse BEFORE DELETE ON messages "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));

  auto pull = batch({pulled("b", true)});
  pull.cursor = {provider::JmapCursor{"s3", 0, false, true, true}};
  pull.removed = {Jmap{"e-a"}};
  auto error = must_fail(apply_pull(bucket_, kAccount, std::move(pull), {}, 0));
  EXPECT_THAT(error.full(), ::testing::HasSubstr("refused"));
  // The steps are not undone together: "b" stays stored and seen, but the cursor does not advance
  // to "s3". The next pull then starts from the old place and meets "b" again, which is harmless
  // because a known message is stored without counting as new.
  EXPECT_EQ(must(bucket_.sync_state("acct")), before);
  EXPECT_THAT(texts("SELECT message_id FROM messages ORDER BY 1"), ElementsAre("a", "b"));
  EXPECT_THAT(texts("SELECT message_id FROM seen"), ElementsAre("b"));
}

}  // namespace
}  // namespace zarno::server
