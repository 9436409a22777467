/*
 * Drives replay_actions, which carries the changes queued in a device's bucket to its hosted
 * server, and checks what each reply does to the queue. The early tests deliver to a real
 * ServedCopy, some of them through a FaultyProxy, while those on ScriptedReplay deliver to a
 * FakeHost whose replies are fixed beforehand. Changes are queued while the remote points at an
 * address that does not answer; a test then configures the real address, replays, and compares the
 * requests seen, the actions and problems tables and the refusals told.
 */
#include "server/src/api/replay.hpp"

#include <deque>
#include <filesystem>
#include <format>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "platform/src/crypto.hpp"
#include "platform/src/hex.hpp"
#include "platform/src/http/router.hpp"
#include "platform/src/http/server.hpp"
#include "platform/tests/support/log_capture.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/tests/api_send/faulty_proxy.hpp"
#include "server/tests/api_send/send_fixture.hpp"
#include "server/tests/support/replica_fixture.hpp"

namespace zarno::server::api::testing {
namespace {

using server::testing::arriving;
using server::testing::run_sql;

// One request that reached the fake host.
struct Seen {
  std::string method;
  std::string path;
  // The idempotency-key header, or empty when the request had none.
  std::string key;
  std::string body;
};

// A hosted service on a real socket that answers each request with the next scripted reply, or
// 200 and {} once the script is done, and keeps what it was sent.
class FakeHost {
 public:
  // The handler keeps `this`, so a FakeHost has to stay where it was built for as long as its
  // server runs.
  explicit FakeHost(async::Runtime& runtime) {
    http::Router router;
    auto answer = [this](http::Request request) -> http::Task<http::Response> {
      // Nothing is awaited while the lock is held, so the thread that took it also releases it,
      // and the order of `seen_` is the order in which replies were handed out.
      std::lock_guard lock(mutex_);
      seen_.push_back({request.method(), std::string(request.path()),
                       std::string(request.headers().get("idempotency-key").value_or("")),
                       request.body().value_or("")});
      if (script_.empty()) co_return http::Response::bytes(200, "application/json", "{}");
      // Copies the pair, since a reference into the deque would dangle after pop_front.
      auto [status, body] = script_.front();
      script_.pop_front();
      co_return http::Response::bytes(status, "application/json", body);
    };
    // These and the drafts route below are the ones that record a request and use up a scripted
    // reply. A test whose replay posts to another path has to add it here first.
    for (const auto* path :
         {"/batch", "/send", "/notes", "/messages/{id}/archive", "/messages/{id}/move"}) {
      router.route("POST", path, answer);
    }
    router.route("PUT", "/drafts/{id}", answer);
    server_.emplace(must(http::Server::start(runtime, std::move(router))));
  }

  // Replaces whatever is left of the earlier script, but keeps `seen_`, so the requests of one
  // test are counted across its scripts.
  void script(std::vector<std::pair<int, std::string>> replies) {
    std::lock_guard lock(mutex_);
    script_.assign(replies.begin(), replies.end());
  }
  // Returns a copy made under the lock, so a test can look through it while the server goes on
  // recording.
  std::vector<Seen> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::string url() const { return std::format("http://127.0.0.1:{}", server_->port()); }

