/*
 * Covers what happens to stored messages when a provider's view of them arrives or changes. Most
 * tests pull a message, alter it or the rows around it, pull again, and then compare rows, tags,
 * handles and revisions. The recurring question is which side wins: the provider's data normally
 * replaces what was stored, but queued writes, later local changes and tags from other sources
 * hold their ground. The remaining tests cover account purges, folder lists, sync cursors and
 * address lists.
 */
#include "server/src/bucket/storage.hpp"

#include <gtest/gtest.h>

#include "server/tests/bucket/bucket_fixture.hpp"

namespace zarno::server {
namespace {

using testing::BucketFile;
using testing::received;
using testing::texts;

class MessageStorage : public ::testing::Test {
 protected:
  // Returns each tag with its source, sorted by tag, so the expected lists below are alphabetical
  // and also show who set a tag.
  std::vector<std::string> tags_of(std::string_view id) {
    return must(bucket_.connection().query<std::string>(
        "SELECT tag || ' ' || source FROM tags WHERE message_id = ?1 ORDER BY tag", id));
  }
  std::int64_t integer(std::string_view sql, std::string_view id) {
    return must(bucket_.connection().one<std::int64_t>(sql, id));
  }
  // Inserts the pending write directly, without making the local change that would normally go
  // with it. A test can then tell the effect of the queue row from that of the change.
  void queue_write(std::string_view id, std::string_view kind) {
    must(bucket_.connection().run(
        "INSERT INTO provider_writes(account, message_id, kind, provider_ref) "
        "VALUES ('a', ?1, ?2, 'ref')",
        id, kind));
  }

