/*
 * Follows gestures made on a device that mirrors a hosted copy, from the device's queue to the
 * host and back. The fixture stores four messages at the host and mirrors them into a second
 * bucket file; tests open that file as a device, post gestures and compare its action list with
 * what the host recorded. Where gestures must stay queued, the device starts with an address where
 * nothing listens and is pointed at the host by configure before delivery. Replay carries the
 * queue to the host, and a further sync brings the host's state into the copy. The last test
 * serves a copy that is no device and expects the queue routes to refuse.
 */
#include <chrono>
#include <format>

#include <gtest/gtest.h>

#include "platform/src/async/time.hpp"
#include "platform/tests/support/results.hpp"
#include "server/src/api/http_replica_source.hpp"
#include "server/src/api/replay.hpp"
#include "server/src/bucket/mirror/replica_mirror.hpp"
#include "server/tests/api_actions/actions_fixture.hpp"
#include "server/tests/support/replica_fixture.hpp"

namespace zarno::server::api {
namespace {

using server::testing::gestures_shown;
using testing::message;
using testing::ServedCopy;
using testing::texts;
using Lines = std::vector<std::string>;

// Nothing listens there: a hosted server that is down.
constexpr std::string_view kNowhere = "http://127.0.0.1:9/";

// Conversation t1 holds h1 and h2, t2 holds k1 and t3 holds z1. The device is not a member,
// because tests choose its address and may close and reopen it over the same copy file.
class MirrorGestures : public ::testing::Test {
 protected:
  // The messages must be stored before the sync, or the copy would hold nothing for the device's
  // gestures to name.
  MirrorGestures() {
    auto bucket = host_.open();
    testing::store(bucket, {message("h1", "t1", 1), message("h2", "t1", 2), message("k1", "t2", 3),
                            message("z1", "t3", 4)});
    sync();
  }

  // One pass of the device's mirror of the host.
  void sync() {
    RemoteContent remote(SyncControl::device());
    remote.configure(host_.address(), "actions-token");
    bucket::mirror::ReplicaMirror mirror(
        std::make_unique<HttpReplicaSource>(must(remote.in_workspace("w")), copy_path_, "key"),
        copy_path_, "key", 50);
    // A pass that stopped short would leave the copy partial, and later comparisons with the host
    // would fail for the wrong reason.
    EXPECT_TRUE(must(runtime_.block_on(mirror.synchronize())).caught_up);
  }

  // Gives one line of kind, target and status for each queued action, in the order the route lists
  // them, such as "pin thread:t1 queued". It also checks the status and the reply's shape, so a
  // test that calls it covers those as well.
  Lines listed(ServedCopy& device) {
    Lines kinds;
    const auto answer = device.get("/actions");
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(device.validate("get", "/actions", answer), "valid");
    const auto actions = answer.json();
    for (const auto& action : actions.as_array()) {
      const auto& object = action.as_object();
      kinds.push_back(std::format("{} {} {}", object.at("kind").as_string().c_str(),
                                  object.at("target").as_string().c_str(),
                                  object.at("status").as_string().c_str()));
    }
    return kinds;
  }

  // Posts a gesture to a device whose host is nowhere and returns once the replay that the
  // gesture started has met the unreachable host and let go of the replay lock. That run re-queues
  // blocked actions as it begins, so a test blocks an action only after it.
  void post_and_await_replay(ServedCopy& device, std::string_view path,
                             std::optional<std::string> body = std::nullopt) {
    // Reachability is set to true first, so that the false awaited below is news from the replay
    // and not an older state. The subscription comes before the post, so a change made while the
    // post is being answered is still noticed.
    device.set_reachable(true);
    auto status = device.workspace().sync_control.subscribe();
    ASSERT_EQ(device.post(path, std::move(body)).status, 200);
    // Reading the status marks it as seen, so changed() then waits for a newer one. A change that
    // leaves the host reachable just goes round the loop again. The ten seconds bound one wait,
    // not the whole loop.
    while (status.get_and_mark_seen().remote_reachable != false) {
      const auto changed =
          runtime_.block_on(async::timeout(std::chrono::seconds(10), status.changed()));
      ASSERT_TRUE(changed && *changed);
    }
    // The unreachable status may be published while the replay is still running. Taking the lock
    // waits for the end of that run, and the guard gives it back when this method returns.
    auto finished = device.remote()->replay_lock().lock_blocking();
  }