 private:
  mutable std::mutex mutex_;
  std::deque<std::pair<int, std::string>> script_;
  std::vector<Seen> seen_;
  // Declared last so that it is destroyed first, before the mutex, script and record that its
  // handler uses. It is optional because it can start only once the router is filled.
  std::optional<http::Server> server_;
};

constexpr std::string_view kDraft =
    R"({"from":"me@example.org","to":"ann@example.org","subject":"Plans","body_html":"<p>x</p>"})";

// A mirroring device whose hosted server is, to begin with, nowhere to be reached.
class Replay : public ::testing::Test {
 protected:
  // Counts the rows whatever their status, so a blocked action, which waits after a refusal,
  // counts as much as one still to be tried.
  std::size_t queued() {
    auto bucket = device_.open();
    return static_cast<std::size_t>(
        must(bucket.connection().one<std::int64_t>("SELECT count(*) FROM actions")));
  }
  // An error that ends the run fails the test through must(). The tests that expect such an error
  // call replay_actions themselves.
  void replay() {
    must(runtime_.block_on(
        replay_actions(*remote_, device_.workspace().bucket_path, device_.workspace().bucket_key)));
  }
  // Saves a draft and sends it at once, which leaves one action in the queue, as the send takes
  // the save in. Returns the Message-ID that the device gave the message, under which the host is
  // expected to send it.
  std::string queue_send(std::string_view draft) {
    EXPECT_EQ(device_.call({"PUT", std::format("/drafts/{}", draft), std::string(kDraft)}).status,
              200);
    auto sent = device_.call({"POST", "/send", send_body(draft, "Plans")});
    EXPECT_EQ(sent.status, 200) << sent.body;
    EXPECT_EQ(sent.json().at("queued"), true);
    return std::string(sent.json().at("message_id").as_string());
  }

  TempDir dir_;
  async::Runtime runtime_{{.name = "replay", .threads = 2}};
  // The device holds this same object, so a later configure() on `remote_` redirects the running
  // device too. Port 1 is used on the assumption that nothing listens there.
  std::shared_ptr<RemoteContent> remote_ = [] {
    auto remote = std::make_shared<RemoteContent>(SyncControl::device());
    remote->configure("http://127.0.0.1:1", std::string(kToken));
    return remote;
  }();
  // Comes after the directory, runtime and remote because it is built from them and has to be
  // destroyed before them.
  ServedCopy device_{runtime_, dir_ / "device.db", remote_, false};
};

TEST_F(Replay, WhileTheHostIsDownDraftsAndSendsWaitAndSurviveARestartThenArriveOnce) {
  ASSERT_EQ(device_.call({"PUT", "/drafts/d1", std::string(kDraft)}).status, 200);
  const auto message_id = queue_send("d2");
  EXPECT_EQ(device_
                .call({"POST", "/send", R"({"to":["a@b"],"subject":"s","body_text":"x",
      "commit":true})"})
                .error(),
            "draft_id is required on a device");

  // Deleting an unknown draft succeeds and queues nothing: the count below is still 2.
  EXPECT_EQ(device_.call({"DELETE", "/drafts/none", {}}).body, R"({"ok":true})");

  // The workspace and server are built anew over the same file, so what is listed and counted next
  // was read back from the bucket.
  device_.stop();
  device_.serve();
  auto listed = device_.call({"GET", "/drafts", {}}).json().as_array();
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.back().at("id"), "d1");
  EXPECT_EQ(queued(), 2u) << "the save of d1 and the send of d2, which took its save in";

  ServedCopy host(runtime_, dir_ / "host.db", nullptr, true);
  remote_->configure(host.url(), std::string(kToken));
  // The second run has nothing left to deliver. If it did repeat something, the lists of sent
  // messages and drafts below would show it.
  replay();
  replay();

