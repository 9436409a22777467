/*
 * Applies pages of replica changes to a local bucket and checks the resulting rows, the per-key
 * revision records and the mirror's cursor. A page is one of three kinds: a change log page ending
 * at a cursor, a snapshot page that says where to go on, or a page that replaces a whole
 * collection. The builders produce rows as the remote would send them, with a JSON array as key, a
 * decimal revision and a JSON value. The fixture starts the mirror under epoch "e" and leaves the
 * snapshot phase, so most tests can apply change log pages at once.
 */
#include "server/src/bucket/mirror/page.hpp"

#include <gtest/gtest.h>

#include "server/src/bucket/action/intent.hpp"
#include "server/src/bucket/action/target_base.hpp"
#include "server/tests/support/replica_fixture.hpp"

namespace zarno::server::bucket::mirror {
namespace {

using replica::Collection;
using replica::ReplicaChange;
using testing::run_sql;

// The key is the text of a compact JSON array such as ["m1"], and it is compared as text, so it
// must not contain extra spaces.
ReplicaChange live(std::string collection, std::string key, std::string revision,
                   std::string_view value) {
  return {std::move(collection), std::move(key), std::move(revision), false,
          must(json::parse(value))};
}

// A deletion has no value at all. A JSON null in its place counts as a value and makes the page
// invalid.
ReplicaChange gone(std::string collection, std::string key, std::string revision) {
  return {std::move(collection), std::move(key), std::move(revision), true, std::nullopt};
}

// The revision orders changes to the row, while the body version says which body text belongs to
// it; either can change without the other. Doubled braces in the template are format escapes for
// single ones.
ReplicaChange message(std::string id, std::string revision, std::string body_version = "1",
                      std::string account = "a") {
  return live("messages", std::format(R"(["{}"])", id), std::move(revision),
              std::format(R"({{"id":99,"message_id":"{}","account":"{}","from_addr":"x@x",)"
                          R"("from_name":null,"subject":"s","date":5,"to_addrs":["a@x","b@x"],)"
                          R"("cc_addrs":[],"delivered_to_addrs":[],"raw_size":10,)"
                          R"("ingested_at":null,"blocked_images":null,"snippet":null,)"
                          R"("body_version":"{}"}})",
                          id, account, body_version));
}

// The key has two parts, message and tag, so one message can hold several tags, each with its own
// revision.
ReplicaChange tag(std::string id, std::string name, std::string revision) {
  return live("tags", std::format(R"(["{}","{}"])", id, name), std::move(revision),
              std::format(R"({{"message_id":"{}","tag":"{}","source":"normalize"}})", id, name));
}

ReplicaChange account(std::string name, std::string revision) {
  return live("accounts", std::format(R"(["{}"])", name), std::move(revision),
              std::format(R"({{"name":"{}","provider":"imap","email":"a@x","host":null,)"
                          R"("port":993,"smtp_host":null,"smtp_port":null,"session_url":null,)"
                          R"("display_name":null}})",
                          name));
}

// The flag is formatted as true or false, which is valid JSON without quotes.
ReplicaChange identity(std::string id, bool is_default, std::string revision,
                       std::string_view account = "a") {
  return live("identities", std::format(R"(["{}"])", id), std::move(revision),
              std::format(R"({{"id":"{}","account":"{}","name":null,"email":"{}@x",)"
                          R"("is_default":{},"signature":null}})",
                          id, account, id, is_default));
}

ReplicaChange draft(std::string id, std::string revision) {
  return live("drafts", std::format(R"(["{}"])", id), std::move(revision),
              std::format(R"({{"id":"{}","from":"a@x","to":"b@x","subject":"s","body_html":"",)"
                          R"("body_text":null,"reply_to":null,"created_at":"t","updated_at":"t"}})",
                          id));
}

// The attachment id is "f" for every draft, so a second row for the same draft updates the first.
// The row has a content version but no content, which the bucket must get in another way.
ReplicaChange draft_attachment(std::string draft_id, std::string version, std::string revision) {
  return live("draft_attachments", std::format(R"(["{}","f"])", draft_id), std::move(revision),
              std::format(R"({{"draft_id":"{}","id":"f","position":0,"filename":"f",)"
                          R"("content_type":"text/plain","size":1,"content_version":"{}"}})",
                          draft_id, version));
}

ReplicaChange attachment(std::string id, std::string revision) {
  return live("attachments", std::format(R"(["{}","1"])", id), std::move(revision),
              std::format(R"({{"message_id":"{}","part_id":"1","filename":"a.txt",)"
                          R"("content_type":"text/plain","size":1,"disposition":"attachment",)"
                          R"("content_id":null}})",
                          id));
}

class MirrorPage : public ::testing::Test {
 protected:
  // A new mirror begins in its snapshot phase. Clearing the snapshot's position puts it where a
  // finished snapshot would leave it, so change log pages can be applied directly.
  void SetUp() override {
    must(bucket_.start_mirror({"b", "e", 1, "0", {}}));
    run_sql(bucket_, "UPDATE mirror_state SET snapshot_collection = NULL");
  }
  // The default cursor suits tests that do not look at it: a page with a lower cursor than the
  // stored one does not move it back.
  void apply(std::vector<ReplicaChange> rows, std::string cursor = "0") {
    must(bucket_.apply_mirror_page("e", rows, ChangesPage{std::move(cursor)}));
  }
  // The first column of every row, as text.
  std::vector<std::string> rows(std::string_view sql) {
    std::vector<std::string> found;
    must(bucket_.connection().each(sql, {}, [&](const sqlite::Row& row) -> Result<void> {
      // Integer columns have no text here and are converted, so a count comes back as "0". Queries
      // over columns that may be null wrap them in ifnull.
      auto text = row.text(0);
      found.push_back(text ? *text : std::to_string(TRY(row.integer(0))));
      return {};
    }));
    return found;
  }
  std::int64_t local_revision() { return must(bucket_.replica_revision()); }

