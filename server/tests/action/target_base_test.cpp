/*
 * Exercises the capture and restore of what an action's target looked like before a gesture.
 * snapshot_text turns a thread, sender or draft target into a JSON base, and restore writes such a
 * base back over the current rows. The tests take a base, change the tables by SQL or through the
 * bucket, restore, and compare what the store then shows. Hand-written bases cover the cases where
 * a part was not captured, which restore must tell apart from a part captured as empty.
 */
#include "server/src/bucket/action/target_base.hpp"

#include "server/src/bucket/storage.hpp"
#include "server/src/bucket/threads.hpp"
#include "server/tests/action/action_fixture.hpp"

namespace zarno::server::testing {
namespace {

using action::restore;
using action::snapshot_text;

class TargetBaseTest : public ActionTest {
 protected:
  // Seeds thread t with one unseen inbox message and one seen archived message. The two landings
  // differ in source on purpose: the one on m2 is moved to a rule, while the one on m1 belongs to
  // the user. The UPDATE relies on add_message having stored the tag already.
  void SetUp() override {
    add_message("m2", "t", "ann@x", 200, {"folder:INBOX", "role:inbox", "landing:user:news"});
    add_message("m1", "t", "bob@x", 100, {"role:archive"});
    sql("INSERT INTO seen(message_id) VALUES ('m1');"
        "UPDATE tags SET source = 'rule:r1' WHERE message_id = 'm2' AND tag = 'landing:user:news';"
        "INSERT INTO tags(message_id, tag, source) VALUES ('m1', 'landing:user:work', 'user'),"
        " ('m2', 'is:pinned', 'provider');"
        "INSERT INTO note(thread, text) VALUES ('t', 'call back');"
        "INSERT INTO thread_state(thread, state, until, cancel, set_at)"
        " VALUES ('t', 'later', '2030-01-01', 'reply', 's');");
  }
  sqlite::Connection& db() { return bucket_.connection(); }
};

TEST_F(TargetBaseTest, ThreadSnapshotHoldsWhatGesturesChange) {
  // Only the landing with source user is captured, so m2 shows an empty list despite its landing
  // tag. A pin is kept as a message and source pair, which lets restore bring back "provider"
  // rather than a user pin.
  EXPECT_EQ(
      must(snapshot_text(db(), "thread:t")),
      R"({"target":"thread","messages":[)"
      R"({"id":"m1","seen":true,"placement":["role:archive"],"landing":["landing:user:work"]},)"
      R"({"id":"m2","seen":false,"placement":["folder:INBOX","role:inbox"],"landing":[]}],)"
      R"("state":{"state":"later","until":"2030-01-01","cancel":"reply","set_at":"s"},)"
      R"("note":"call back","name":null,"pins":[["m2","provider"]]})");
  // An unknown thread is not an error: it gives a base without messages, with pins as an empty
  // list rather than null.
  EXPECT_EQ(must(snapshot_text(db(), "thread:none")),
            R"({"target":"thread","messages":[],"state":null,"note":null,"name":null,"pins":[]})");
  // A merged-away id shows the conversation that it joined.
  add_message("m3", "u", "cy@x", 50, {});
  must(bucket::merge_threads(db(), "u", "t"));
  EXPECT_EQ(must(action::snapshot(db(), "thread:u")), must(action::snapshot(db(), "thread:t")));
}

TEST_F(TargetBaseTest, SenderAndDraftSnapshots) {
  sql("INSERT INTO screener(sender, verdict) VALUES ('bob@x', 'in');"
      "INSERT INTO route(sender, view) VALUES ('bob@x', 'work');");
  // A sender base gathers the user landings on that sender's messages as message and tag pairs. Of
  // the two seeded messages only m1 is from bob@x, so one pair appears.
  EXPECT_EQ(
      must(snapshot_text(db(), "sender:bob@x")),
      R"({"target":"sender","verdict":"in","route":"work","landing":[["m1","landing:user:work"]]})");
  EXPECT_EQ(must(snapshot_text(db(), "sender:nobody@x")),
            R"({"target":"sender","verdict":null,"route":null,"landing":[]})");
  EXPECT_EQ(must(snapshot_text(db(), "draft:")), R"({"target":"draft","draft":null})");
  // The kind must match in case and be followed by a colon. "draft:" passes above with nothing
  // after the colon, while "draft" is refused.
  for (std::string_view target : {"Thread:t", "thread", "draft", ""}) {
    EXPECT_EQ(must_fail(snapshot_text(db(), target)).text(),
              std::format("invalid action target {}", quoted(target)));
  }
}

TEST_F(TargetBaseTest, RestoringPutsTheThreadBack) {
  const auto before = shown("t");
  const auto base = must(snapshot_text(db(), "thread:t"));
  // Disturbs the thread in both directions, so restore has to remove rows as well as add them: the
  // name and the pin on m1 must go, while the seen mark, note, state and pin on m2 must return.
  sql("DELETE FROM seen; DELETE FROM note; DELETE FROM thread_state;"
      "DELETE FROM tags WHERE tag = 'is:pinned';"
      "INSERT INTO tags(message_id, tag, source) VALUES ('m2', 'role:trash', 'user'),"
      " ('m1', 'is:pinned', 'user');"
      "INSERT INTO thread_name(thread, name) VALUES ('t', 'renamed');");
  must(restore(db(), "thread:t", base));
  EXPECT_EQ(shown("t"), before);
  // A second restore from the same base must change nothing, so applying it again is harmless.
  must(restore(db(), "thread:t", base));
  EXPECT_EQ(shown("t"), before);
  // A placement tag comes back from the base as the store's own.
  EXPECT_EQ(texts("SELECT source FROM tags WHERE message_id = 'm1' AND tag = 'role:archive'"),
            std::vector<std::string>{"normalize"});
}

TEST_F(TargetBaseTest, RestoringSkipsMessagesGoneAndKeepsMessagesThatJoinedLater) {
  const auto base = must(snapshot_text(db(), "thread:t"));
  // The base still lists m1 as seen, yet restore must not leave a seen row for a message that no
  // longer exists. m4 is missing from the base, so its seen mark, placement and landing must
  // survive.
  must(bucket::remove_message(db(), "m1"));
  add_message("m4", "t", "dee@x", 300, {"folder:INBOX", "landing:user:news"});
  sql("UPDATE tags SET source = 'user' WHERE message_id = 'm4';"
      "INSERT INTO seen(message_id) VALUES ('m4');");
  // Recorded after m4 joined but before the restore, so the comparison shows what restore itself
  // did.
  const auto joined = shown("t").at(1);
  must(restore(db(), "thread:t", base));
  EXPECT_EQ(shown("t").at(1), joined);
  EXPECT_TRUE(texts("SELECT message_id FROM seen WHERE message_id = 'm1'").empty());
}

TEST_F(TargetBaseTest, PinsAndLandingsAreLeftAloneWhenNotCaptured) {
  // Without a pins member the pin on m2 stays; the next base has an empty pins list, which removes
  // it.
  must(restore(db(), "thread:t", R"({"target":"thread","messages":[]})"));
  EXPECT_EQ(texts("SELECT message_id FROM tags WHERE tag = 'is:pinned'"),
            std::vector<std::string>{"m2"});
  must(restore(
      db(), "thread:t",
      R"({"target":"thread","messages":[{"id":"m2","seen":false,"placement":[]}],"pins":[]})"));
  EXPECT_TRUE(texts("SELECT message_id FROM tags WHERE tag = 'is:pinned'").empty());

  // No landing member, so the user landing on m1 is untouched even though the base sets a verdict.
  must(restore(db(), "sender:bob@x", R"({"target":"sender","verdict":"out"})"));
  EXPECT_EQ(texts("SELECT tag FROM tags WHERE source = 'user'"),
            std::vector<std::string>{"landing:user:work"});
  // Moves the landing to a rule so that restore has to make it the user's again. The pair for
  // "gone" names no stored message and is skipped.
  sql("UPDATE tags SET source = 'rule:r2' WHERE tag = 'landing:user:work'");
  must(restore(
      db(), "sender:bob@x",
      R"({"target":"sender","landing":[["m1","landing:user:work"],["gone","landing:user:x"]]})"));
  EXPECT_EQ(texts("SELECT tag FROM tags WHERE source = 'user'"),
            std::vector<std::string>{"landing:user:work"});
  // An empty landing list clears the user landings. The verdict follows another rule than landing:
  // when absent it is cleared, so the earlier "out" does not remain.
  must(restore(db(), "sender:bob@x", R"({"target":"sender","landing":[]})"));
  EXPECT_TRUE(texts("SELECT tag FROM tags WHERE source = 'user'").empty());
  EXPECT_TRUE(texts("SELECT verdict FROM screener").empty());
}

TEST_F(TargetBaseTest, RestoringADraftWritesItAfresh) {
  bucket::DraftSnapshot draft;
  draft.draft = {"d1",         "me@x",
                 "you@x",      "Hi",
                 "",           std::nullopt,
                 std::nullopt, "c",
                 "u",          {{"a1", "n.txt", "text/plain", 2}},
                 "",           ""};
  // Runs parallel to the attachment list in the draft: one content for the one attachment.
  draft.contents = {"aGk="};
  must(bucket_.save_draft(draft));
  const auto base = must(snapshot_text(db(), "draft:d1"));
  // Saving the same attachment with other content raises its version from 1 to 2. After the
  // restore the version is 1 again, not 3, which shows that the row is written anew instead of
  // updated.
  draft.contents = {"aG8="};
  must(bucket_.save_draft(draft));
  EXPECT_EQ(texts("SELECT CAST(content_version AS TEXT) FROM draft_attachments"),
            std::vector<std::string>{"2"});
  must(restore(db(), "draft:d1", base));
  EXPECT_EQ(texts("SELECT content || ' ' || content_version FROM draft_attachments"),
            std::vector<std::string>{"aGk= 1"});
  // A null draft in the base means that there was none, so restoring it deletes the draft's
  // attachments too.
  must(restore(db(), "draft:d1", R"({"target":"draft","draft":null})"));
  EXPECT_TRUE(texts("SELECT id FROM draft_attachments").empty());

  must(bucket_.save_draft(draft));
  // With the content gone a base could not rebuild the attachment, so the snapshot fails instead
  // of recording a gap.
  sql("UPDATE draft_attachments SET content = NULL");
  EXPECT_EQ(must_fail(snapshot_text(db(), "draft:d1")).text(),
            "draft \"d1\" has unavailable attachment content");
}

TEST_F(TargetBaseTest, RestoringRefusesABaseOfAnotherKind) {
  struct Case {
    std::string_view target, base, error;
  };
  // The kind in the base must agree with the prefix of the target. "drafts" matches no known
  // prefix, and the draft message does not name the other kind. A refusal must leave the thread as
  // it was.
  const Case cases[] = {
      {"sender:x", R"({"target":"thread","messages":[]})", "thread base has sender target"},
      {"thread:t", R"({"target":"sender"})", "sender base has thread target"},
      {"drafts:d", R"({"target":"draft","draft":null})", "draft base has another target"},
  };
  const auto before = shown("t");
  for (const auto& c : cases) {
    EXPECT_EQ(must_fail(restore(db(), c.target, c.base)).text(), c.error);
  }
  EXPECT_EQ(shown("t"), before);
}

}  // namespace
}  // namespace zarno::server::testing