  auto hosted = host.open();
  EXPECT_EQ(sent_ids(hosted), std::vector<std::string>{message_id});
  auto drafts = host.call({"GET", "/drafts", {}}).json().as_array();
  ASSERT_EQ(drafts.size(), 1u) << "the sent draft is gone, the saved one arrived";
  EXPECT_EQ(drafts[0].at("id"), "d1");
  EXPECT_EQ(queued(), 0u);
  auto local = device_.open();
  EXPECT_EQ(sent_ids(local), std::vector<std::string>{message_id})
      << "the device stores its own copy of what the host sent";
}

TEST_F(Replay, ThroughAFaultyNetworkTwentySendsEndAsExactlyTwentySentMessages) {
  std::vector<std::string> ids;
  ids.reserve(20);
  for (int i = 0; i < 20; ++i) ids.push_back(queue_send(std::format("d{}", i)));
  // sent_ids returns its list ordered by id, so the expected one is sorted as well. Comparing
  // whole lists catches a lost message and a repeated one alike.
  std::ranges::sort(ids);

  ServedCopy host(runtime_, dir_ / "host.db", nullptr, true);
  FaultyProxy proxy(host.port(), 7);
  remote_->configure(std::format("http://127.0.0.1:{}", proxy.port()), std::string(kToken));
  // A run may leave sends behind when the proxy fails them, so runs follow until the queue is
  // empty. The limit of 200 turns a send that never gets through into a failed test instead of an
  // endless loop.
  for (int run = 0; run < 200 && queued() > 0; ++run) replay();

  EXPECT_EQ(queued(), 0u);
  auto hosted = host.open();
  EXPECT_EQ(sent_ids(hosted), ids);
  EXPECT_GT(proxy.dropped(), 0) << "some replies were lost after the host had sent";
}

// Imitates a host that dies between sending the mail and recording it as sent. A trigger copies
// the database files at the moment the host deletes the draft, inside a transaction not yet
// committed, so the copy holds the state from before that transaction. The first host finishes its
// work, but its reply is lost; a second host then starts from the copy, with the same outbox, and
// receives the repeated send.
TEST_F(Replay, AHostKilledWhileSettlingASendSendsItOnceAndKeepsItsDraftWhenItIsRepeated) {
  const auto message_id = queue_send("d1");
  const auto outbox = mail_server();
  // Has to exist before the host opens its database, because bucket_image() is added to
  // connections as they are opened.
  BucketImage image(dir_ / "host.db", dir_ / "killed.db");
  {
    ServedCopy host(runtime_, dir_ / "host.db", nullptr, false, outbox);
    {
      auto hosted = host.open();
      // The trigger is part of the database schema, so it also fires for the connections of the
      // host itself, not just for this one.
      run_sql(hosted,
              "CREATE TRIGGER dying BEFORE DELETE ON drafts BEGIN SELECT bucket_image(); END");
    }
    FaultyProxy proxy(host.port(), 3);
    remote_->configure(std::format("http://127.0.0.1:{}", proxy.port()), std::string(kToken));
    replay();
    // The rest of the test needs a request that the host carried out and whose reply the device
    // never got. Seed 3 has to give that in this single run; with another outcome the test stops
    // here.
    ASSERT_EQ(proxy.dropped(), 1) << "the host sent it, and its reply was lost";
  }
  {
    auto killed = must(Bucket::open((dir_ / "killed.db").string(), "key"));
    // The image contains the trigger as well. Left in place, a draft deleted by the second host
    // would copy host.db over the very file that host is running on.
    run_sql(killed, "DROP TRIGGER dying");
  }
  ServedCopy host(runtime_, dir_ / "killed.db", nullptr, false, outbox);
  remote_->configure(host.url(), std::string(kToken));
  replay();
  replay();

  EXPECT_EQ(delivered(*outbox), std::vector<std::string>{message_id})
      << "the repeat finds the send the killed host had committed to, and sends nothing new";
  EXPECT_EQ(queued(), 0u);
  auto hosted = host.open();
  EXPECT_TRUE(sent_ids(hosted).empty());
  auto drafts = host.call({"GET", "/drafts", {}}).json().as_array();
  ASSERT_EQ(drafts.size(), 1u) << "no copy says it left, so its draft stays for the user";
  EXPECT_EQ(drafts[0].at("id"), "d1");
  EXPECT_EQ(device_.call({"GET", "/drafts/d1", {}}).status, 200);
}

TEST_F(Replay, ADeliveredDraftTakesTheSaveTimesThatTheHostStampedOnIt) {
  ASSERT_EQ(device_.call({"PUT", "/drafts/d1", std::string(kDraft)}).status, 200);
  ServedCopy host(runtime_, dir_ / "host.db", nullptr, true);
  remote_->configure(host.url(), std::string(kToken));
  replay();

  EXPECT_EQ(queued(), 0u);
  const auto hosted = host.call({"GET", "/drafts/d1", {}}).json();
  const auto local = device_.call({"GET", "/drafts/d1", {}}).json();
  EXPECT_EQ(local.at("created_at"), hosted.at("created_at"));
  EXPECT_EQ(local.at("updated_at"), hosted.at("updated_at"));
}

TEST_F(Replay, ASendTheHostRefusesIsStillADraftOnBothSides) {
  queue_send("d1");
  ServedCopy host(runtime_, dir_ / "host.db", nullptr, true);
  {
    auto hosted = host.open();
    run_sql(hosted, "UPDATE identities SET email = 'other@example.org'");
  }
  remote_->configure(host.url(), std::string(kToken));
  replay();

  auto hosted = host.open();
  EXPECT_TRUE(sent_ids(hosted).empty());
  // The host never had this draft before. It is there because the device, once refused, turned the
  // send back into a draft and delivered that save.
  EXPECT_EQ(host.call({"GET", "/drafts/d1", {}}).json().at("subject"), "Plans");
  EXPECT_EQ(device_.call({"GET", "/drafts/d1", {}}).status, 200);
  EXPECT_EQ(queued(), 0u);
}

// The same device, its gestures queued while the host was down and the background runs that
// they started over, now before a host that answers as scripted.
class ScriptedReplay : public Replay {
 protected:
  // The run against the dead address comes first, so that no background run of an earlier gesture
  // is left to use up scripted replies once the address changes.
  void reach_host() {
    replay();
    remote_->configure(host_.url(), std::string(kToken));
  }
  // The tests meet two values here: "queued" for an action that a later run tries again, and
  // "blocked" for one held back after a refusal.
  std::string status_of(std::string_view target) {
    auto bucket = device_.open();
    return must(bucket.connection().one<std::string>("SELECT status FROM actions WHERE target = ?1",
                                                     target));
  }

