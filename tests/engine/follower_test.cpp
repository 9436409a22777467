/*
 * Runs follow_mirror against a local HTTP service and checks what it does to the copy, the ready
 * flag, the sync hub, the session-end notification and the log. The replica paths are answered by
 * a real workspace, while each test supplies the answer of "/events" and so decides how the
 * connection fares. A test calls serve before follow, because the follower's address is made from
 * the running server's port. Service, follower and test thread use separate runtimes, so waiting
 * in one does not hold up the others.
 */
#include "src/engine/follower.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <ranges>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/src/async/time.hpp"
#include "platform/src/http/server.hpp"
#include "platform/tests/support/log_capture.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/api/route_table.hpp"
#include "server/src/api/router.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::engine {
namespace {

using namespace std::chrono_literals;

// Used on both sides: the replica's authenticator expects it and the follower's target carries it.
constexpr std::string_view kSecret = "hosted-secret";

// A hosted service whose replica is a real, empty workspace and whose "/events" answers what the
// test gives; the follower runs against it on a runtime of its own.
class FollowerTest : public testing::Test {
 protected:
  // Serves on the port when one is given: the same service back after a stop.
  void serve(http::Handler events, std::uint16_t port = 0) {
    // The workspace is made on the first call only, so a service started again after a stop serves
    // the same data to the same follower.
    if (!workspace_) {
      must(server::Bucket::open((dir_ / "host.db").string(), "key"));
      workspace_.emplace(
          must(server::Workspace::start(hosted_runtime_, (dir_ / "host.db").string(), "key",
                                        server::SyncControl::device(), std::nullopt)));
    }
    auto replica = std::make_shared<http::Router>(must(server::api::assemble(
        server::api::ApiState{.authenticator = server::api::ActiveAuthenticator(
                                  server::api::LocalTokenAuth{std::string(kSecret)}),
                              .workspaces = *workspace_},
        server::api::route_table())));
    // This router passes three replica paths on to the real one and takes "/events" from the test.
    http::Router router;
    for (auto path : {"/replica/state", "/replica/snapshot", "/replica/changes"}) {
      // The handler shares ownership of the replica, which would otherwise be gone when serve
      // returns.
      router.route("GET", path, [replica](http::Request request) {
        return replica->dispatch(std::move(request));
      });
    }
    router.route("GET", "/events", std::move(events));
    // Port 0 leaves the choice to the system. Event streams here do not end by themselves, so the
    // short grace bounds how long a stop waits for them.
    server_.emplace(must(http::Server::start(hosted_runtime_, std::move(router),
                                             {.port = port, .stop_grace = 100ms})));
  }

  void follow() {
    auto [targets, receiver] = async::watch::channel<std::optional<Remote>>(
        Remote{.url = std::format("http://127.0.0.1:{}/", server_->port()),
               .token = std::string(kSecret)});
    // The sender is kept in the fixture so that the channel stays open after this function
    // returns.
    targets_.emplace(std::move(targets));
    follower_.emplace(engine_.spawn(
        follow_mirror(std::move(receiver), FollowedCopy{.bucket_path = copy_path(),
                                                        .hosted = server::RemoteContent(hub_),
                                                        .hub = hub_,
                                                        .session_end = session_end_,
                                                        .ready = ready_})));
  }

  std::string copy_path() const { return (dir_ / "copy.db").string(); }