  BucketFile file_;
  Bucket bucket_ = file_.open();
};

TEST_F(MessageStorage, StoresANewMessageAndOverwritesOneWithTheSameId) {
  auto message = received("m1", "Ann@Example.org", "t1", 100, "first body");
  message.provider_ref = provider::Imap{"INBOX", 7, 1};
  // The result has three outcomes: true for a new message, false for one that was overwritten, and
  // nullopt when the pull was skipped, as in the next test.
  EXPECT_EQ(must(bucket_.upsert_pulled(message)), true);
  auto ingested = texts(bucket_, "SELECT ingested_at FROM messages");

  message.subject = "Changed";
  message.provider_ref = provider::Jmap{"e1"};
  EXPECT_EQ(must(bucket_.upsert_pulled(message)), false);

  auto stored = *must(bucket_.message("m1"));
  EXPECT_EQ(stored.subject, "Changed");
  EXPECT_EQ(stored.from_addr, "Ann@Example.org");  // Senders keep their case.
  EXPECT_EQ(stored.thread, "t1");
  // An overwrite keeps the time of the first ingestion, although the subject and handle change.
  EXPECT_EQ(texts(bucket_, "SELECT ingested_at FROM messages"), ingested);
  // The new handle takes the place of the old one even though the provider kind differs, so one
  // handle remains and not two.
  auto handles = must(bucket::provider_messages(bucket_.connection(), "a"));
  ASSERT_EQ(handles.size(), 1u);
  EXPECT_EQ(handles[0].provider_ref, provider::ProviderRef(provider::Jmap{"e1"}));
}

TEST_F(MessageStorage, APendingDeleteSkipsTheMessageAndLeavesNoTrace) {
  queue_write("m1", "delete");
  auto revision = must(bucket_.replica_revision());
  EXPECT_EQ(must(bucket_.upsert_pulled(received("m1", "a@x", "t", 1))), std::nullopt);
  EXPECT_EQ(must(bucket_.message("m1")), std::nullopt);
  // An unchanged revision shows that the skipped pull did not even enter the replica log.
  EXPECT_EQ(must(bucket_.replica_revision()), revision);
}

TEST_F(MessageStorage, APendingMoveKeepsTheHandleAndPlacementTheLocalMoveLeft) {
  auto message = received("m1", "a@x", "t", 1);
  message.provider_ref = provider::Imap{"INBOX", 7, 1};
  message.tags.push_back("role:inbox");
  message.tags.push_back("has:link");
  must(bucket_.upsert_pulled(message));
  queue_write("m1", "trash");

  message.provider_ref = provider::Imap{"Trash", 9, 1};
  // This pull changes the placement tags and also lacks has:link. The queued move holds back only
  // the placement: folder:INBOX and role:inbox stay, while has:link is dropped as in an ordinary
  // pull.
  message.tags = {"thread:t", "dir:received", "account:a", "folder:Archive", "role:archive"};
  must(bucket_.upsert_pulled(message));
  EXPECT_EQ(tags_of("m1"),
            (std::vector<std::string>{"account:a normalize", "dir:received normalize",
                                      "folder:INBOX normalize", "role:inbox normalize",
                                      "thread:t normalize"}));
  auto handles = must(bucket::provider_messages(bucket_.connection(), "a"));
  EXPECT_EQ(handles.at(0).provider_ref, provider::ProviderRef(provider::Imap{"INBOX", 7, 1}));
}

TEST_F(MessageStorage, TheBodyVersionMovesOnlyWhenTheBodyChanges) {
  auto message = received("m1", "a@x", "t", 1);
  must(bucket_.upsert_pulled(message));
  // Pulling an identical message again must leave the version at 1.
  must(bucket_.upsert_pulled(message));
  EXPECT_EQ(integer("SELECT body_version FROM messages WHERE message_id = ?1", "m1"), 1);
  // The blocked image count belongs to the body for this purpose, so setting it moves the version
  // from 1 to 2 with the text unchanged.
  message.blocked_images = 0;
  must(bucket_.upsert_pulled(message));
  EXPECT_EQ(integer("SELECT body_version FROM messages WHERE message_id = ?1", "m1"), 2);
}

TEST_F(MessageStorage, TagsOfOtherSourcesSurviveWhatTheNormaliserDrops) {
  auto message = received("m1", "a@x", "t", 1);
  message.tags.push_back("has:link");
  must(bucket_.upsert_pulled(message));
  // Adds tags that no pull produced, one from a rule and one from the user. The normaliser
  // replaces only tags of its own source, so both must outlive the next pull.
  must(bucket_.connection().run(
      "INSERT INTO tags(message_id, tag, source) VALUES ('m1', 'landing:inbox', 'rule:r1'), "
      "('m1', 'todo', 'user')"));
  // Takes off has:link, the tag pushed last, which is the one that must disappear.
  message.tags.pop_back();
  must(bucket_.upsert_pulled(message));
  EXPECT_EQ(tags_of("m1"),
            (std::vector<std::string>{"account:a normalize", "dir:received normalize",
                                      "folder:INBOX normalize", "landing:inbox rule:r1",
                                      "thread:t normalize", "todo user"}));
}

TEST_F(MessageStorage, SentMailIsSeenAndStaysSeenWhateverTheProviderSays) {
  auto message = received("s1", "me@example.org", "t", 1);
  message.tags = {"thread:t", "dir:sent"};
  must(bucket_.upsert_pulled(message));
  // The revision passed is the current one, so no later local change can explain why the flag is
  // ignored. The message stays seen because it is sent mail.
  must(bucket_.set_provider_seen("s1", false, must(bucket_.replica_revision())));
  EXPECT_EQ(integer("SELECT count(*) FROM seen WHERE message_id = ?1", "s1"), 1);
}

TEST_F(MessageStorage, AttachmentsFollowTheMessageAndKeepTheirRetainedContent) {
  auto message = received("m1", "a@x", "t", 1);
  message.attachments = {{"2", "a.pdf", "application/pdf", 10, "attachment", std::nullopt},
                         {"3", "b.png", "image/png", 20, "inline", "cid1"}};
  must(bucket_.upsert_pulled(message));
  const std::string bytes = "%PDF";
  must(bucket_.retain_attachment("m1", "2", std::as_bytes(std::span(bytes))));
  // Read after the content is retained, so that the count at the end covers the second pull alone.
  auto revision = must(bucket_.replica_revision());

  message.attachments.pop_back();
  must(bucket_.upsert_pulled(message));
  auto kept = must(bucket_.attachments_for("m1"));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], message.attachments[0]);
  // Retained bytes are found by message id and part id, and part 2 is still listed, so the second
  // pull must not discard them.
  EXPECT_TRUE(must(bucket_.retained_attachment("m1", "2")).has_value());
  // The unchanged attachment row was not written again: only the removal moved the log.
  EXPECT_EQ(must(bucket_.connection().one<std::int64_t>(
                "SELECT count(*) FROM replica_changes WHERE revision > ?1 AND collection = "
                "'attachments'",
                revision)),
            1);
}