  // Replies the host recorded for one request path, oldest row first. A gesture delivered twice
  // would show up as one entry too many. The path is pasted into the SQL as it is, so pass plain
  // literals without quotes.
  Lines accepted_by_host(std::string_view request) {
    auto bucket = host_.open();
    return texts(bucket, std::format("SELECT CAST(body AS TEXT) FROM accepted_actions WHERE "
                                     "request = '{}' ORDER BY rowid",
                                     request));
  }

  // Members are destroyed in reverse order, so host_ goes before the runtime it runs on and the
  // directory that holds its file. Keep dir_ and runtime_ declared above it.
  TempDir dir_;
  async::Runtime runtime_{{.name = "mirror-gestures", .threads = 2}};
  ServedCopy host_{runtime_, testing::bucket_file(dir_, "host")};
  std::string copy_path_ = testing::bucket_file(dir_, "copy");
};

TEST_F(MirrorGestures, GesturesMadeWhileTheHostIsDownArriveOnceWhenItIsBack) {
  // Seven posts give seven actions, named by conversation and not by message: h1 and h2 both turn
  // into t1, k1 into t2 and z1 into t3. The screening is named by its sender instead.
  const Lines queued = {"read thread:t1 queued",  "read thread:t2 queued",
                        "pin thread:t1 queued",   "put_in_view thread:t2 queued",
                        "trash thread:t3 queued", "screen sender:ann@example.org queued",
                        "note thread:t1 queued"};
  {
    ServedCopy device(runtime_, copy_path_, std::string(kNowhere));
    for (const auto& [path, body] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"/threads/h1/seen", std::nullopt},
             {"/threads/k1/seen", std::nullopt},
             {"/threads/h2/pin", std::nullopt},
             {"/threads/k1/move", R"({"view": "reading"})"},
             {"/messages/z1/trash", R"({"commit": true})"},
             {"/screen", R"({"sender": "ann@example.org", "verdict": "in"})"},
             {"/notes", R"({"message_id": "h1", "text": "call back", "base_version": "stale"})"},
         }) {
      // The answer is 200 although nothing listens at the host's address, because the device
      // applies the gesture to its own copy and queues it.
      const auto answer = device.post(path, body);
      EXPECT_EQ(answer.status, 200) << path << " " << answer.body;
    }
    auto bucket = device.open();
    // The effects show at once on the device. Reading h1 marks h2 as seen too, since both are in
    // t1, while the pin sits on h2 alone and the note is kept under t1.
    EXPECT_EQ(gestures_shown(bucket),
              (Lines{"seen h1", "seen h2", "seen k1", "pin h2", "h1 role:inbox", "h2 role:inbox",
                     "k1 landing:user:reading", "k1 role:inbox", "z1 role:trash",
                     "screener ann@example.org in", "note t1 call back"}));
    EXPECT_EQ(listed(device), queued);
  }

  // A restart keeps the queue; the host comes back and one replay delivers it.
  ServedCopy device(runtime_, copy_path_, std::string(kNowhere));
  // The first device went out of scope with its block, so this list can only come from the copy
  // file.
  EXPECT_EQ(listed(device), queued);
  device.remote()->configure(host_.address(), "actions-token");
  must(runtime_.block_on(replay_actions(*device.remote(), copy_path_, "key")));
  EXPECT_TRUE(listed(device).empty());

  // The two reads on different conversations went as one batch; every other gesture once.
  EXPECT_EQ(accepted_by_host("/batch"),
            (Lines{R"({"committed":2,"failed":[]})", R"({"committed":1,"failed":[]})",
                   R"({"committed":1,"failed":[]})", R"({"committed":1,"failed":[]})",
                   R"({"committed":1,"failed":[]})"}));
  EXPECT_EQ(accepted_by_host("/notes"), (Lines{R"({"ok":true})"}));