  // Queues the note "mine" on the thread t1 of the messages, against version "0".
  void queue_note(std::initializer_list<std::string_view> messages) {
    // Dates grow in the order given, so {"m-b", "m-a"} makes m-b the older message although m-a
    // has the lower id. This lets a test tell which of the two orders picks the message that the
    // note is sent for.
    auto bucket = device_.open();
    std::int64_t date = 0;
    for (const auto message : messages) {
      must(bucket.upsert_pulled(arriving(std::string(message), "ann@example.org", "t1", ++date)));
    }
    must(bucket.enqueue_action("thread:t1", {action::intent::Note{"mine", "0"}}));
  }
  // The hosted server's refusal of a note made on an older version than its own.
  static std::string note_changed(std::string_view text, std::string_view version) {
    // `text` is put in as raw JSON, so the caller passes either null or a string with its quotes,
    // while `version` is quoted here.
    return std::format(
        R"({{"error":"changed","code":"note_changed","current":{{"text":{},"version":"{}"}}}})",
        text, version);
  }
  // The reasons in the device's problems log, oldest first.
  std::vector<std::string> problems() {
    auto bucket = device_.open();
    return must(
        bucket.connection().query<std::string>("SELECT reason FROM problems ORDER BY rowid"));
  }

  // The refusals told on the hub since `refusals_` was taken, in order.
  std::vector<Refusal> refusals() {
    // Takes the refusals out of the receiver, so a second call returns just those told in between.
    // A received item that holds no Refusal is skipped.
    std::vector<Refusal> told;
    while (auto got = refusals_.try_recv()) {
      if (*got) told.push_back(**got);
    }
    return told;
  }