TEST_F(MessageStorage, AReplyStoredBeforeItsParentEndsInTheParentsThread) {
  // The reply carries the parent's id as its key; the parent arrives later under its own key.
  must(bucket_.upsert_pulled(received("reply", "b@x", "parent", 2)));
  must(bucket_.upsert_pulled(received("parent", "a@x", "root", 1)));
  // Storing the parent has to join the thread keyed by its id with its own thread, root. Both
  // messages then resolve alike, and asking for either name finds the two of them.
  EXPECT_EQ(must(bucket_.resolved_thread_for_message("reply")),
            must(bucket_.resolved_thread_for_message("parent")));
  EXPECT_EQ(must(bucket_.thread_messages("parent")).size(), 2u);
}

TEST_F(MessageStorage, ProviderFlagsYieldToLocalChangesAndPendingWrites) {
  must(bucket_.upsert_pulled(received("m1", "a@x", "t", 1)));
  must(bucket_.upsert_pulled(received("m2", "a@x", "t2", 1)));
  // Marks the moment the provider's flags are taken to describe. What changed locally after it is
  // newer than those flags.
  auto since = must(bucket_.replica_revision());
  must(bucket_.mark_seen("m1"));  // A local change after `since`.
  // The second message has no later local change; here the queued pin alone makes the provider's
  // flag give way.
  queue_write("m2", "pin");
  must(bucket_.set_provider_seen("m1", false, since));
  must(bucket_.set_provider_pinned("m2", true, since));
  EXPECT_EQ(integer("SELECT count(*) FROM seen WHERE message_id = ?1", "m1"), 1);
  EXPECT_EQ(integer("SELECT count(*) FROM tags WHERE message_id = ?1 AND tag = 'is:pinned'", "m2"),
            0);

  must(bucket_.connection().run(
      "INSERT INTO tags(message_id, tag, source) VALUES ('m1', 'is:pinned', 'user')"));
  auto with_handle = received("m1", "a@x", "t", 1);
  with_handle.provider_ref = provider::Jmap{"e1"};
  must(bucket_.upsert_pulled(with_handle));
  // Taken after the pin was inserted, and m1 has no queued write, so neither protection from the
  // first half applies. The pin still survives the provider's unpin with its source, user, intact.
  since = must(bucket_.replica_revision());
  // The second handle matches no stored message and must be passed over without an error.
  const std::vector<ProviderFlag> unpinned{{provider::Jmap{"e1"}, false},
                                           {provider::Jmap{"unknown"}, false}};
  must(bucket_.apply_provider_pinned("a", unpinned, since));
  EXPECT_EQ(texts(bucket_, "SELECT source FROM tags WHERE tag = 'is:pinned'"),
            std::vector<std::string>{"user"});
}