  // The host now has the gestures, so mirroring it again must leave both copies showing the same.
  // Without the delivery first, the host would have nothing to match the device's changes.
  sync();
  auto host = host_.open();
  auto copy = device.open();
  EXPECT_EQ(gestures_shown(copy), gestures_shown(host));
  EXPECT_EQ(texts(host, "SELECT message_id FROM seen ORDER BY 1"), (Lines{"h1", "h2", "k1"}));
}

TEST_F(MirrorGestures, ANoteOrNameWrittenAgainWhileItWaitsIsOneChangeThatTheHostTakes) {
  {
    ServedCopy device(runtime_, copy_path_, std::string(kNowhere));
    // Three rounds of two posts leave one note and one rename waiting, since a newer text takes
    // the place of the one still queued.
    for (const auto* word : {"first", "second", "third"}) {
      // A doubled brace in the format string gives one brace, so the first round sends
      // {"message_id": "h1", "text": "first"}.
      EXPECT_EQ(device.post("/notes", std::format(R"({{"message_id": "h1", "text": "{}"}})", word))
                    .status,
                200);
      EXPECT_EQ(device.post("/rename", std::format(R"({{"message_id": "h2", "name": "{}"}})", word))
                    .status,
                200);
    }
    // A change of another kind on the conversation stays beside them.
    EXPECT_EQ(device.post("/threads/h1/pin").status, 200);
    EXPECT_EQ(listed(device),
              (Lines{"note thread:t1 queued", "rename thread:t1 queued", "pin thread:t1 queued"}));
  }

  ServedCopy device(runtime_, copy_path_, std::string(kNowhere));
  device.remote()->configure(host_.address(), "actions-token");
  must(runtime_.block_on(replay_actions(*device.remote(), copy_path_, "key")));
  EXPECT_TRUE(listed(device).empty());
  // One accepted request for each route shows that the earlier wordings were never delivered, and
  // the tables below hold the last one, "third".
  EXPECT_EQ(accepted_by_host("/notes"), (Lines{R"({"ok":true})"}));
  EXPECT_EQ(accepted_by_host("/rename"), (Lines{R"({"ok":true})"}));
  auto host = host_.open();
  EXPECT_EQ(texts(host, "SELECT text FROM note"), (Lines{"third"}));
  EXPECT_EQ(texts(host, "SELECT name FROM thread_name"), (Lines{"third"}));
}

TEST_F(MirrorGestures, OpeningAConversationReadAlreadyQueuesNothing) {
  ServedCopy device(runtime_, copy_path_, std::string(kNowhere));
  // The second and third open, by either of its messages, find the conversation read.
  for (const auto* path : {"/threads/h1/seen", "/threads/h1/seen", "/threads/h2/seen"}) {
    EXPECT_EQ(device.post(path).status, 200) << path;
  }
  EXPECT_EQ(listed(device), (Lines{"read thread:t1 queued"}));
  // Marking it unread is a change again, and so is reading it after that.
  EXPECT_EQ(device.post("/threads/h1/unseen").status, 200);
  EXPECT_EQ(device.post("/threads/h1/seen").status, 200);
  // The second read stays an action of its own. Unlike a note or a rename, it cannot be folded
  // into the earlier one, because the unread between them would then have the last word.
  EXPECT_EQ(listed(device),
            (Lines{"read thread:t1 queued", "unread thread:t1 queued", "read thread:t1 queued"}));
}

