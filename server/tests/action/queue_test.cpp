/*
 * Checks the queue of user actions: each is applied locally at once and kept with a base, the
 * state of its target without the queued actions. Discarding, completing or rebasing works from
 * that base and applies the remaining actions again on top, so the tests compare three things: the
 * queue rows, the stored base and what the thread shows. Conflicts, sends, merged threads and
 * pages from the mirror are variations on this. The last tests cover renamed views, stored answers
 * and the turn that writers wait for.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/src/json/value.hpp"
#include "server/src/bucket/action/target_base.hpp"
#include "server/src/bucket/threads.hpp"
#include "server/tests/action/action_fixture.hpp"

namespace zarno::server::testing {
namespace {

using namespace action;

// A view, not a copy: the text has to outlive the span. The callers pass literals.
std::span<const std::byte> bytes(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

// Everything but the subject is fixed, so two snapshots with the same subject compare equal; the
// send test uses this to show that a cancelled send restores the whole draft.
bucket::DraftSnapshot letter(std::string subject) {
  bucket::DraftSnapshot snapshot;
  snapshot.draft.id = "d1";
  snapshot.draft.from = "me@x";
  snapshot.draft.to = "you@x";
  snapshot.draft.subject = std::move(subject);
  snapshot.draft.created_at = "2026-01-01T00:00:00.000Z";
  snapshot.draft.updated_at = "2026-01-01T00:00:00.000Z";
  snapshot.draft.attachments = {{"a1", "notes.txt", "text/plain", 5}};
  snapshot.contents = {"aGVsbG8="};
  return snapshot;
}

// The intent carries the full draft, which lets a cancelled send put it back after its row in
// `drafts` is gone.
ActionIntent send_of(const bucket::DraftSnapshot& draft) {
  intent::Send send;
  send.draft = draft;
  send.account = "a";
  send.message_id = "<m@x>";
  send.to = {"you@x"};
  send.body_text = "hi";
  return {send};
}

class QueueTest : public ActionTest {
 protected:
  void SetUp() override {
    add_message("m1", "t", "ann@x", 100);
    add_message("m2", "t", "bob@x", 200);
  }

  std::string enqueue(std::string_view target, ActionIntent intent) {
    return must(bucket_.enqueue_action(target, intent));
  }
  std::vector<std::string> kinds() {
    return texts("SELECT kind || ' ' || status FROM actions ORDER BY sequence");
  }
  // The base as stored JSON text, for comparing two actions directly or for decoding with
  // `read_base`.
  std::string base_of(std::string_view id) {
    return must(
        bucket_.connection().one<std::string>("SELECT base FROM actions WHERE id = ?1", id));
  }
};

TEST_F(QueueTest, DiscardingTheMiddleActionKeepsTheOthersApplied) {
  const auto base = shown("t");
  enqueue("thread:t", {intent::Read{}});
  const auto note = enqueue("thread:t", {intent::Note{"call back", "0"}});
  enqueue("thread:t", {intent::Pin{"m2"}});
  // Discarding after a reopen shows that the base and the remaining actions come from the file,
  // not from memory.
  reopen();
  EXPECT_TRUE(must(bucket_.discard_action(note)));
  EXPECT_EQ(shown("t"), (std::vector<std::string>{"m1 seen folder:INBOX role:inbox",
                                                  "m2 seen folder:INBOX pin/user role:inbox"}));
  EXPECT_EQ(kinds(), (std::vector<std::string>{"read queued", "pin queued"}));
  EXPECT_FALSE(must(bucket_.discard_action(note)));
  // The list holds one action for each target, the first in line, so this loop discards the read
  // and leaves the pin. The pin is then the first entry of `actions()` and is discarded below,
  // which brings the thread back to its starting state.
  for (const auto& queued : must(bucket_.replayable_actions())) {
    must(bucket_.discard_action(queued.id));
  }
  must(bucket_.discard_action(must(bucket_.actions()).at(0).id));
  EXPECT_EQ(shown("t"), base);
}

TEST_F(QueueTest, QueueWritesOfSeveralConnectionsWaitForEachOtherInsteadOfFailing) {
  // Each write reads the target's base before it writes; a write that took the lock only at its
  // first change would meet the other connection's commit and fail as busy.
  constexpr int kWriters = 4;
  constexpr int kEach = 20;
  const auto path = (dir_ / "bucket.db").string();
  // Each writer has its own slot and the vector is never resized while they run, so the threads
  // need no lock around it.
  std::vector<std::string> failures(kWriters);
  {
    // Leaving this block destroys the vector, which joins the threads. `failures` is compared
    // after that, when nobody writes to it any more.
    std::vector<std::jthread> writers;
    writers.reserve(kWriters);
    for (int w = 0; w < kWriters; ++w) {
      // `w` is captured by value because the loop changes it while earlier threads are still
      // running.
      writers.emplace_back([&, w] {
        // A connection per thread is what makes the writers compete for the file; sharing
        // `bucket_` would not test that.
        auto bucket = must(Bucket::open(path, "key"));
        for (int i = 0; i < kEach; ++i) {
          const ActionIntent intent =
              i % 2 == 0 ? ActionIntent{intent::Read{}} : ActionIntent{intent::Unread{}};
          if (auto queued = bucket.enqueue_action("thread:t", intent); !queued) {
            failures[w] = queued.error().full();
            return;
          }
        }
      });
    }
  }
  EXPECT_EQ(failures, std::vector<std::string>(kWriters));
}

TEST_F(QueueTest, EnqueueingStoresNothingWhenAnyItemFails) {
  // The first item is valid and the second is not, as a read cannot target a sender. The first
  // must not be stored or applied either.
  const std::pair<std::string, ActionIntent> items[] = {
      {"thread:t", {intent::Read{}}},
      {"sender:ann@x", {intent::Read{}}},
  };
  EXPECT_EQ(must_fail(bucket_.enqueue_actions(items)).text(),
            "non-sender action has sender target");
  EXPECT_EQ(must_fail(bucket_.enqueue_action("box:1", {intent::Read{}})).text(),
            "invalid action target \"box:1\"");
  EXPECT_TRUE(kinds().empty());
  EXPECT_EQ(shown("t").at(0), "m1 unseen folder:INBOX role:inbox");
  EXPECT_TRUE(must(bucket_.enqueue_actions({})).empty());
}

TEST_F(QueueTest, ActionsOfATargetReplayInOrderAndCompletionMovesTheBase) {
  const auto first = enqueue("thread:t", {intent::Trash{}});
  const auto second = enqueue("thread:t", {intent::Read{}});
  const auto other = enqueue("sender:ann@x", {intent::Route{"work"}});
  // Actions waiting on the same target share one base, the state before the first of them.
  EXPECT_EQ(base_of(first), base_of(second));
  auto ids = [](const std::vector<QueuedAction>& list) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const auto& queued : list) out.push_back(queued.id);
    return out;
  };
  // `second` is left out: it has to wait until `first` is completed, whereas the sender is a
  // target of its own and does not wait for the thread.
  EXPECT_EQ(ids(must(bucket_.replayable_actions())), (std::vector{first, other}));

  EXPECT_TRUE(must(bucket_.complete_action(first)));
  EXPECT_EQ(ids(must(bucket_.replayable_actions())), (std::vector{second, other}));
  // Completion moves the trash into the base, while the read is still pending and so is missing
  // from it. The thread itself shows both.
  const auto trashed = must(read_base(base_of(second)));
  EXPECT_EQ(std::get<base::Thread>(trashed.value).messages.at(0).placement,
            std::vector<std::string>{"role:trash"});
  EXPECT_FALSE(std::get<base::Thread>(trashed.value).messages.at(0).seen);
  EXPECT_EQ(shown("t").at(0), "m1 seen role:trash");
  EXPECT_FALSE(must(bucket_.complete_action(first)));
  // Routing a sender who had no verdict also screens the sender in.
  EXPECT_EQ(texts("SELECT verdict || ' ' || view FROM screener JOIN route USING (sender)"),
            std::vector<std::string>{"in work"});
}

TEST_F(QueueTest, ADraftWriteReplacesQueuedDraftWritesButNotASend) {
  const auto first = enqueue("draft:d1", {intent::SaveDraft{letter("one")}});
  const auto base = base_of(first);
  enqueue("draft:d1", {intent::SaveDraft{letter("two")}});
  EXPECT_EQ(kinds(), std::vector<std::string>{"draft_save queued"});
  // The replacing save inherits the base of the one it replaces. A base taken afresh would contain
  // draft "one", and a discard would then go back to that instead of to the state before both
  // saves.
  EXPECT_EQ(texts("SELECT base FROM actions"), std::vector<std::string>{base});
  EXPECT_EQ(texts("SELECT subject FROM drafts"), std::vector<std::string>{"two"});
  // Draft saves are not listed by `actions()`, yet they are still replayed.
  EXPECT_TRUE(must(bucket_.actions()).empty());
  EXPECT_EQ(must(bucket_.replayable_actions()).size(), 1u);

  // The send takes the place of the waiting save, so one row is left. The save that follows does
  // not replace the send but queues behind it.
  enqueue("draft:d1", send_of(letter("three")));
  enqueue("draft:d1", {intent::SaveDraft{letter("four")}});
  EXPECT_EQ(kinds(), (std::vector<std::string>{"send queued", "draft_save queued"}));
}

TEST_F(QueueTest, ANewerNoteReplacesOneThatWaitsButNotOneBlockedOnAConflict) {
  const auto first = enqueue("thread:t", {intent::Note{"one", "0"}});
  const auto base = base_of(first);
  enqueue("thread:t", {intent::Note{"two", "0"}});
  EXPECT_EQ(texts("SELECT intent || ' ' || status FROM actions"),
            std::vector<std::string>{R"({"kind":"note","text":"two","base_version":"0"} queued)"});
  EXPECT_EQ(texts("SELECT base FROM actions"), std::vector<std::string>{base});

  // Fetched from the table because the replacing note's id was not kept above.
  const auto waiting = texts("SELECT id FROM actions").at(0);
  must(bucket_.block_action(
      waiting, 409, bytes(R"({"code":"note_changed","current":{"text":"B","version":"4"}})")));
  // The blocked note holds a conflict that is still to be resolved, so the new one is added as a
  // second row. It is applied on top, and the thread shows "three".
  enqueue("thread:t", {intent::Note{"three", "4"}});
  EXPECT_EQ(kinds(), (std::vector<std::string>{"note blocked", "note queued"}));
  EXPECT_EQ(shown("t").back(), "note three");
}

// `cancel_send` has three answers: true when the draft was restored, false while the send is
// claimed for delivery, and no value when there is no such send.
TEST_F(QueueTest, ASendIsClaimedOnceAndCancelledBackIntoItsDraft) {
  must(bucket_.save_draft(letter("hello")));
  const auto send = enqueue("draft:d1", send_of(letter("hello")));
  EXPECT_TRUE(texts("SELECT id FROM drafts").empty());

  EXPECT_TRUE(must(bucket_.claim_send(send)));
  // The second claim fails, which keeps two deliverers from sending the same mail.
  EXPECT_FALSE(must(bucket_.claim_send(send)));
  EXPECT_EQ(must(bucket_.cancel_send(send)), std::optional<bool>(false));
  // A run that ended while sending leaves the claim to the next run.
  must(bucket_.requeue_delivering_sends());
  EXPECT_TRUE(must(bucket_.claim_send(send)));
  // The claim is released before the failure is recorded. A blocked send can be cancelled, unlike
  // a claimed one.
  must(bucket_.release_send(send));
  must(bucket_.block_action(send, 500, bytes("down")));

  // The send is turned into a queued `draft_save` without the old error, so the id no longer names
  // a send and cancelling it again gives no value.
  EXPECT_EQ(must(bucket_.cancel_send(send)), std::optional<bool>(true));
  EXPECT_EQ(must(bucket_.draft_snapshot("d1")), letter("hello"));
  EXPECT_EQ(texts("SELECT kind || ' ' || status || ' ' || ifnull(error, '-') FROM actions"),
            std::vector<std::string>{"draft_save queued -"});
  EXPECT_EQ(must(bucket_.cancel_send(send)), std::nullopt);
  EXPECT_EQ(must(bucket_.cancel_send("nothing")), std::nullopt);

  const auto read = enqueue("thread:t", {intent::Read{}});
  EXPECT_FALSE(must(bucket_.claim_send(read)));
}

TEST_F(QueueTest, ANoteConflictTakesTheNewerOfServerAndMirror) {
  const auto note = enqueue("thread:t", {intent::Note{"mine", "3"}});
  // The mirror knows the note at revision 5 but holds no text for it, hence the null text in the
  // conflicts below.
  sql("INSERT INTO mirror_records(collection, key, revision, deleted)"
      " VALUES ('note', json_array('t'), 5, 0)");
  // The server reports a version older than the mirror's: the reply is made to show the local
  // base, and nothing else moves.
  must(bucket_.block_action(
      note, 409, bytes(R"({"code":"note_changed","current":{"text":"B","version":"4"}})")));
  EXPECT_EQ(
      texts("SELECT error FROM actions"),
      std::vector<std::string>{
          R"({"status":409,"body":{"code":"note_changed","current":{"text":null,"version":"5"}}})"});
  auto listed = must(bucket_.actions()).at(0);
  EXPECT_EQ(json::write(listed.conflict),
            R"({"local":{"text":"mine"},"provider":{"text":null,"version":"5"}})");

  // Version 7 is newer than the mirror's 5, so this time the server's note is adopted: the base
  // takes "B" and the mirror version becomes 7. The thread still shows the local text, because the
  // blocked note stays applied on top.
  EXPECT_FALSE(must(bucket_.block_action(
      note, 409, bytes(R"({"code":"note_changed","current":{"text":"B","version":"7"}})"))))
      << "sent again, it would overwrite B";
  EXPECT_EQ(std::get<base::Thread>(must(read_base(base_of(note))).value).note, "B");
  EXPECT_EQ(must(bucket_.mirror_version("note", "t")), "7");
  EXPECT_EQ(shown("t").back(), "note mine");

  EXPECT_EQ(must_fail(bucket_.resolve_action(note, "Local")).text(),
            "choice must be local or provider");
  // Keeping the local text queues the note again with `base_version` 7, the version the server
  // reported, so that it is sent as a change to "B" and not to the outdated version 3.
  EXPECT_TRUE(must(bucket_.resolve_action(note, "local")));
  EXPECT_EQ(texts("SELECT intent || ' ' || status FROM actions"),
            std::vector<std::string>{R"({"kind":"note","text":"mine","base_version":"7"} queued)"});
  EXPECT_EQ(must_fail(bucket_.resolve_action(note, "provider")).text(),
            "action is not a blocked note or rename conflict");

  // Blocks the requeued note once more, since a choice is accepted just for a blocked conflict.
  // Choosing the provider drops the action and leaves "C", so resolving it again returns false.
  must(bucket_.block_action(
      note, 409, bytes(R"({"code":"note_changed","current":{"text":"C","version":"8"}})")));
  EXPECT_TRUE(must(bucket_.resolve_action(note, "provider")));
  EXPECT_EQ(shown("t").back(), "note C");
  EXPECT_FALSE(must(bucket_.resolve_action(note, "provider")));
}

TEST_F(QueueTest, RefusalsAreKeptAsTheServerSentThem) {
  const auto rename = enqueue("thread:t", {intent::Rename{"Trip", "0"}});
  // A body that is not JSON is kept as a JSON string and gives no conflict to choose from.
  must(bucket_.block_action(rename, 409, bytes("not json")));
  EXPECT_EQ(texts("SELECT error FROM actions"),
            std::vector<std::string>{R"({"status":409,"body":"not json"})"});
  EXPECT_TRUE(must(bucket_.actions()).at(0).conflict.is_null());
  // The code fits a rename but the body has no `current`, so the conflict is listed with a null
  // provider side.
  must(bucket_.block_action(rename, 409, bytes(R"({"code":"rename_changed"})")));
  EXPECT_EQ(json::write(must(bucket_.actions()).at(0).conflict),
            R"({"local":{"name":"Trip"},"provider":null})");
  // This code belongs to notes and the action is a rename, so no conflict is listed, and there is
  // no version to resolve it against.
  must(bucket_.block_action(rename, 409, bytes(R"({"code":"note_changed"})")));
  EXPECT_TRUE(must(bucket_.actions()).at(0).conflict.is_null());
  EXPECT_EQ(must_fail(bucket_.resolve_action(rename, "local")).text(),
            "action has no provider conflict version");

  // A blocked action holds back the later ones of its target until it is queued again.
  const auto later = enqueue("thread:t", {intent::Read{}});
  EXPECT_TRUE(must(bucket_.replayable_actions()).empty());
  must(bucket_.requeue_blocked_actions());
  EXPECT_EQ(must(bucket_.replayable_actions()).at(0).id, rename);
  // `later` was held back but never blocked itself, so there is nothing to retry.
  EXPECT_FALSE(must(bucket_.retry_action(later)));

  // An unreadable error is shown as null and the list still loads. An unreadable intent makes the
  // whole listing fail, as the next case shows.
  sql("UPDATE actions SET error = 'x{' WHERE id = '" + rename + "'");
  EXPECT_TRUE(must(bucket_.actions()).at(0).error.is_null());
  sql("UPDATE actions SET intent = '{\"kind\":\"flag\"}' WHERE id = '" + later + "'");
  must_fail(bucket_.actions());
}

// Three of the four actions wait for something that has not happened or cannot be read. The first
// sets a state until 2001, which has already passed, so it is dropped. The second clears a state
// and is kept despite its past date, and a date that cannot be parsed is no ground for dropping
// either.
TEST_F(QueueTest, StateChangesThatNoLongerApplyAreDropped) {
  enqueue("thread:t", {intent::State{"later", "2001-01-01", std::nullopt}});
  enqueue("thread:t", {intent::State{std::nullopt, "2001-01-01", std::nullopt}});
  enqueue("thread:t", {intent::State{"waiting", std::nullopt, "reply"}});
  enqueue("thread:t", {intent::State{"later", "not a date", std::nullopt}});
  auto queued = must(bucket_.actions());
  EXPECT_TRUE(must(bucket_.drop_cancelled_action(queued[0])));
  EXPECT_FALSE(must(bucket_.drop_cancelled_action(queued[1])));
  EXPECT_FALSE(must(bucket_.drop_cancelled_action(queued[2])));
  EXPECT_FALSE(must(bucket_.drop_cancelled_action(queued[3])));
  // The date lies in 2096, so m3 is newer than the queued gesture. It counts as the reply that the
  // waiting state was to last until, and the action is dropped.
  add_message("m3", "t", "ann@x", 4'000'000'000);
  EXPECT_TRUE(must(bucket_.drop_cancelled_action(queued[2])));
  EXPECT_EQ(kinds().size(), 2u);
}

// The actions keep the target `thread:u` after the merge but now stand for all messages of t.
// Discarding the read must undo it for n1 and still leave the new name, which has moved to t.
TEST_F(QueueTest, ActionsFollowTheirThreadIntoAMerge) {
  add_message("n1", "u", "cy@x", 300);
  const auto read = enqueue("thread:u", {intent::Read{}});
  enqueue("thread:u", {intent::Rename{"Merged", "0"}});
  must(bucket::merge_threads(bucket_.connection(), "u", "t"));
  EXPECT_EQ(must(bucket_.action_message_ids("thread:u")),
            (std::vector<std::string>{"m1", "m2", "n1"}));
  EXPECT_TRUE(must(bucket_.discard_action(read)));
  EXPECT_EQ(shown("t"),
            (std::vector<std::string>{"m1 unseen folder:INBOX role:inbox",
                                      "m2 unseen folder:INBOX role:inbox",
                                      "n1 unseen folder:INBOX role:inbox", "name Merged"}));
  EXPECT_TRUE(must(bucket_.action_message_ids("draft:d")).empty());
}

TEST_F(QueueTest, AMirrorPageIsAppliedUnderTheQueuedGestures) {
  bool serialised = false;
  // The page is handed over as a function so that it is built just when needed. With an empty
  // queue there is nothing to match, and it is never called.
  auto page = [&] {
    serialised = true;
    return std::string(
        R"([{"collection":"seen","key":["m1"],"revision":9,"deleted":true,"value":null}])");
  };
  EXPECT_TRUE(must(bucket_.pending_targets_for(page, false)).empty());
  EXPECT_FALSE(serialised);

  // m1 is already seen before the read is queued, so the base records it as seen. That is what the
  // page, which deletes this mark, has to correct.
  sql("INSERT INTO seen(message_id) VALUES ('m1')");
  const auto read = enqueue("thread:t", {intent::Read{}});
  enqueue("sender:ann@x", {intent::Screen{"in"}});
  enqueue("sender:zed@x", {intent::Screen{"out"}});
  auto write = must(bucket_.begin_write());
  // The page names m1, which touches its thread and also its sender ann@x. The screening of zed@x
  // has nothing to do with it and is left alone.
  auto pending = must(bucket_.pending_targets_for(page, false));
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].first, "thread:t");
  EXPECT_EQ(pending[1].first, "sender:ann@x");
  // The order matters: restoring removes the gestures, then the page's change is made, then
  // rebasing takes the result as the new base and applies the gestures again. Without the restore,
  // the effects of the gestures would end up in the base.
  must(bucket_.restore_pending_for(pending));
  // Stands for applying the page, whose one record deletes this mark.
  sql("DELETE FROM seen WHERE message_id = 'm1'");
  must(bucket_.rebase_pending_for(pending));
  must(bucket_.commit(std::move(write)));

  EXPECT_EQ(shown("t").at(0), "m1 seen folder:INBOX role:inbox");
  EXPECT_FALSE(std::get<base::Thread>(must(read_base(base_of(read))).value).messages.at(0).seen);
  // With the flag set, all queued targets are returned, whatever the page touches.
  EXPECT_EQ(must(bucket_.pending_targets_for(page, true)).size(), 3u);
}

TEST_F(QueueTest, APageTouchingAConversationFindsTheActionsOfThoseMergedIntoIt) {
  add_message("n1", "u", "cy@x", 300);
  add_message("p1", "v", "dee@x", 400);
  enqueue("thread:u", {intent::Read{}});
  enqueue("thread:v", {intent::Unpin{}});
  must(bucket::merge_threads(bucket_.connection(), "u", "t"));
  // The queue still says `thread:u` although the pages name t or its messages, so matching has to
  // follow the merge backwards.
  auto targets = [&](std::string page) {
    std::vector<std::string> found;
    for (auto& [target, base] : must(bucket_.pending_targets_for([&] { return page; }, false))) {
      found.push_back(target);
    }
    return found;
  };
  EXPECT_EQ(targets(R"([{"collection":"note","key":["t"],"value":{"text":"x"}}])"),
            std::vector<std::string>{"thread:u"});
  EXPECT_EQ(targets(R"([{"collection":"seen","key":["m2"],"value":null}])"),
            std::vector<std::string>{"thread:u"});
  // The merge record names v, which has a queued action of its own, and the mark on m1 leads to t
  // and from there to u.
  EXPECT_EQ(targets(R"([{"collection":"thread_merge","key":["v"],"value":{"target":"w"}},)"
                    R"({"collection":"seen","key":["m1"],"value":null}])"),
            (std::vector<std::string>{"thread:u", "thread:v"}));
  EXPECT_TRUE(targets(R"([{"collection":"seen","key":["zz"],"value":null}])").empty());
}

TEST_F(QueueTest, SenderGesturesScreenRouteAndRelease) {
  sql("INSERT INTO tags(message_id, tag, source) VALUES ('m2', 'landing:user:work', 'user')");
  enqueue("sender:cy@x", {intent::Route{"work"}});
  sql("INSERT INTO screener(sender, verdict) VALUES ('bob@x', 'out')");
  // A route does not lift an existing "out" verdict: bob@x stays screened out and gets no route,
  // while cy@x, who had no verdict, is screened in.
  enqueue("sender:bob@x", {intent::Route{"news"}});
  EXPECT_EQ(texts("SELECT sender || ' ' || verdict FROM screener ORDER BY sender"),
            (std::vector<std::string>{"bob@x out", "cy@x in"}));
  // Screening out releases every conversation the sender wrote in, whoever wrote each message.
  enqueue("sender:ann@x", {intent::Screen{"out"}});
  EXPECT_TRUE(texts("SELECT tag FROM tags WHERE source = 'user'").empty());
  enqueue("sender:bob@x", {intent::Screen{"pending"}});
  EXPECT_EQ(texts("SELECT sender || ' ' || view FROM route"),
            std::vector<std::string>{"cy@x work"});
  EXPECT_EQ(must_fail(bucket_.enqueue_action("sender:x", {intent::Screen{"maybe"}})).text(),
            "invalid queued verdict \"maybe\"");
  EXPECT_EQ(must_fail(bucket_.enqueue_action("thread:t", {intent::Route{"v"}})).text(),
            "sender action has thread target");
  EXPECT_EQ(must_fail(bucket_.enqueue_action("draft:d", {intent::Read{}})).text(),
            "non-draft action has draft target");
  // A message of another thread is not pinned, yet the gesture is kept.
  enqueue("thread:t", {intent::Pin{"elsewhere"}});
  EXPECT_TRUE(texts("SELECT message_id FROM tags WHERE tag = 'is:pinned'").empty());
  EXPECT_EQ(kinds().back(), "pin queued");
}

TEST_F(QueueTest, AFailedCompletionCompletesNothing) {
  const std::string ids[] = {enqueue("thread:t", {intent::Read{}}),
                             enqueue("sender:ann@x", {intent::Screen{"in"}})};
  // Gives the sender's action a base of the wrong kind, so that completion fails at the second id,
  // after the read has had its turn.
  sql("UPDATE actions SET base = '{\"target\":\"thread\",\"messages\":[]}' "
      "WHERE target = 'sender:ann@x'");
  EXPECT_EQ(must_fail(bucket_.complete_actions(ids)).text(), "thread base has sender target");
  // Both actions are still queued, so the completion of the read was undone together with the
  // failed one.
  EXPECT_EQ(kinds(), (std::vector<std::string>{"read queued", "screen queued"}));
  EXPECT_EQ(shown("t").at(0), "m1 seen folder:INBOX role:inbox");
}

TEST_F(QueueTest, QueuedViewNamesFollowARename) {
  enqueue("thread:t", {intent::PutInView{"news"}});
  enqueue("sender:ann@x", {intent::Route{"news"}});
  auto workflow = must(bucket_.active_workflow());
  // A waiting action names its view inside the stored intent. Unless that is rewritten along with
  // the rename, it would be replayed under the old name.
  const bucket::ViewRename renames[] = {{"news", "papers"}};
  must(bucket_.rename_views(workflow, renames));
  EXPECT_EQ(texts("SELECT kind || ' ' || intent FROM actions ORDER BY sequence"),
            (std::vector<std::string>{R"(put_in_view {"kind":"put_in_view","view":"papers"})",
                                      R"(route {"kind":"route","view":"papers"})"}));
}

TEST_F(QueueTest, AcceptedResponsesKeepTheFirstAnswer) {
  // An answer is found by key and path together: the second one for `/send` is dropped without an
  // error, while `/batch` under the same key is stored separately.
  must(bucket_.accept_action("k", "/send", 200, "application/json", bytes("{}")));
  must(bucket_.accept_action("k", "/send", 201, std::nullopt, bytes("second")));
  must(bucket_.accept_action("k", "/batch", 202, std::nullopt, bytes("")));
  auto first = must(bucket_.accepted_action("k", "/send"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->content_type, "application/json");
  EXPECT_EQ(first->body, sqlite::Blob(bytes("{}").begin(), bytes("{}").end()));
  EXPECT_EQ(must(bucket_.accepted_action("k", "/batch"))->content_type, std::nullopt);
  EXPECT_EQ(must(bucket_.accepted_action("k", "/other")), std::nullopt);
}

// Storing an answer is a write like the others: it waits behind a writer that has the turn instead
// of racing the waiting ones for the lock.
TEST_F(QueueTest, AcceptingAnAnswerWaitsItsTurn) {
  const auto queue = sqlite::WriteQueue::of_file(bucket_.path());
  // Takes the turn before the thread starts, so the other connection has to queue up behind it.
  auto turn = must(queue->wait(std::chrono::seconds(1)));
  std::atomic<bool> stored = false;
  std::thread accepting([&] {
    auto other = must(Bucket::open(bucket_.path(), "key"));
    must(other.accept_action("k", "/send", 200, std::nullopt, bytes("{}")));
    stored = true;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // Ends as soon as the thread is seen waiting or has stored its answer, and after two seconds at
  // the latest, so a failure cannot hang the test.
  while (!stored && queue->waiting() == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
  // These are EXPECT and not ASSERT because an early return would destroy a thread that is not
  // joined, which ends the whole program.
  EXPECT_FALSE(stored) << "stored while another writer had the turn";
  EXPECT_EQ(queue->waiting(), 1u);
  // Giving up the turn has to come before the join; the other way round, both sides would wait for
  // each other.
  turn = {};
  accepting.join();
  EXPECT_TRUE(must(bucket_.accepted_action("k", "/send")).has_value());
}

}  // namespace
}  // namespace zarno::server::testing