TEST_F(MessageStorage, RemovesTheMessagesWhoseHandlesTheProviderNoLongerLists) {
  for (auto [id, uid] : {std::pair{"m1", 1u}, {"m2", 2u}, {"m3", 3u}}) {
    auto message = received(id, "a@x", id, 1);
    message.provider_ref = provider::Imap{"INBOX", uid, 1};
    must(bucket_.upsert_pulled(message));
  }
  // UID 9 was never stored, so two handles go in and the returned count is 1: it counts removed
  // messages, not handles.
  const std::vector<provider::ProviderRef> gone{provider::Imap{"INBOX", 2, 1},
                                                provider::Imap{"INBOX", 9, 1}};
  EXPECT_EQ(must(bucket_.remove_provider_messages("a", gone)), 1u);
  EXPECT_EQ(texts(bucket_, "SELECT message_id FROM messages ORDER BY 1"),
            (std::vector<std::string>{"m1", "m3"}));
  EXPECT_EQ(texts(bucket_, "SELECT message_id FROM tags WHERE message_id = 'm2'").size(), 0u);
}

TEST_F(MessageStorage, PurgingAnAccountKeepsWhatItSharesWithAnother) {
  auto& db = bucket_.connection();
  // Gives each kind of row one that goes and one that stays. Draft d1 belongs to account a
  // although the address differs in case. Three actions lead to a: by the account in the intent,
  // by its draft and by its own thread. The accepted action goes along with send-a.
  must(db.run_script(
      "INSERT INTO accounts(name, provider, email) VALUES ('a', 'imap', 'Me@a.org'), "
      "('b', 'jmap', 'me@b.org');"
      "INSERT INTO drafts(id, from_addr, to_addr, subject, body_html, created_at, updated_at) "
      "VALUES ('d1', 'me@A.org', 'x', 's', '', '', ''), ('d2', 'me@b.org', 'x', 's', '', '', "
      "'');"
      "INSERT INTO actions(id, kind, target, intent, status, gesture_at, base) VALUES "
      "('send-a', 'send', 'draft:x', '{\"account\":\"a\"}', 'queued', '', '{}'),"
      "('draft-a', 'save', 'draft:d1', '{}', 'queued', '', '{}'),"
      "('own-thread', 'later', 'thread:own', '{}', 'queued', '', '{}'),"
      "('shared-thread', 'later', 'thread:shared', '{}', 'queued', '', '{}');"
      "INSERT INTO accepted_actions(id, request, status, body) VALUES ('send-a', 'r', 200, x'');"));
  must(bucket_.upsert_pulled(received("a1", "x@x", "own", 1)));
  must(bucket_.upsert_pulled(received("a2", "x@x", "shared", 1)));
  auto other = received("b1", "x@x", "shared", 2);
  // Puts a message of account b in the shared thread, which is why that thread's note and action
  // outlive the purge.
  other.account = "b";
  must(bucket_.upsert_pulled(other));
  must(bucket_.set_note_if_version("own", "mine", std::nullopt));
  must(bucket_.set_note_if_version("shared", "ours", std::nullopt));

  // An unknown name is reported as false, not as a failure, and must leave the data for the next
  // call in place.
  EXPECT_FALSE(must(bucket::purge_account_data(db, "nobody")));
  EXPECT_TRUE(must(bucket::purge_account_data(db, "a")));
  EXPECT_EQ(texts(bucket_, "SELECT message_id FROM messages"), std::vector<std::string>{"b1"});
  EXPECT_EQ(texts(bucket_, "SELECT thread FROM note"), std::vector<std::string>{"shared"});
  EXPECT_EQ(texts(bucket_, "SELECT id FROM drafts"), std::vector<std::string>{"d2"});
  EXPECT_EQ(texts(bucket_, "SELECT name FROM accounts"), std::vector<std::string>{"b"});
  EXPECT_EQ(texts(bucket_, "SELECT id FROM actions"), std::vector<std::string>{"shared-thread"});
  EXPECT_TRUE(texts(bucket_, "SELECT id FROM accepted_actions").empty());
}

