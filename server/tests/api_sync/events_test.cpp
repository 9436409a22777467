/*
 * Tests the server-sent event stream at /events frame by frame. Streams are opened through the
 * router, or through the handler itself where a test must set who is calling, and changes are then
 * made through the sync hub, a separate bucket connection or an approvals channel. The streams'
 * clock moves only when a test advances it, so nothing arrives merely because time passes. A
 * keep-alive, due after five quiet seconds, thereby serves as proof that no other frame was
 * waiting.
 */
#include "server/src/events.hpp"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "platform/src/async/clock.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/http/sse.hpp"
#include "platform/src/json/value.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/api/assistant_gate.hpp"
#include "server/src/api/events_stream.hpp"
#include "server/src/api/route_table.hpp"
#include "server/src/api/router.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/tests/support/replica_fixture.hpp"

namespace zarno::server::api {
namespace {

using namespace std::chrono_literals;
using testing::arriving;

constexpr std::string_view kSecret = "s3cret";

// A device workspace served by the whole API on a runtime whose clock the test moves. The
// replica observer runs on a runtime of its own with the system clock, so that the only sleeper
// on the test's clock is the stream's keep-alive.
class EventsRoute : public ::testing::Test {
 protected:
  EventsRoute() {
    must(Bucket::open(path(), "key"));
    workspace_ = must(Workspace::start(observer_runtime_, path(), "key", hub_, std::nullopt));
    router_ = must(assemble(
        ApiState{.authenticator = ActiveAuthenticator(LocalTokenAuth{std::string(kSecret)}),
                 .workspaces = *workspace_},
        route_table()));
  }

  std::string path() const { return (dir_ / "zarno.db").string(); }

  http::Response get(std::string target) {
    http::Headers headers;
    headers.set("authorization", std::format("Bearer {}", kSecret));
    return runtime_.block_on(router_->dispatch(http::Request("GET", std::move(target), headers)));
  }

  http::Stream open(std::string target) {
    auto response = get(std::move(target));
    EXPECT_EQ(response.status(), 200);
    EXPECT_EQ(response.headers().get("content-type"), "text/event-stream");
    return *response.take_stream();
  }

  // Blocks until a frame comes. On a quiet stream it would hang rather than fail, because the
  // keep-alive needs the clock to be advanced; use `expect_keep_alive` to check for silence.
  std::string next(http::Stream& stream) { return runtime_.block_on(stream.next()).value(); }

  // The event of a data-only frame.
  static MailEvent event(std::string_view frame) {
    EXPECT_TRUE(frame.starts_with("data: ") && frame.ends_with("\n\n")) << frame;
    // Strips the 6 characters of "data: " and the 2 line feeds at the end, 8 in all: a frame of 10
    // characters, "data: {}\n\n", leaves the 2 of "{}".
    return must(read_mail_event(frame.substr(6, frame.size() - 8)));
  }

  // Commits a message through a connection of its own, as another process would.
  void commit(std::string id) {
    auto bucket = must(Bucket::open(path(), "key"));
    must(bucket.upsert_pulled(arriving(std::move(id), "x@x", "t", 1)));
  }

  // Takes frames until an invalidation at the bucket's current revision, skipping earlier ones.
  InvalidateEvent until_current(http::Stream& stream) {
    // Read once, so commits must be finished before the call. If the bucket moved on meanwhile,
    // the stream could pass over this revision and the loop would never end.
    const auto revision = must(must(Bucket::open(path(), "key")).replica_state()).revision;
    for (;;) {
      auto frame = next(stream);
      if (frame == http::sse_keep_alive) continue;
      // Throws on any other kind of event, so snapshots due on the stream must be read before this
      // is called.
      auto invalidate = std::get<InvalidateEvent>(event(frame));
      if (invalidate.revision == revision) return invalidate;
    }
  }

  // Expects the next frame to be the keep-alive, sent after 5 quiet seconds and not before.
  void expect_keep_alive(http::Stream& stream) {
    auto pending = runtime_.spawn(stream.next());
    // The stream must have begun its wait before the clock moves. Otherwise the 4 seconds could
    // pass first and the 5 would be counted from a later start, leaving the last join waiting.
    runtime_.block_on(clock_->until_sleepers(1));
    clock_->advance(4s);
    EXPECT_FALSE(pending.finished());
    clock_->advance(1s);
    EXPECT_EQ(runtime_.block_on(pending.join()), http::sse_keep_alive);
  }