  FakeHost host_{runtime_};
  // Taken when the fixture is built, before a test queues anything, so no refusal is missed.
  // `remote_` belongs to the base class and therefore exists already.
  async::broadcast::Receiver<Refusal> refusals_ = remote_->sync().refusals();
};

// Offline is a normal state: the changes that cannot reach the hosted server, one by one or in a
// batch, wait in the queue, and the log has no error for them.
TEST_F(ScriptedReplay, ChangesMadeWhileTheHostIsDownWaitWithoutAnError) {
  // Set up before the first change so that errors logged by background runs count too. The draft
  // and the note travel one by one and the read in a batch, which covers both ways of delivery.
  LogCapture log;
  ASSERT_EQ(device_.call({"PUT", "/drafts/d1", std::string(kDraft)}).status, 200);
  queue_note({"m1"});
  {
    auto bucket = device_.open();
    must(bucket.enqueue_action("thread:t1", {action::intent::Read{}}));
  }
  replay();
  EXPECT_EQ(queued(), 3u);
  EXPECT_EQ(log.errors(), 0) << log.take();
}

TEST_F(ScriptedReplay, EqualNeighboursTravelAsOneBatchAndEachTargetIsSettledByItsOwnStatus) {
  std::vector<std::string> ids;
  {
    auto bucket = device_.open();
    for (auto thread : {"t1", "t2", "t3", "t4"}) {
      must(bucket.upsert_pulled(
          arriving(std::format("m-{}", thread), "ann@example.org", thread, 1)));
    }
    // The trash of t3 splits the reads: t1 and t2 share a request, while t4, though its action is
    // equal, goes alone because it is not next to them.
    for (auto [thread, read] : {std::pair{"t1", true}, {"t2", true}, {"t3", false}, {"t4", true}}) {
      action::ActionIntent intent{action::intent::Read{}};
      if (!read) intent = {action::intent::Trash{}};
      ids.push_back(must(bucket.enqueue_action(std::format("thread:{}", thread), intent)));
    }
  }
  reach_host();
  // The first reply is a 200 that still reports m-t2 as failed, so t1 is delivered and t2 refused.
  // The 503 leaves t3 for a later run but does not end this one: t4 still goes out and takes the
  // third reply.
  host_.script(
      {{200, R"({"committed":1,"failed":[{"target":"m-t2","status":404,"error":"gone"}]})"},
       {503, "{}"},
       {200, R"({"committed":1,"failed":[]})"}});
  replay();

  auto seen = host_.seen();
  ASSERT_EQ(seen.size(), 3u) << "read, read | trash | read; the 503 is not tried again this run";
  EXPECT_EQ(seen[0].body, R"({"action":{"kind":"read","seen":true},"targets":["m-t1","m-t2"]})");
  // The batch key is the hash of its action ids, each closed by a zero byte, so that ids "a","bc"
  // and "ab","c" could not give the same key.
  EXPECT_EQ(seen[0].key, hex::encode(crypto::sha256(ids[0] + '\0' + ids[1] + '\0')));
  EXPECT_EQ(seen[1].body, R"({"action":{"kind":"trash"},"targets":["m-t3"]})");
  EXPECT_EQ(queued(), 1u) << "delivered and refused targets leave; the one to retry stays";
  EXPECT_EQ(status_of("thread:t3"), "queued");
  EXPECT_EQ(problems(),
            std::vector<std::string>{"the read of thread:t2 was refused and undone: gone"});
  EXPECT_EQ(refusals(), (std::vector<Refusal>{{"read", 1}}))
      << "only the refused change is told: neither the delivered nor the one to retry";
}

// A service that fails every change is no hiccup once it has done so a few replays in a row: the
// hub says how many changes it fails, until one replay gets through; nothing is dropped meanwhile.
TEST_F(ScriptedReplay, AServiceThatKeepsFailingChangesIsToldUntilOneGetsThroughAndNoneIsLost) {
  queue_note({"m1"});
  {
    auto bucket = device_.open();
    must(bucket.upsert_pulled(arriving("m2", "ann@example.org", "t2", 1)));
    must(bucket.enqueue_action("thread:t2", {action::intent::Read{}}));
  }
  reach_host();
  const auto failing = [&] { return remote_->sync().snapshot().failing_changes; };
  // Each run makes two requests, one for the note and one for the read, hence twice as many
  // replies as runs. Were the limit 3, six replies would serve three runs: two that tell nothing
  // and a third that reports 2 failing changes. The run in reach_host, which found no host at all,
  // does not count towards the limit.
  std::vector<std::pair<int, std::string>> broken(2 * SyncControl::kFailedReplaysTold,
                                                  {500, R"({"error":"disk image is malformed"})"});
  host_.script(broken);
  for (std::size_t run = 1; run < SyncControl::kFailedReplaysTold; ++run) {
    replay();
    EXPECT_EQ(failing(), std::nullopt) << "run " << run << " may be a passing hiccup";
  }
  replay();
  EXPECT_EQ(failing(), 2u);
  EXPECT_EQ(host_.seen().size(), broken.size()) << "each run tried the note and the read once";
  EXPECT_EQ(queued(), 2u);
  EXPECT_TRUE(problems().empty()) << "a change that waits is neither refused nor undone";
  EXPECT_TRUE(refusals().empty());

  host_.script({{200, "{}"}, {200, R"({"committed":1,"failed":[]})"}});
  replay();
  EXPECT_EQ(failing(), std::nullopt);
  EXPECT_EQ(queued(), 0u);
}

TEST_F(ScriptedReplay, ARefusedDraftSaveIsKeptAndAnAcceptedSendIsCompletedEvenUnstored) {
  ASSERT_EQ(device_.call({"PUT", "/drafts/kept", std::string(kDraft)}).status, 200);
  queue_send("sent");
  reach_host();
  // The PUT of "kept" takes the 422 and the send the 200. That reply names "x" instead of the
  // device's own Message-ID, so the device stores no sent copy, yet it still drops the action,
  // since repeating it could send the mail twice.
  host_.script({{422, R"({"error":"refused"})"}, {200, R"({"committed":true,"message_id":"x"})"}});
  replay();

  auto seen = host_.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "PUT");
  EXPECT_EQ(seen[1].path, "/send");
  // send_body gives no sender, HTML or reply_to. The delivered request fills in the sender and
  // carries the other two as null.
  const auto sent = must(json::parse(seen[1].body));
  EXPECT_EQ(sent.at("from"), "me@example.org");
  EXPECT_EQ(sent.at("draft_id"), "sent");
  EXPECT_EQ(sent.at("body_html"), nullptr) << "the send carried no HTML";
  EXPECT_EQ(sent.at("reply_to"), nullptr);
  EXPECT_EQ(sent.at("commit"), true);
  EXPECT_EQ(status_of("draft:kept"), "blocked");
  EXPECT_EQ(device_.call({"GET", "/drafts/kept", {}}).status, 200);
  EXPECT_EQ(queued(), 1u) << "the send the host accepted is not sent again";
  auto local = device_.open();
  EXPECT_TRUE(sent_ids(local).empty()) << "the reply named another Message-ID";
}