  testing::ReplicaFiles files_;
  Bucket bucket_ = files_.open("copy");
};

TEST_F(MirrorPage, StatementsAreBuiltFromTheTableList) {
  // Only the end of each statement is compared. Key columns are taken from the key's array by
  // position and the others from the value by name.
  auto route = must(upsert_sql(Collection::route));
  EXPECT_TRUE(route.ends_with(
      "INSERT INTO route (sender, view) SELECT json_extract(key, '$[0]'), json_extract(value, "
      "'$.view') FROM fresh WHERE NOT deleted\n         ON CONFLICT(sender) DO UPDATE SET "
      "view=excluded.view"));
  // A seen row consists of its key alone, so there is nothing to update when it already exists.
  EXPECT_TRUE(must(upsert_sql(Collection::seen)).ends_with("DO NOTHING"));
  EXPECT_TRUE(
      must(delete_sql(Collection::tags))
          .ends_with(
              "DELETE FROM tags WHERE (message_id, tag) IN (SELECT json_extract(key, '$[0]'), "
              "json_extract(key, '$[1]') FROM fresh WHERE deleted)"));
  // Messages have no entry in the table list, and asking for one is an error and not an empty
  // statement.
  EXPECT_EQ(must_fail(table(Collection::messages)).text(), "missing replica table messages");
}

TEST_F(MirrorPage, OnlyRowsNewerThanTheirRecordAreApplied) {
  // The thread column is filled from the tag "thread:t", without its prefix, and the addresses are
  // joined by a newline.
  apply({message("m1", "5"), tag("m1", "thread:t", "6")}, "6");
  EXPECT_EQ(rows("SELECT thread || ' ' || to_addrs FROM messages"),
            std::vector<std::string>{"t a@x\nb@x"});
  auto revision = local_revision();
  // Equal is not newer: the message is recorded at revision 5 and comes again at 5, and the tag
  // recorded at 6 is deleted at 4. Neither is applied and the local revision stays, though the
  // cursor still moves to 9.
  auto stale = message("m1", "5");
  stale.value->as_object()["subject"] = "stale";
  apply({stale, gone("tags", R"(["m1","thread:t"])", "4")}, "9");
  EXPECT_EQ(rows("SELECT subject || ' ' || thread FROM messages"), std::vector<std::string>{"s t"});
  EXPECT_EQ(local_revision(), revision);
  EXPECT_EQ(rows("SELECT change_cursor || ' ' || caught_up FROM mirror_state"),
            std::vector<std::string>{"9 0"});
  // An older page may arrive late; the cursor stays at 9 and does not fall back to 3.
  apply({}, "3");
  EXPECT_EQ(rows("SELECT CAST(change_cursor AS TEXT) FROM mirror_state"),
            std::vector<std::string>{"9"});

  // A deletion keeps its record, so an older live row of the key stays out.
  apply({gone("tags", R"(["m1","thread:t"])", "10")});
  EXPECT_EQ(rows("SELECT ifnull(thread, 'none') FROM messages"), std::vector<std::string>{"none"});
  // Revision 8 is below the deletion's 10. Without the kept record the tag would look new and come
  // back.
  apply({tag("m1", "thread:t", "8")});
  EXPECT_EQ(rows("SELECT COUNT(*) FROM tags"), std::vector<std::string>{"0"});
}

TEST_F(MirrorPage, ThreadsFollowTagsAndMergesToTheEndOfTheChain) {
  // The second message is tagged with thread b, but b is merged into c, so c is stored.
  apply({message("m1", "1"), message("m2", "2"), tag("m1", "thread:a", "3"),
         tag("m2", "thread:b", "4"),
         live("thread_merge", R"(["b"])", "5", R"({"source":"b","target":"c"})")});
  EXPECT_EQ(rows("SELECT message_id || ' ' || thread FROM messages ORDER BY 1"),
            (std::vector<std::string>{"m1 a", "m2 c"}));
  // The new merge lengthens the chain to b, c, a. Messages already stored under c must follow it,
  // even though no message or tag is on this page.
  apply({live("thread_merge", R"(["c"])", "6", R"({"source":"c","target":"a"})")});
  EXPECT_EQ(rows("SELECT message_id || ' ' || thread FROM messages ORDER BY 1"),
            (std::vector<std::string>{"m1 a", "m2 a"}));
}

TEST_F(MirrorPage, ANewBodyVersionDropsTheBodySoThatItIsFetchedAgain) {
  apply({message("m1", "1")});
  // Stands in for a body that was fetched earlier, since pages bring none.
  run_sql(bucket_, "UPDATE messages SET body_text = 'old', body_available = 1");
  // The revision rises from 1 to 2 with the body version still 1, so the fetched body is kept:
  // "old", available.
  apply({message("m1", "2")});
  EXPECT_EQ(rows("SELECT ifnull(body_text, '-') || body_available FROM messages"),
            std::vector<std::string>{"old1"});
  // Now the body version changes to 2. The result "-02" reads as no text, not available, version
  // 2.
  apply({message("m1", "3", "2")});
  EXPECT_EQ(rows("SELECT ifnull(body_text, '-') || body_available || body_version FROM messages"),
            std::vector<std::string>{"-02"});
}

TEST_F(MirrorPage, UpsertsPrecedeDeletionsAndDefaultsMoveBetweenIdentities) {
  apply({account("a", "1"), identity("1", true, "2"), identity("2", false, "3")});
  // Only the second identity is on the page, yet the first must lose its default mark. In "10" and
  // "21" the id comes first and the mark second.
  apply({identity("2", true, "4")});
  EXPECT_EQ(rows("SELECT id || is_default FROM identities ORDER BY id"),
            (std::vector<std::string>{"10", "21"}));
  // The page deletes one identity and adds another, and both take effect although the deletion has
  // the lower revision.
  apply({identity("3", false, "6"), gone("identities", R"(["1"])", "5")});
  EXPECT_EQ(rows("SELECT CAST(id AS TEXT) FROM identities ORDER BY id"),
            (std::vector<std::string>{"2", "3"}));
  // The remote's account row has no password, so the column stays null.
  EXPECT_EQ(rows("SELECT ifnull(password, 'none') FROM accounts"),
            std::vector<std::string>{"none"});
}

TEST_F(MirrorPage, ADraftAttachmentKeepsItsContentWhileItsVersionHolds) {
  const auto attachment = [](std::string version, std::string revision) {
    return draft_attachment("d1", std::move(version), std::move(revision));
  };
  apply({draft("d1", "1"), attachment("1", "2")});
  // The remote left cc_addr out of the value; a missing field is stored as null and is no error.
  EXPECT_EQ(rows("SELECT ifnull(cc_addr, 'null') FROM drafts"), std::vector<std::string>{"null"});
  run_sql(bucket_, "UPDATE draft_attachments SET content = 'eA=='");
  // A newer revision with the same content version updates the row around the content and leaves
  // the content in place.
  apply({attachment("1", "3")});
  EXPECT_EQ(rows("SELECT ifnull(content, '-') FROM draft_attachments"),
            std::vector<std::string>{"eA=="});
  // With version 2 the stored content no longer belongs to the attachment and is dropped.
  apply({attachment("2", "4")});
  EXPECT_EQ(rows("SELECT ifnull(content, '-') FROM draft_attachments"),
            std::vector<std::string>{"-"});
}

// A new message with an attachment is sent from the copy while the hosted server holds its draft
// for the sending: the page brings the draft back without the attachment's content.
TEST_F(MirrorPage, AQueuedSendLendsItsContentToTheDraftAPageBringsBack) {
  // Queues a send whose draft has one attachment, "f", with its content at hand. The size is the
  // part that varies, because it decides whether the attachment on a page is taken for the same
  // one.
  const auto queue_send = [&](const std::string& id, std::uint64_t size) {
    action::intent::Send send;
    send.draft.draft = {.id = id, .from = "a@x", .to = "b@x", .subject = "s"};
    send.draft.draft.attachments = {{"f", "f", "text/plain", size}};
    send.draft.contents = {"eA=="};
    send.account = "a";
    send.message_id = std::format("<{}@x>", id);
    send.to = {"b@x"};
    must(bucket_.enqueue_action("draft:" + id, {send}));
  };
  // An attachment of another size under the same id is not the one that was sent.
  queue_send("d2", 2);
  // The queued attachment has size 2 and the page's has size 1, so the content cannot be lent and
  // the whole page is refused.
  const std::vector refused{draft("d2", "1"), draft_attachment("d2", "1", "2")};
  EXPECT_EQ(must_fail(bucket_.apply_mirror_page("e", refused, ChangesPage{"0"})).text(),
            R"(draft "d2" has unavailable attachment content)");

  queue_send("d1", 1);
  // Size 1 matches this time. The draft is still not shown in the drafts table, because the queued
  // send holds it; the page's version goes into the action's base, where it would be found if
  // needed.
  apply({draft("d1", "1"), draft_attachment("d1", "1", "2")});
  EXPECT_TRUE(rows("SELECT id FROM drafts").empty());
  const auto base =
      must(action::read_base(rows("SELECT base FROM actions WHERE target = 'draft:d1'").at(0)));
  const auto& held = std::get<action::base::Draft>(base.value).draft;
  ASSERT_TRUE(held);
  EXPECT_EQ(held->draft.subject, "s");
  // The page carried no content, so this can only have come from the queued send.
  EXPECT_EQ(held->contents, std::vector<std::string>{"eA=="});
}

TEST_F(MirrorPage, SnapshotRowsWithoutTheirParentWaitForTheChangeLog) {
  // The position names the collection to go on with. Both parts are empty on the next page, which
  // ends the snapshot.
  must(bucket_.apply_mirror_page("e", std::vector{message("m1", "1"), tag("m1", "x", "2")},
                                 SnapshotPage{Collection::tags, std::nullopt}));
  must(bucket_.apply_mirror_page("e", std::vector{tag("m1", "y", "3"), tag("late", "x", "4")},
                                 SnapshotPage{std::nullopt, std::nullopt}));
  EXPECT_EQ(rows("SELECT message_id || ' ' || tag FROM tags ORDER BY 1"),
            (std::vector<std::string>{"m1 x", "m1 y"}));
  // The skipped tag must leave no record. With one at revision 4, the change log's row at the same
  // revision 4 would not count as newer and the tag would be lost for good.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM mirror_records WHERE key LIKE '%late%'"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(rows("SELECT ifnull(snapshot_collection, '-') FROM mirror_state"),
            std::vector<std::string>{"-"});
  // The same tag comes again, this time with its message, and is stored.
  apply({message("late", "5"), tag("late", "x", "4")});
  EXPECT_EQ(rows("SELECT COUNT(*) FROM tags WHERE message_id = 'late'"),
            std::vector<std::string>{"1"});