  TempDir dir_;
  // Declared before `runtime_`, whose initializer takes it.
  std::shared_ptr<async::ManualClock> clock_ = std::make_shared<async::ManualClock>();
  async::Runtime runtime_{{.name = "events-test", .threads = 2, .clock = clock_}};
  async::Runtime observer_runtime_{{.name = "events-observer", .threads = 1}};
  // The test keeps this handle so that what it sets or announces here shows up on the workspace's
  // streams.
  SyncControl hub_ = SyncControl::device();
  std::optional<Workspace> workspace_;
  std::optional<http::Router> router_;
};

TEST_F(EventsRoute, GivesTheSnapshotThenTheStateThenAFrameForEachChange) {
  auto stream = open("/events?sync=1");
  auto snapshot = std::get<SyncSnapshot>(event(next(stream)));
  EXPECT_EQ(snapshot, hub_.snapshot());
  const auto first = std::get<InvalidateEvent>(event(next(stream)));
  EXPECT_FALSE(first.epoch.empty());

  // Nothing follows the two opening frames until something changes.
  expect_keep_alive(stream);

  commit("m1");
  commit("m2");
  // The observer may notice the two commits together or one by one, so the number of frames is
  // left open and only the last revision counts.
  const auto later = until_current(stream);
  EXPECT_EQ(later.epoch, first.epoch);
  EXPECT_NE(later.revision, first.revision);

  hub_.set_writing(true);
  EXPECT_EQ(std::get<SyncSnapshot>(event(next(stream))).writing, true);
}

TEST_F(EventsRoute, SendsTheMembersOwnApprovalsAndAnEmptyFrameForOneWithoutAForm) {
  auto [approvals, unused] = async::broadcast::channel<ApprovalNotice>(kApprovalCapacity);
  // Calls the handler directly, so the workspace, the member and the assistant mark are put into
  // the request by hand.
  auto stream_for = [&](std::string target, bool by_assistant = false) {
    http::Request request("GET", std::move(target));
    request.extensions().insert(*workspace_);
    request.extensions().insert(
        Member{.person = "p1", .workspace = "w1", .role = Role::user, .approvals = approvals});
    if (by_assistant) request.extensions().insert(AssistantCaller{"c1"});
    auto response = runtime_.block_on(
        get_events(ApiState{.authenticator = ActiveAuthenticator(LocalTokenAuth{"t"}),
                            .workspaces = *workspace_},
                   std::move(request)));
    return *response.take_stream();
  };
  auto stream = stream_for("/events?approvals=1");
  auto unasked = stream_for("/events?approvals=true");
  auto assistant = stream_for("/events?approvals=1", true);
  std::get<InvalidateEvent>(event(next(stream)));

  const Activity held{.id = 7,
                      .client = "c1",
                      .assistant = "Helper",
                      .operation = "archive",
                      .label = Permission::organize,
                      .summary = "Archive 2 conversations",
                      .created = 1000,
                      .expires = 2000,
                      .outcome = "held"};
  auto disabled = held;
  disabled.label = Permission::assistant_disabled;
  // The first two notices, for another person and for another workspace, must leave no trace. The
  // third has a label without a form and gives the bare line feed, and the fourth gives the full
  // event, so two reads account for all four.
  approvals.send({"p2", "w1", held});
  approvals.send({"p1", "w2", held});
  approvals.send({"p1", "w1", disabled});
  approvals.send({"p1", "w1", held});
  // In an event stream a blank line with no data before it raises no event in the client.
  EXPECT_EQ(next(stream), "\n");
  EXPECT_EQ(next(stream),
            "event: approval\ndata: {\"id\":7,\"client\":\"c1\",\"assistant\":\"Helper\","
            "\"operation\":\"archive\",\"label\":\"organize\",\"summary\":\"Archive 2 "
            "conversations\",\"created\":1000,\"expires\":2000,\"outcome\":\"held\","
            "\"reason\":null,\"can_undo\":false}\n\n");

  // "true" is not "1", so this stream gets its opening state and then stays silent despite the
  // four notices.
  std::get<InvalidateEvent>(event(next(unasked)));
  expect_keep_alive(unasked);
  // Not even its own held request reaches an assistant's stream: approvals are the person's.
  std::get<InvalidateEvent>(event(next(assistant)));
  expect_keep_alive(assistant);
}

TEST_F(EventsRoute, SendsSnapshotsOnlyForSyncExactlyOne) {
  for (std::string_view query : {"", "?sync=true", "?sync=01", "?sync="}) {
    auto stream = open(std::format("/events{}", query));
    EXPECT_TRUE(std::holds_alternative<InvalidateEvent>(event(next(stream)))) << query;
    // A change of sync state, which a stream with snapshots would report; the keep-alive shows
    // that this one does not. It is undone after the check so that the next round's call is a
    // change again.
    hub_.set_remote_reachable(true);
    expect_keep_alive(stream);
    hub_.set_remote_reachable(false);
  }
}

TEST_F(EventsRoute, NamesArrivalsAndDropsThemOnlyWhenTheReaderFallsBehind) {
  auto stream = open("/events?arrivals=1");
  event(next(stream));
  hub_.announce(Arrival{Arrival::Mail{{"m1"}}});
  EXPECT_EQ(next(stream), "event: arrival\ndata: {\"kind\":\"mail\",\"ids\":[\"m1\"]}\n\n");

  // Counts from 0 through the capacity, one announcement more than the channel holds: with a
  // capacity of 4 it would send 5. The stream is not read meanwhile, so it falls behind.
  for (std::size_t i = 0; i <= SyncControl::kArrivalCapacity; ++i) {
    hub_.announce(Arrival{Arrival::Resurfaced{{"t"}}});
  }
  // The backlog is given up as a whole: not one of the queued arrivals comes out.
  expect_keep_alive(stream);
  hub_.announce(Arrival{Arrival::Mail{{"m2"}}});
  commit("m3");
  // After falling behind, the stream no longer names arrivals, not even the later m2, but it still
  // reports changes to the bucket. An arrival frame here would fail the "data: " check.
  until_current(stream);
}

TEST_F(EventsRoute, RefusesARepeatedParameterInPlainText) {
  auto response = runtime_.block_on(http::buffered(get("/events?sync=1&sync=1")));
  EXPECT_EQ(response.status(), 400);
  EXPECT_EQ(response.body(), R"(Failed to deserialize query string: the key "sync" is repeated)");
}

}  // namespace
}  // namespace zarno::server::api