TEST_F(ScriptedReplay, ARefusedSendIsADraftAgainAndTheProblemsSayWhetherItMayHaveLeft) {
  queue_send("d1");
  queue_send("d2");
  reach_host();
  // Only the two sends are scripted; the two draft saves that follow in the same run get the
  // default 200. The code send_unconfirmed selects the wording that the message may have left, and
  // a refusal without it says that it was not sent.
  host_.script({{422, R"({"error":"may have left","code":"send_unconfirmed"})"},
                {422, R"({"error":"no such identity"})"}});
  replay();

  auto seen = host_.seen();
  ASSERT_EQ(seen.size(), 4u) << "two sends, then the two drafts they became";
  EXPECT_EQ(seen[2].method, "PUT");
  EXPECT_EQ(queued(), 0u);
  EXPECT_EQ(device_.call({"GET", "/drafts/d1", {}}).status, 200);
  EXPECT_EQ(device_.call({"GET", "/drafts/d2", {}}).status, 200);
  EXPECT_EQ(problems(),
            (std::vector<std::string>{
                R"(the message "Plans" to ann@example.org may have been sent, which the hosted )"
                R"(server could not confirm; it was not sent again and is kept as a draft)",
                R"(the message "Plans" to ann@example.org was not sent (no such identity); it is )"
                R"(kept as a draft)"}));
  auto bucket = device_.open();
  EXPECT_EQ(must(bucket.connection().query<std::string>(
                "SELECT coalesce(code, '-') FROM problems ORDER BY rowid")),
            (std::vector<std::string>{"send_unconfirmed", "-"}));
  EXPECT_EQ(refusals(), (std::vector<Refusal>{{"send", 2}})) << "and the person is told";
}