  // Destruction runs from the bottom up: follower, server and workspace go before the runtimes
  // they use, and the directory goes last.
  TempDir dir_;
  async::Runtime hosted_runtime_{{.name = "hosted", .threads = 2}};
  async::Runtime engine_{{.name = "engine", .threads = 2}};
  async::Runtime caller_{{.name = "caller", .threads = 0}};
  std::optional<server::Workspace> workspace_;
  std::optional<http::Server> server_;
  server::SyncControl hub_ = server::SyncControl::device();
  std::shared_ptr<async::Notify> session_end_ = std::make_shared<async::Notify>();
  std::shared_ptr<std::atomic<bool>> ready_ = std::make_shared<std::atomic<bool>>(false);
  std::optional<TargetSender> targets_;
  std::optional<async::JoinHandle<void>> follower_;
};

TEST_F(FollowerTest, ADeletedAccountEndsTheFollowerAndTheSession) {
  serve([](http::Request) -> async::Task<http::Response> {
    co_return http::Response::json(
        server::api::ApiErrorBody{.error = "deleted", .code = "account_deleted"}, 401);
  });
  follow();
  // The handle is passed as a parameter and not captured, because a coroutine's captures live in
  // the lambda object and this one is a temporary.
  caller_.block_on([](async::JoinHandle<void>& follower) -> async::Task<void> {
    co_await follower;
  }(*follower_));
  EXPECT_TRUE(ready_->load()) << "the first pass came before the stream was refused";
  // The follower has already ended when the wait begins, so the notification must have been kept
  // for a waiter that comes later.
  auto woken = caller_.block_on(async::timeout(1s, session_end_->notified()));
  EXPECT_TRUE(woken);
  EXPECT_FALSE(caller_.block_on(async::timeout(100ms, session_end_->notified()))) << "woken once";
  auto copy = must(server::Bucket::open(copy_path(), "device"));
  EXPECT_FALSE(must(copy.mirror_progress())->caught_up) << "a refused answer marks the copy behind";
}

// An "/events" stream that only keeps itself alive.
async::Task<http::Response> keep_alive(http::Request) {
  // A line that starts with a colon is a comment in an event stream, so it keeps the connection
  // busy without being an event.
  co_return http::Response::events(http::Stream([]() -> async::Task<std::optional<std::string>> {
    co_await async::sleep(500ms);
    co_return ":\n\n";
  }));
}

// Polls until `done` holds; false when the limit passed first.
bool eventually(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
  // The condition is asked before the clock is looked at, so one that comes true at the very end
  // of the limit still passes.
  for (auto end = std::chrono::steady_clock::now() + limit; !done();) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// The follower's lines of the log, in order, each without its "why" field.
class MirrorLines {
 public:
  // Taking the log empties it, so the lines are gathered in a member and each call returns all of
  // them so far. The cut turns "mail mirror: still offline why=x" into "mail mirror: still
  // offline"; a line without the field is kept whole, as a failed find gives npos.
  const std::vector<std::string>& read() {
    for (auto line : log_.take() | std::views::split('\n')) {
      std::string_view text(line.begin(), line.end());
      if (text.starts_with("mail mirror: ")) said_.emplace_back(text.substr(0, text.find(" why=")));
    }
    return said_;
  }
  long count(std::string_view line) { return std::ranges::count(read(), line); }

 private:
  platform::LogCapture log_;
  std::vector<std::string> said_;
};

TEST_F(FollowerTest, AnOfflineSpellIsSaidWhenItBeginsAndWhenItEndsAndNotAtEachRetry) {
  // Made before the follower starts, so that its first lines are caught too.
  MirrorLines lines;
  serve(keep_alive);
  follow();
  ASSERT_TRUE(eventually([&] { return ready_->load(); }));
  // The port is noted while the server still exists, because the follower goes on trying that same
  // address.
  const auto port = server_->port();
  server_.reset();
  const std::string retry = "mail mirror: still offline";
  ASSERT_TRUE(eventually([&] { return lines.count(retry) >= 3; }))
      << testing::PrintToString(lines.read());
  // The value is optional, so this asks for a known "not reachable" and not merely for the absence
  // of an answer.
  EXPECT_EQ(hub_.snapshot().remote_reachable, false);
  serve(keep_alive, port);
  const std::string online = "mail mirror: online: the hosted service is reachable again";
  ASSERT_TRUE(eventually([&] { return lines.count(online) == 1; }))
      << testing::PrintToString(lines.read());
  const auto& said = lines.read();
  // One line for the start, at least three retries and one for the end make five.
  ASSERT_GE(said.size(), 5u);
  EXPECT_EQ(said.front(), "mail mirror: offline: the hosted service cannot be reached; retrying");
  EXPECT_EQ(said.back(), online);
  // Everything between the first and the last line: with five lines this is indices 1 to 3.
  for (const auto& line : std::span(said).subspan(1, said.size() - 2)) EXPECT_EQ(line, retry);
}

TEST_F(FollowerTest, AFaultThatComesBackAtEachRetryIsReportedOnce) {
  MirrorLines lines;
  // Only the stream fails while the replica paths keep working, so each retry runs into the same
  // fault again.
  serve([](http::Request) -> async::Task<http::Response> {
    co_return http::Response::json(server::api::ApiErrorBody{.error = "broken"}, 500);
  });
  follow();
  ASSERT_TRUE(eventually([&] { return lines.count("mail mirror: still failing") >= 3; }))
      << testing::PrintToString(lines.read());
  // The full message appears once, whereas the retries counted above have only their short line.
  EXPECT_EQ(lines.count("mail mirror: remote replica /events returned an error: broken"), 1)
      << testing::PrintToString(lines.read());
}

TEST_F(FollowerTest, ArrivalsAreAnnouncedOnlyFromArrivalEvents) {
  serve([](http::Request) -> async::Task<http::Response> {
    // The first frame holds two data lines, and each is expected as an arrival of its own. The
    // last frame follows a comment, uses CRLF line ends and is cut inside its JSON, so the reader
    // must join chunks before it looks for lines. The list is shared with the stream, which goes
    // on reading after the handler has returned.
    auto frames = std::make_shared<std::vector<std::string>>(std::vector<std::string>{
        "event: arrival\ndata: {\"kind\":\"mail\",\"ids\":[\"m1\"]}\n"
        "data: {\"kind\":\"mail\",\"ids\":[\"m2\"]}\n\n",
        "event:arrival\ndata: {\"kind\":\"mail\",\"ids\":[\"m3\"]}\n\n",
        ":\n\nevent: arrival\r\ndata: {\"kind\":\"resurfaced\",", "\"ids\":[\"t1\"]}\r\n\r\n"});
    co_return http::Response::events(
        http::Stream([frames]() -> async::Task<std::optional<std::string>> {
          // When the frames are used up the stream stays open with comments, so the follower is
          // still connected during the later checks.
          if (frames->empty()) {
            co_await async::sleep(1s);
            co_return ":\n\n";
          }
          auto next = frames->front();
          frames->erase(frames->begin());
          co_return next;
        }));
  });
  // Subscribed before the follower starts, so that the first arrival cannot pass unheard.
  auto arrivals = hub_.arrivals();
  follow();
  std::vector<server::Arrival> seen;
  for (int i = 0; i < 3; ++i) {
    auto arrival = caller_.block_on(async::timeout(5s, arrivals.recv()));
    // Two layers: the outer value is empty when the five seconds ran out, the inner one when the
    // channel gave no arrival.
    ASSERT_TRUE(arrival && *arrival);
    seen.push_back(**arrival);
  }
  EXPECT_EQ(seen, (std::vector<server::Arrival>{{server::Arrival::Mail{{"m1"}}},
                                                {server::Arrival::Mail{{"m2"}}},
                                                {server::Arrival::Resurfaced{{"t1"}}}}));
  EXPECT_EQ(hub_.snapshot().remote_reachable, true);
  EXPECT_TRUE(caller_.block_on(async::timeout(5s, catch_up())))
      << "a catch-up while connected is answered by the reconnection's first pass";
}

}  // namespace
}  // namespace zarno::engine