TEST_F(MirrorGestures, ThePermanentDeleteIsForwardedOnlyToAReachableCaughtUpHost) {
  ServedCopy device(runtime_, copy_path_, host_.address());
  // Knowing the host's address is not enough: until the device counts the host as reachable, a
  // delete is refused and not queued for later.
  const auto unreachable = device.post("/messages/h1/delete", R"({"commit": true})");
  EXPECT_EQ(unreachable.status, 503);
  EXPECT_EQ(unreachable.json().as_object().at("code").as_string(), "remote_unavailable");

  device.set_reachable(true);
  // The host refuses: h1 is not in its Trash; its answer comes back as it was.
  const auto refused = device.post("/messages/h1/delete", R"({"commit": true})");
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.json().as_object().at("code").as_string(), "not_in_trash");
  // A batch answers 200 even when none of its targets succeeds. Both are listed as failed here: h1
  // lies outside the Trash and "nobody" names no stored message.
  const auto batch =
      device.post("/batch", R"({"action": {"kind": "delete"}, "targets": ["h1", "nobody"]})");
  EXPECT_EQ(batch.status, 200) << batch.body;
  EXPECT_EQ(batch.json().as_object().at("failed").as_array().size(), 2);

  host_.stop();
  // The device still believes the host is reachable, so it tries to forward and answers 502. That
  // failure marks the host as unreachable, which is why the same request below gets 503. The end
  // of the error text is left unchecked, as it comes from the failed connection.
  const auto gone = device.post("/messages/h1/delete", R"({"commit": true})");
  EXPECT_EQ(gone.status, 502);
  EXPECT_TRUE(
      gone.error().starts_with("remote permanent delete failed: forward permanent delete: "))
      << gone.error();
  EXPECT_EQ(device.post("/messages/h1/delete", R"({"commit": true})").status, 503);
}

TEST_F(MirrorGestures, TheQueueIsSteeredThroughItsRoutes) {
  ServedCopy device(runtime_, copy_path_, std::string(kNowhere));
  // A plan says what would be queued, and queues nothing.
  EXPECT_EQ(device.post("/messages/h2/read").body,
            R"({"committed":false,"plan":"would queue MarkRead conversation \"t1\""})");
  ASSERT_EQ(device.post("/threads/h1/pin").status, 200);
  ASSERT_EQ(device.post("/rename", R"({"message_id": "h2", "name": "Plans"})").status, 200);
  // Collects the ids in queue order, so ids[0] is the pin and ids[1] the rename. The plan above
  // has added none, which the size check confirms before the list is indexed.
  auto ids = [&] {
    Lines found;
    const auto actions = device.get("/actions").json();
    for (const auto& action : actions.as_array()) {
      found.emplace_back(action.as_object().at("id").as_string());
    }
    return found;
  }();
  ASSERT_EQ(ids.size(), 2);

  // Retry looks among blocked actions. The pin is still queued, so its id is reported as not found
  // there.
  EXPECT_EQ(device.post(std::format("/actions/{}/retry", ids[0])).error(),
            std::format(R"(blocked action "{}")", ids[0]));
  // The choice is compared with case, so "Local" is refused. With a valid choice, the next request
  // gets as far as the action and is refused because the rename is queued and not blocked.
  EXPECT_EQ(
      device.post(std::format("/actions/{}/resolve", ids[1]), R"({"choice": "Local"})").error(),
      "choice must be local or provider");
  EXPECT_EQ(
      device.post(std::format("/actions/{}/resolve", ids[1]), R"({"choice": "local"})").error(),
      "action is not a blocked note or rename conflict");

  // Discarding also takes back what the gesture did on the device: the pin's tag must be gone from
  // the copy, while the rename keeps its place in the queue.
  ASSERT_EQ(device.post(std::format("/actions/{}/discard", ids[0])).status, 200);
  EXPECT_EQ(listed(device), (Lines{"rename thread:t1 queued"}));
  {
    auto bucket = device.open();
    EXPECT_TRUE(texts(bucket, "SELECT message_id FROM tags WHERE tag = 'is:pinned'").empty());
  }
  EXPECT_EQ(device.post("/actions/none/discard").error(), R"(action "none")");
  // A merge is the host's to make, whatever the body.
  EXPECT_EQ(device.post("/merge", "not json").error(),
            "thread merges are changed on the hosted server");
}