TEST_F(ScriptedReplay, ASentCopyThatTheMirrorBroughtFirstIsKeptAsTheHostStoredIt) {
  const auto message_id = queue_send("d1");
  const auto date_of = [&] {
    auto bucket = device_.open();
    return must(bucket.connection().one<std::int64_t>(
        "SELECT date FROM messages WHERE message_id = ?1", message_id));
  };
  {
    auto bucket = device_.open();
    // Puts the sent message in the bucket before its send is settled. The fixed early date would
    // change if the replay stored the device's own copy over it.
    must(bucket.upsert_pulled(arriving(message_id, "me@example.org", "t-sent", 1'000)));
  }
  const auto mirrored = date_of();
  reach_host();
  host_.script({{200, std::format(R"({{"committed":true,"message_id":"{}"}})", message_id)}});
  replay();

  EXPECT_EQ(queued(), 0u);
  EXPECT_EQ(date_of(), mirrored);
}

TEST_F(ScriptedReplay, A401EndsTheRunAndLeavesTheSendQueued) {
  queue_send("d1");
  reach_host();
  host_.script({{401, "{}"}});
  // Called directly because the run is expected to fail. Unlike a 500 or 503, which the run
  // survives, a 401 ends it with an error, and the send is neither refused nor undone.
  auto run = runtime_.block_on(
      replay_actions(*remote_, device_.workspace().bucket_path, device_.workspace().bucket_key));
  EXPECT_EQ(must_fail(std::move(run)).text(),
            "the hosted server refused this device's sign-in (HTTP 401)");
  EXPECT_EQ(status_of("draft:d1"), "queued");
}

TEST_F(ScriptedReplay, ANoteThatMeetsAColleaguesTextReplacesItAndKeepsTheirsInTheProblems) {
  queue_note({"m-b", "m-a"});
  reach_host();
  // After the 409 the note is sent again in the same run, now based on version 5 from the reply.
  // It overwrites "theirs", which is why that text goes into the problems log.
  host_.script({{409, note_changed(R"("theirs")", "5")}, {200, "{}"}});
  replay();

  auto seen = host_.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].body, R"({"message_id":"m-a","text":"mine","base_version":"0"})")
      << "the thread's lowest message id";
  EXPECT_EQ(seen[1].body, R"({"message_id":"m-a","text":"mine","base_version":"5"})");
  EXPECT_EQ(queued(), 0u);
  EXPECT_EQ(problems(), std::vector<std::string>{
                            R"(the note of thread:t1 replaced a colleague's newer one: "theirs")"});
}

TEST_F(ScriptedReplay, ANoteRefusedTwiceInARunIsGivenUpWithItsTextInTheProblems) {
  queue_note({"m-a"});
  reach_host();
  // The first conflict reports a null text, so there is no colleague's text to keep and the note
  // is simply based on version 5. The second one, at version 6, ends the attempts, and this time
  // the user's own text is what the log keeps.
  host_.script({{409, note_changed("null", "5")}, {409, note_changed(R"("new")", "6")}});
  replay();

  auto seen = host_.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].body, R"({"message_id":"m-a","text":"mine","base_version":"5"})")
      << "sent once more on a hosted text that is still the one it replaced";
  EXPECT_EQ(queued(), 0u);
  EXPECT_EQ(problems(),
            std::vector<std::string>{
                R"(the note of thread:t1 was given up after a second conflict: "mine")"});
}