TEST_F(MessageStorage, FoldersAndCursorsAreReplacedWhole) {
  // INBOX occurs twice and the later entry wins, so the role from the first one is lost and the
  // query shows a dash for it.
  const std::vector<FolderEntry> folders{
      {"INBOX", "inbox"}, {"Old", std::nullopt}, {"INBOX", std::nullopt}};
  must(bucket_.replace_folders("a", folders));
  EXPECT_EQ(texts(bucket_, "SELECT name || ' ' || ifnull(role, '-') FROM folders ORDER BY 1"),
            (std::vector<std::string>{"INBOX -", "Old -"}));

  // An account that has never synced has no cursor, which differs from the failure below for a
  // cursor that cannot be read.
  EXPECT_EQ(must(bucket_.sync_state("a")), std::nullopt);
  provider::SyncCursor cursor{provider::JmapCursor{"s1", 4, true, false, true}};
  must(bucket_.set_sync_state("a", cursor));
  EXPECT_EQ(must(bucket_.sync_state("a")), cursor);
  must(bucket_.connection().run("UPDATE sync_state SET cursor = '{\"provider\":\"pop3\"}'"));
  must_fail(bucket_.sync_state("a"));
}

TEST_F(MessageStorage, StoredCursorTextsReadBackAndWriteAgainTheSame) {
  // The comparison is on the text itself, so the order of the keys and the explicit null have to
  // come back exactly as stored.
  const std::string_view imap =
      R"({"provider":"imap","mailboxes":{"INBOX":{"uid_validity":7,"last_uid":412,)"
      R"("backfill_uid":null,"highest_modseq":9051}},"backfill_done":false})";
  const std::string_view jmap =
      R"({"provider":"jmap","state":"demo","backfill_position":0,"backfill_done":true,)"
      R"("read_state_synced":true,"pin_state_synced":true})";
  for (auto text : {imap, jmap}) {
    // Replaces the row of account a on each pass, so the table holds one cursor and at(0) is the
    // one just written.
    must(bucket_.connection().run("INSERT OR REPLACE INTO sync_state VALUES ('a', ?1)", text));
    auto cursor = *must(bucket_.sync_state("a"));
    must(bucket_.set_sync_state("a", cursor));
    EXPECT_EQ(texts(bucket_, "SELECT cursor FROM sync_state").at(0), text);
  }
  struct Case {
    std::string_view stored;
    bool reads;
  };
  // Unknown keys, a provider key that comes late and absent optional fields are accepted. An
  // unknown provider is not, nor is a UID outside 32 unsigned bits: -1 lies below the range and
  // 4294967296 is one above its maximum.
  for (auto [stored, reads] : {
           Case{R"({"state":"s1","note":1,"provider":"jmap"})", true},
           Case{R"({"provider":"imap","mailboxes":{}})", true},
           Case{R"({"provider":"pop3"})", false},
           Case{R"({"provider":"imap","mailboxes":{"I":{"uid_validity":1,"last_uid":-1}}})", false},
           Case{R"({"provider":"imap","mailboxes":{"I":{"uid_validity":1,"last_uid":4294967296}}})",
                false},
       }) {
    must(bucket_.connection().run("INSERT OR REPLACE INTO sync_state VALUES ('a', ?1)", stored));
    EXPECT_EQ(bucket_.sync_state("a").has_value(), reads) << stored;
  }
}

TEST(AddressLists, ReadBackOneAddressPerLine) {
  using bucket::decode_addresses;
  EXPECT_EQ(decode_addresses(std::nullopt), std::vector<std::string>{});
  EXPECT_EQ(decode_addresses(""), std::vector<std::string>{});
  // A carriage return before the line feed is dropped and an empty line in the middle is kept as
  // an empty entry. The final line feed ends the last address and adds no entry after it.
  EXPECT_EQ(decode_addresses("a@x\r\n\nb@x\n"), (std::vector<std::string>{"a@x", "", "b@x"}));
}

}  // namespace
}  // namespace zarno::server