TEST_F(MirrorGestures, ABlockedNoteIsResolvedByKeepingTheLocalText) {
  // The host's note is written through h1 and the device's through h2, yet both belong to t1 and
  // so compete for one note. The copy was mirrored before this post, so the device does not know
  // of the host's text.
  ASSERT_EQ(host_.post("/notes", R"({"message_id": "h1", "text": "host text"})").status, 200);
  ServedCopy device(runtime_, copy_path_, std::string(kNowhere));
  // A failed ASSERT inside the helper leaves only the helper. The macro makes such a failure end
  // the test as well.
  ASSERT_NO_FATAL_FAILURE(
      post_and_await_replay(device, "/notes", R"({"message_id": "h2", "text": "device text"})"));
  // The refusal the host gives a stale version, kept with the action as the replay keeps it.
  const auto refusal =
      host_.post("/notes", R"({"message_id": "h1", "text": "x", "base_version": "stale"})");
  ASSERT_EQ(refusal.status, 409);
  {
    auto bucket = device.open();
    const auto queued = must(bucket.actions());
    ASSERT_EQ(queued.size(), 1);
    // The block is set by hand with the host's real refusal body, so the conflict shown below is
    // read from a reply the host does give.
    must(bucket.block_action(queued[0].id, 409, std::as_bytes(std::span(refusal.body))));
  }

  const auto answer = device.get("/actions");
  const auto actions = answer.json();
  ASSERT_EQ(actions.as_array().size(), 1) << answer.body;
  const auto& blocked = actions.as_array().at(0).as_object();
  EXPECT_EQ(blocked.at("status").as_string(), "blocked");
  // The device still has the dead address here and has never mirrored this note, so "host text"
  // can only come from the refusal stored with the action.
  const auto& conflict = blocked.at("conflict").as_object();
  EXPECT_EQ(conflict.at("provider").as_object().at("text").as_string(), "host text");

  device.remote()->configure(host_.address(), "actions-token");
  const auto id = std::string(blocked.at("id").as_string());
  // Resolving delivers the note before it answers: the queue is empty right afterwards, with no
  // replay called by the test.
  ASSERT_EQ(device.post(std::format("/actions/{}/resolve", id), R"({"choice": "local"})").status,
            200);
  EXPECT_TRUE(listed(device).empty());
  auto host = host_.open();
  EXPECT_EQ(texts(host, "SELECT text FROM note"), (Lines{"device text"}));
}

TEST_F(MirrorGestures, MissingBodiesAreFetchedFromTheHostAndKeptWithoutOverwriting) {
  ServedCopy device(runtime_, copy_path_, host_.address());
  // One line for each message in t1 with its id, its availability flag and its text. COALESCE puts
  // a dash for a null text, since joining a null would make the whole line null.
  auto bodies = [&] {
    auto bucket = device.open();
    return texts(bucket,
                 "SELECT message_id || ' ' || body_available || ' ' || "
                 "COALESCE(body_text, '-') FROM messages WHERE thread = 't1' ORDER BY 1");
  };
  {
    auto bucket = device.open();
    // The mirror has kept no body yet; h2's is one of its own.
    must(bucket.connection().run_script(
        "UPDATE messages SET body_text = NULL, body_available = 0 WHERE message_id = 'h1';"
        "UPDATE messages SET body_text = 'kept here', body_available = 1 "
        "WHERE message_id = 'h2'"));
  }
  // The device has the address but does not yet count the host as reachable, so h1's body cannot
  // be fetched.
  EXPECT_EQ(device.post("/threads/h1/bodies").status, 503);

  device.set_reachable(true);
  const auto answer = device.post("/threads/h2/bodies");
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(device.validate("post", "/threads/{message_id}/bodies", answer), "valid");
  // The request named h2, but the fetch served the whole conversation: h1 went from no text to
  // "hello", and h2 kept its local text.
  EXPECT_EQ(bodies(), (Lines{"h1 1 hello", "h2 1 kept here"}));

  // Complete now: the host is not asked again, even when it is gone.
  host_.stop();
  EXPECT_EQ(device.post("/threads/h1/bodies").status, 200);
  {
    // The flag is cleared while the text "hello" stays. That is enough to make the device need the
    // host again, so the flag and not the text decides whether a body counts as present.
    auto bucket = device.open();
    must(bucket.connection().run_script(
        "UPDATE messages SET body_available = 0 WHERE message_id = 'h1'"));
  }
  const auto unavailable = device.post("/threads/h1/bodies");
  EXPECT_EQ(unavailable.status, 503);
  EXPECT_EQ(unavailable.error(), "message content is unavailable");
}