TEST_F(ScriptedReplay, AConflictOfAMoveIsGivenUpAndTheThreadsLaterGesturesGoThrough) {
  {
    auto bucket = device_.open();
    must(bucket.upsert_pulled(arriving("m-1", "ann@example.org", "t1", 1)));
    must(bucket.enqueue_action("thread:t1", {action::intent::Move{"Projects"}}));
    must(bucket.enqueue_action("thread:t1", {action::intent::Move{"Archive"}}));
  }
  reach_host();
  // A move has no base version to renew, so its 409 is final, unlike that of a note. The 200 is
  // for the later move to Archive.
  host_.script({{409, "{}"}, {200, "{}"}});
  replay();
  replay();

  auto seen = host_.seen();
  ASSERT_EQ(seen.size(), 2u) << "the move is not sent again";
  EXPECT_EQ(seen[0].body, R"({"target":"Projects","commit":true})");
  EXPECT_EQ(seen[1].body, R"({"target":"Archive","commit":true})")
      << "the later move of the thread is not held back";
  EXPECT_EQ(queued(), 0u);
  EXPECT_EQ(problems(),
            std::vector<std::string>{"the move of thread:t1 was refused and undone: HTTP 409"});
  EXPECT_EQ(refusals(), (std::vector<Refusal>{{"move", 1}})) << "once, in the run that gave it up";
}

TEST_F(ScriptedReplay, AStoreFailureWhileRebasingAConflictEndsTheRunAndKeepsTheNote) {
  queue_note({"m-a"});
  {
    auto bucket = device_.open();
    // Fails just the updates that write `intent`, which is where the note's new base version has
    // to be stored. Updates of other columns still work, so the status can become "blocked".
    run_sql(bucket,
            "CREATE TRIGGER full BEFORE UPDATE OF intent ON actions BEGIN SELECT RAISE(ABORT, "
            "'disk is full'); END");
  }
  reach_host();
  host_.script({{409, note_changed("null", "5")}});
  auto run = runtime_.block_on(
      replay_actions(*remote_, device_.workspace().bucket_path, device_.workspace().bucket_key));
  EXPECT_EQ(must_fail(std::move(run)).text(), "disk is full");
  EXPECT_EQ(status_of("thread:t1"), "blocked") << "the user's note is kept for the next run";
}

TEST_F(ScriptedReplay, AThreadMoveIsOneRequestPerMessageUnderOneKeyStoppingAtAFailure) {
  std::string id;
  {
    auto bucket = device_.open();
    // Inserted out of order and with equal dates, so the requests below can follow only the
    // message ids: m-1 gets the 200, m-2 the 500, and m-3 is not reached.
    for (auto message : {"m-3", "m-1", "m-2"}) {
      must(bucket.upsert_pulled(arriving(message, "ann@example.org", "t1", 1)));
    }
    id = must(bucket.enqueue_action("thread:t1", {action::intent::Move{"Projects"}}));
  }
  reach_host();
  host_.script({{200, "{}"}, {500, "{}"}});
  replay();

  auto seen = host_.seen();
  ASSERT_EQ(seen.size(), 2u) << "the third is not sent after the failure";
  EXPECT_EQ(seen[0].path, "/messages/m-1/move");
  EXPECT_EQ(seen[1].path, "/messages/m-2/move");
  EXPECT_EQ(seen[0].body, R"({"target":"Projects","commit":true})");
  EXPECT_EQ(seen[0].key, id);
  EXPECT_EQ(seen[1].key, id);
  EXPECT_EQ(status_of("thread:t1"), "queued") << "kept for a later run";
}

}  // namespace
}  // namespace zarno::server::api::testing