  // A message without an account cannot be stored: it waits with its tags, unrecorded, and the
  // rest of the page goes in.
  auto unowned = message("m2", "6");
  unowned.value->as_object()["account"] = nullptr;
  // The tag waits too, although its message is on the page, because that message is itself held
  // back. The third message has an account and goes in.
  must(bucket_.apply_mirror_page("e", std::vector{unowned, tag("m2", "x", "7"), message("m3", "8")},
                                 SnapshotPage{std::nullopt, std::nullopt}));
  EXPECT_EQ(rows("SELECT message_id FROM messages ORDER BY 1"),
            (std::vector<std::string>{"late", "m1", "m3"}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM mirror_records WHERE key LIKE '%m2%'"),
            std::vector<std::string>{"0"});
}

// Each kind of child finds its parent stored, or anywhere on the same page, or waits; a deletion
// and a row of a collection without a parent never wait.
TEST_F(MirrorPage, EachSnapshotRowWaitsOnlyForItsOwnMissingParent) {
  // The position stays inside the snapshot, so further snapshot pages can follow.
  const auto snapshot = [&](std::vector<ReplicaChange> rows) {
    must(bucket_.apply_mirror_page("e", rows, SnapshotPage{Collection::tags, "c"}));
  };
  snapshot({account("a", "1"), draft("d1", "2"), message("m1", "3")});
  // One message lacks the account field and one identity has it set to null; both count as having
  // no parent.
  auto without_account = message("m4", "26");
  json::erase(without_account.value->as_object(), "account");
  auto unowned = identity("4", false, "28");
  unowned.value->as_object()["account"] = nullptr;
  // Several children come before their parents on purpose: the attachment at 12 precedes its
  // message at 20, the identity at 17 its account at 21, and the draft attachment at 22 its draft
  // at 23. Six rows wait: 11, 14 and 16 name parents found nowhere, 26 and 28 have no account, and
  // 27 belongs to the message held back at 26.
  snapshot({attachment("m1", "10"), attachment("late", "11"), attachment("m2", "12"),
            draft_attachment("d1", "1", "13"), draft_attachment("d9", "1", "14"),
            identity("1", true, "15"), identity("2", false, "16", "z"),
            identity("3", true, "17", "b"), gone("tags", R"(["gone","x"])", "18"),
            live("seen", R"(["m2"])", "19", R"({"message_id":"m2"})"), message("m2", "20"),
            account("b", "21"), draft_attachment("d2", "1", "22"), draft("d2", "23"),
            tag("m3", "x", "24"), message("m3", "25"), without_account, tag("m4", "x", "27"),
            unowned});
  // The bound leaves out the parents from the first page, whose revisions are 1 to 3.
  EXPECT_EQ(rows("SELECT revision FROM mirror_records WHERE revision >= 10 ORDER BY revision"),
            (std::vector<std::string>{"10", "12", "13", "15", "17", "18", "19", "20", "21", "22",
                                      "23", "24", "25"}));
  // The four lists show that the rows were really stored and not just recorded: "3b" is identity 3
  // under account b, which came later on the same page.
  EXPECT_EQ(rows("SELECT (SELECT group_concat(message_id) FROM attachments) || ' ' ||"
                 " (SELECT group_concat(draft_id) FROM draft_attachments) || ' ' ||"
                 " (SELECT group_concat(id || account) FROM identities) || ' ' ||"
                 " (SELECT group_concat(message_id) FROM tags)"),
            std::vector<std::string>{"m1,m2 d1,d2 1a,3b m3"});
}

TEST_F(MirrorPage, ARenamedAccountKeepsItsMailAndADeletedOneGoes) {
  apply({account("a", "1"), message("m1", "2"), tag("m1", "thread:t", "3"),
         live("seen", R"(["m1"])", "4", R"({"message_id":"m1"})"),
         live("note", R"(["t"])", "5", R"({"thread":"t","text":"n"})")});
  // What only this device keeps: a queued gesture with its kept reply, a provider write and a
  // sync cursor.
  const auto queued = must(bucket_.enqueue_action("thread:t", {action::intent::Pin{}}));
  // An accepted action stays in the queue beside its reply, so each of the two tables counts one
  // row.
  must(bucket_.accept_action(queued, "POST /threads/t/pin", 200, std::nullopt, {}));
  // Clears both tables before filling them, so each holds exactly one row for the given account
  // and the counts below stay comparable.
  auto device_rows = [&](std::string_view account) {
    run_sql(bucket_,
            std::format("DELETE FROM provider_writes; DELETE FROM sync_state;"
                        "INSERT INTO provider_writes (account, message_id, kind, provider_ref)"
                        " VALUES ('{0}', 'm1', 'seen', '{{}}');"
                        "INSERT INTO sync_state (account, cursor) VALUES ('{0}', '{{}}')",
                        account));
  };
  device_rows("a");
  // Four counts are joined into one string, in the order actions, replies, provider writes, sync
  // cursors. "1111" means that each is still there.
  const auto kept =
      "SELECT (SELECT COUNT(*) FROM actions) || (SELECT COUNT(*) FROM accepted_actions)"
      " || (SELECT COUNT(*) FROM provider_writes) || (SELECT COUNT(*) FROM sync_state)";

  // The rename's deletion comes on one page, the moved message on the next.
  apply({gone("accounts", R"(["a"])", "6"), account("b", "7")});
  // The message was left under the old account by the page before. This row moves it to the new
  // one, and its thread, seen mark and note must survive the move.
  apply({message("m1", "8", "1", "b")});
  EXPECT_EQ(rows("SELECT name FROM accounts"), std::vector<std::string>{"b"});
  EXPECT_EQ(rows("SELECT account || ' ' || thread FROM messages"), std::vector<std::string>{"b t"});
  EXPECT_EQ(rows("SELECT (SELECT COUNT(*) FROM seen) || (SELECT COUNT(*) FROM note)"),
            std::vector<std::string>{"11"});
  EXPECT_EQ(rows(kept), std::vector<std::string>{"1111"});

  // A deletion whose mail comes on a later page takes the device's rows with the mail.
  device_rows("b");
  // The account is gone but its message is still stored, which looks the same as the first half of
  // a rename, so the device's rows have to stay for now.
  apply({gone("accounts", R"(["b"])", "9")});
  EXPECT_EQ(rows(kept), std::vector<std::string>{"1111"});
  // Deleting the last message settles it: no mail is left that could move to another account, so
  // the tags, the queued action and the other device rows go as well.
  apply({gone("messages", R"(["m1"])", "10")});
  EXPECT_EQ(rows("SELECT (SELECT COUNT(*) FROM accounts) || (SELECT COUNT(*) FROM messages) || "
                 "(SELECT COUNT(*) FROM tags)"),
            std::vector<std::string>{"000"});
  EXPECT_EQ(rows(kept), std::vector<std::string>{"0000"});
}

TEST_F(MirrorPage, AReplacedCollectionHoldsExactlyThePage) {
  apply({live("workflows", R"(["w1"])", "1", R"({"a":1})"),
         live("workflows", R"(["w2"])", "2", R"({"b":2})")});
  EXPECT_EQ(rows("SELECT document FROM workflows ORDER BY name"),
            (std::vector<std::string>{R"({"a":1})", R"({"b":2})"}));
  auto state = rows("SELECT change_cursor || caught_up FROM mirror_state");
  auto revision = local_revision();
  // The page has one row, at revision 1, below the recorded 2. It is applied all the same, and the
  // workflow missing from the page is removed, because a replacing page is the whole truth about
  // its collection.
  must(bucket_.apply_mirror_page("e", std::vector{live("workflows", R"(["w2"])", "1", "{}")},
                                 ReplacePage{Collection::workflows}));
  EXPECT_EQ(rows("SELECT name || document FROM workflows"), std::vector<std::string>{"w2{}"});
  // Replacing a collection says nothing about the change log, so the cursor must not move, while
  // the local revision rises because rows changed.
  EXPECT_EQ(rows("SELECT change_cursor || caught_up FROM mirror_state"), state);
  EXPECT_GT(local_revision(), revision);
  // Even an empty page is refused for a collection that is not in the table list; otherwise it
  // would empty the messages.
  EXPECT_EQ(must_fail(bucket_.apply_mirror_page("e", std::vector<ReplicaChange>{},
                                                ReplacePage{Collection::messages}))
                .text(),
            "missing replica table messages");
}

TEST_F(MirrorPage, ABadPageChangesNothing) {
  auto with_value = gone("seen", R"(["m1"])", "3");
  with_value.value = json::Value(nullptr);
  struct Case {
    std::string epoch;
    std::vector<ReplicaChange> rows;
    std::string error;
  };
  // The second case puts a good message before the bad row, so an early write would show. The last
  // case differs from a snapshot page: in the change log a tag without its message does not wait
  // but fails the whole page.
  const Case cases[]{
      {"other", {message("m1", "1")}, "remote replica epoch changed"},
      {"e", {message("m1", "1"), with_value}, "replica row deletion and value disagree"},
      {"e", {live("mails", R"(["m"])", "1", "{}")}, R"(unknown replica collection "mails")"},
      {"e", {live("seen", R"([ "m"])", "1", "{}")}, "key must use compact canonical JSON"},
      {"e",
       {live("seen", R"(["m"])", "-1", "{}")},
       "revision must be a non-negative decimal string"},
      {"e", {tag("nowhere", "x", "1")}, "FOREIGN KEY constraint failed"},
  };
  // A page is written with a larger page cache; the connection has its own size back after it.
  const auto cache_size = rows("PRAGMA cache_size");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto error = must_fail(bucket_.apply_mirror_page(c.epoch, c.rows, ChangesPage{"5"}));
    EXPECT_EQ(error.text(), c.error);
    // Zero messages and cursor 0 mean that neither the good row nor the page's cursor 5 was kept.
    EXPECT_EQ(rows("SELECT (SELECT COUNT(*) FROM messages) || ' ' || change_cursor FROM "
                   "mirror_state"),
              std::vector<std::string>{"0 0"});
    EXPECT_EQ(rows("PRAGMA cache_size"), cache_size);
  }
  // The cursor must be a number as well, even on a page without rows.
  EXPECT_FALSE(bucket_.apply_mirror_page("e", {}, ChangesPage{"x"}));
  apply({message("m1", "1")});
  // Checked again after a page that succeeds, since the size has to be restored on both ways out.
  EXPECT_EQ(rows("PRAGMA cache_size"), cache_size);
}

}  // namespace
}  // namespace zarno::server::bucket::mirror