TEST_F(MirrorGestures, ARetriedActionIsReplayedBeforeTheAnswer) {
  ServedCopy device(runtime_, copy_path_, std::string(kNowhere));
  ASSERT_NO_FATAL_FAILURE(post_and_await_replay(device, "/threads/h2/pin"));
  {
    auto bucket = device.open();
    const auto queued = must(bucket.actions());
    ASSERT_EQ(queued.size(), 1);
    constexpr std::string_view kRefusal = R"({"error":"try later"})";
    must(bucket.block_action(queued[0].id, 400, std::as_bytes(std::span(kRefusal))));
  }
  EXPECT_EQ(listed(device), (Lines{"pin thread:t1 blocked"}));
  device.remote()->configure(host_.address(), "actions-token");
  // The JSON value is a temporary that ends with this statement, so the id has to be copied into a
  // string of its own.
  const auto id =
      std::string(device.get("/actions").json().as_array().at(0).as_object().at("id").as_string());
  // No wait or explicit replay follows, so an empty list proves that the action was delivered
  // before the retry was answered.
  ASSERT_EQ(device.post(std::format("/actions/{}/retry", id)).status, 200);
  EXPECT_TRUE(listed(device).empty());
  auto host = host_.open();
  EXPECT_EQ(texts(host, "SELECT message_id FROM tags WHERE tag = 'is:pinned'"), (Lines{"h2"}));
}

TEST_F(MirrorGestures, ADiscardedSendTurnsBackIntoItsDraftUnlessItIsBeingDelivered) {
  ServedCopy device(runtime_, copy_path_, std::string(kNowhere));
  const bucket::Draft draft{.id = "d1",
                            .from = "me@example.org",
                            .to = "ann@example.org",
                            .subject = "Hello",
                            .body_html = "<p>Hi</p>",
                            .created_at = "2026-01-01T00:00:00Z",
                            .updated_at = "2026-01-01T00:00:00Z"};
  auto bucket = device.open();
  // The send is put straight into the bucket, with no route involved, so no replay is started that
  // could compete for the claim below.
  const auto id = must(bucket.enqueue_action(
      "draft:d1", action::ActionIntent{action::intent::Send{.draft = {draft, {}},
                                                            .account = "a",
                                                            .message_id = "<d1@example.org>",
                                                            .to = {"ann@example.org"},
                                                            .body_text = "Hi"}}));
  // A claimed send counts as being delivered. Discarding it then could bring back a draft of a
  // message that goes out anyway, so the route answers 409 until the claim is released.
  ASSERT_TRUE(must(bucket.claim_send(id)));
  const auto delivering = device.post(std::format("/actions/{}/discard", id));
  EXPECT_EQ(delivering.status, 409);
  EXPECT_EQ(delivering.error(), "send is already delivering");

  must(bucket.release_send(id));
  ASSERT_EQ(device.post(std::format("/actions/{}/discard", id)).status, 200);
  // Read from the table, because the route does not list the saved draft: one row remains here,
  // while the list below is empty.
  EXPECT_EQ(texts(bucket, "SELECT kind || ' ' || status FROM actions"),
            (Lines{"draft_save queued"}));
  EXPECT_TRUE(listed(device).empty());
}

TEST(ActionQueue, IsOnlyAMirroringDevicesToSteer) {
  TempDir dir;
  async::Runtime runtime({.name = "action-queue", .threads = 2});
  ServedCopy copy(runtime, testing::bucket_file(dir, "copy"));
  // No action "x" exists, yet the answer is 403, so the kind of copy is checked before the id is
  // looked up.
  for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
           {"GET", "/actions"}, {"POST", "/actions/x/retry"}, {"POST", "/actions/x/discard"}}) {
    const auto answer = copy.send(method, path);
    EXPECT_EQ(answer.status, 403) << path;
    EXPECT_EQ(answer.error(), "action queue is available only on a device");
  }
  // Resolve checks the choice even earlier, so a wrong choice is reported here and not the kind of
  // copy.
  EXPECT_EQ(copy.post("/actions/x/resolve", R"({"choice": "mine"})").error(),
            "choice must be local or provider");
}

}  // namespace
}  // namespace zarno::server::api
