/*
 * Starts a real Server on a loopback port and talks to it in raw bytes, so framing, time-outs,
 * limits, streaming and stopping are seen as a client sees them. The fixture starts the server
 * with a stock set of routes; a test with its own routes builds a Router and exchanges it through
 * set_router after the start. A shared atomic counts the open event streams, and handlers held at
 * a gate let a test fix the moment at which a request is at work. The handlers run on the
 * runtime's threads, so tests poll for a state with a deadline rather than assume it.
 */
#include "platform/src/http/server.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "platform/src/async/oneshot.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/async/time.hpp"
#include "platform/src/http/rejection.hpp"
#include "platform/src/http/sse.hpp"
#include "platform/src/http/wire.hpp"
#include "platform/tests/http_server/raw_client.hpp"
#include "platform/tests/support/results.hpp"

namespace platform::http {
namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::StartsWith;

// `extra` must be whole header lines, each ending in CR LF, since the format adds just the blank
// line that closes the head.
std::string get(std::string_view target, std::string_view extra = {}) {
  return std::format("GET {} HTTP/1.1\r\nHost: test\r\n{}\r\n", target, extra);
}

std::string post(std::string_view target, std::string_view body) {
  return std::format("POST {} HTTP/1.1\r\nHost: test\r\nContent-Length: {}\r\n\r\n{}", target,
                     body.size(), body);
}

// Counts the streams that are alive, so that a test can see one dropped.
struct Alive {
  explicit Alive(std::shared_ptr<std::atomic<int>> count) : count(std::move(count)) {
    // `this->count` is needed: the plain name is the parameter, which has already been moved from
    // and is null.
    ++*this->count;
  }
  // Leaves the source null, so that its destructor takes nothing off. However often a closure
  // holding an Alive is moved, the stream is counted once.
  Alive(Alive&& other) noexcept : count(std::move(other.count)) {}
  ~Alive() {
    if (count) --*count;
  }
  std::shared_ptr<std::atomic<int>> count;
};

// An event stream that sends "open" and then waits, holding an Alive, until it is dropped.
Stream endless(std::shared_ptr<std::atomic<int>> streams) {
  // The closure owns the Alive, so the count falls when the stream is destroyed and not when the
  // client's socket closes.
  return Stream([alive = Alive(std::move(streams)),
                 sent = false]() mutable -> Task<std::optional<std::string>> {
    // exchange returns the old value: false on the first call, which sends the frame, and true on
    // the next, which falls through to the sleep.
    if (!std::exchange(sent, true)) co_return sse_frame("open");
    co_await async::sleep(std::chrono::hours(1));
    co_return std::nullopt;
  });
}

// Polls until `holds` is true or about five seconds have passed. The condition is tested before
// the deadline, so one that comes true during the last sleep still counts.
bool eventually(const std::function<bool()>& holds) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class Serving : public testing::Test {
 protected:
  // Returns a fresh router on each call, so a test can add routes to it before handing it to
  // set_router.
  Router routes() {
    Router router;
    router.route("GET", "/hello", [](Request request) -> Task<Response> {
      co_return Response::text(200, "hello " + request.peer());
    });
    const Handler measure = [](Request request) -> Task<Response> {
      if (!request.body()) co_return rejection_response(request.body().error());
      co_return Response::text(200, std::to_string(request.body()->size()));
    };
    router.route("POST", "/echo", measure);
    // With reads_body false the answer does not wait for the body, which a later test checks by
    // holding most of the body back.
    router.route("POST", "/ping",
                 [](Request) -> Task<Response> { co_return Response::text(200, "pong"); },
                 {.reads_body = false});
    router.route("PUT", "/drafts/{id}", measure, {.body_limit = std::nullopt});
    // The handler takes its own reference to the counter, so it needs no pointer to the fixture.
    router.route("GET", "/events", [streams = streams_](Request) -> Task<Response> {
      co_return Response::events(endless(streams));
    });
    return router;
  }

  // Must come before port() and set_router, which use the server it creates. The default port is
  // 0, so the system picks a free one and tests do not collide.
  void start(Server::Options options = {}) {
    server_.emplace(must(Server::start(runtime_, routes(), std::move(options))));
  }

  std::uint16_t port() const { return server_->port(); }

  // Whether a fresh connection still gets an answer.
  bool still_serves() {
    RawClient client(port());
    client.send(get("/hello"));
    const auto reply = client.reply();
    return reply && reply->status == 200;
  }

  std::shared_ptr<std::atomic<int>> streams_ = std::make_shared<std::atomic<int>>(0);
  async::Runtime runtime_{{.name = "serving", .threads = 2}};
  // Declared last so that it is destroyed first, while the runtime it was started on still exists.
  std::optional<Server> server_;
};

TEST_F(Serving, KeepsAConnectionAliveAcrossRequests) {
  start();
  RawClient client(port());
  // Both requests go out in one write, so the server must keep the bytes left after the first and
  // answer in order.
  client.send(get("/hello") + post("/echo", "12345"));
  const auto first = client.reply();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_THAT(first->body, StartsWith("hello 127.0.0.1:"));
  EXPECT_EQ(client.reply()->body, "5");

  client.send("HEAD /hello HTTP/1.1\r\nHost: test\r\n\r\n");
  // The flag tells the client that no body follows the head. The length still equals that of the
  // GET, whose text includes the client's port, so this has to be the same connection.
  const auto head = client.reply(true);
  EXPECT_EQ(head->headers.get("content-length"), std::to_string(first->body.size()));
  client.send(get("/nothing"));
  EXPECT_EQ(client.reply()->status, 404);

  client.send(get("/hello", "Connection: close\r\n"));
  EXPECT_EQ(client.reply()->headers.get("connection"), "close");
  EXPECT_TRUE(client.closed_within(2s));
}

TEST_F(Serving, HoldsBodiesToTheirRoutesLimit) {
  start();
  {
    RawClient client(port());
    // No byte of the body is sent, so the 413 can come from the declared length of 2097153 alone.
    client.send(std::format("POST /echo HTTP/1.1\r\nHost: test\r\nContent-Length: {}\r\n\r\n",
                            default_body_limit + 1));
    const auto refused = client.reply();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413);
    EXPECT_TRUE(client.closed_within(3s));
  }
  {
    RawClient client(port());
    std::string body = "POST /echo HTTP/1.1\r\nHost: test\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string piece(1024 * 1024, 'x');
    // Chunked framing declares no total. Three pieces of 1048576 bytes make 3145728, so the limit
    // of 2097152 is passed while the third is being read.
    for (int i = 0; i < 3; ++i) body += std::format("{:x}\r\n{}\r\n", piece.size(), piece);
    client.send(body + "0\r\n\r\n");
    EXPECT_EQ(client.reply()->status, 413);
  }
  RawClient client(port());
  const std::string big(3 * 1024 * 1024, 'x');
  // The route has no limit. The body follows at once without waiting for the interim answer, and
  // the next request on this connection succeeds only if the server consumed exactly these bytes.
  client.send(
      std::format("PUT /drafts/d1 HTTP/1.1\r\nHost: test\r\nContent-Length: {}\r\n"
                  "Expect: 100-continue\r\n\r\n{}",
                  big.size(), big));
  EXPECT_EQ(client.reply()->body, std::to_string(big.size()));
  client.send(post("/echo", std::string(default_body_limit, 'x')));
  EXPECT_EQ(client.reply()->body, std::to_string(default_body_limit));
}

TEST_F(Serving, AnswersWhatReadsNoBodyBeforeTheBodyComes) {
  start();
  // Declares 2097152 bytes but sends three, so a server that waited for the body would not answer.
  // The connection must close afterwards, because the rest of the body never came.
  const auto declaring = [](std::string_view request_line) {
    return std::format("{} HTTP/1.1\r\nHost: test\r\nContent-Length: {}\r\n\r\nabc", request_line,
                       default_body_limit);
  };
  const std::pair<std::string, int> cases[] = {
      {declaring("POST /nothing"), 404},
      {declaring("POST /hello"), 405},
      {declaring("POST /threads/%zz"), 400},
      {declaring("POST /ping"), 200},
  };
  for (const auto& [bytes, status] : cases) {
    RawClient client(port());
    client.send(bytes);
    const auto reply = client.reply();
    ASSERT_TRUE(reply) << bytes.substr(0, 20);
    EXPECT_EQ(reply->status, status) << bytes.substr(0, 20);
    EXPECT_TRUE(client.closed_within(3s));
  }
}

TEST_F(Serving, RefusesMalformedRequestsAndGoesOn) {
  start();
  // The GET after the head is a complete request, put there so that it would be answered if the
  // server got the end of the first message wrong.
  const auto coded = [](std::string_view codings) {
    return std::format("POST /echo HTTP/1.1\r\nHost: test\r\nTransfer-Encoding: {}\r\n\r\n{}",
                       codings, get("/hello"));
  };
  struct Case {
    std::string bytes;
    int status;
    // The one case that stays open is the path that does not decode: its head is well formed, so
    // the server knows where the next request starts.
    bool closes = true;
  };
  // The second case passes its length, 8, because the literal starts with a zero byte and would
  // otherwise become an empty string. "gzip, chunked" gives 501 and not 400: chunked comes last,
  // so the length can be found, but the coding is not supported.
  const std::vector<Case> cases = {
      {"NOT A REQUEST\r\n\r\n", 400},
      {std::string("\x00\x01\x02\xff\r\n\r\n", 8), 400},
      {"GET /hello HTTP/1.1\r\nHost: test\r\nBad Header\r\n\r\n", 400},
      {"GET /hello HTTP/1.1\r\nHost: test\r\nContent-Length: zz\r\n\r\n", 400},
      {"GET /hello HTTP/1.1\r\nX-Big: " + std::string(70'000, 'a') + "\r\n\r\n", 431},
      {"POST /echo HTTP/1.1\r\nHost: test\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
      {get("/threads/%zz"), 400, false},
      // A coding other than chunked leaves the body's length unknown, so the bytes after the
      // head are never taken for a request of their own.
      {coded("identity"), 400},
      {coded("gzip"), 400},
      {coded("xchunked"), 400},
      {coded("chunked, identity"), 400},
      {coded("chunked, chunked"), 400},
      {coded("gzip, chunked"), 501},
      {"POST /echo HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
  };
  for (const auto& [bytes, status, closes] : cases) {
    // Cut to 40 bytes so that a failure does not print the header of 70,000.
    const auto shown = quoted(bytes.substr(0, 40));
    RawClient client(port());
    client.send(bytes);
    const auto reply = client.reply();
    ASSERT_TRUE(reply) << shown;
    EXPECT_EQ(reply->status, status) << shown;
    if (closes) EXPECT_TRUE(client.closed_within(3s)) << shown;
    EXPECT_TRUE(still_serves());
  }
}

TEST_F(Serving, ClosesHalfSentAndIdleConnections) {
  // The four connections stall at different points: within a head, within a body, before the first
  // byte, and after an answered request. They are opened together so that their time-outs run side
  // by side.
  start({.idle_timeout = 400ms, .head_timeout = 300ms, .transfer_timeout = 300ms});
  RawClient half_head(port());
  half_head.send("GET /hello HTTP/1.1\r\nHost:");
  RawClient half_body(port());
  half_body.send("POST /echo HTTP/1.1\r\nHost: test\r\nContent-Length: 10\r\n\r\nabc");
  RawClient silent(port());
  RawClient kept(port());
  kept.send(get("/hello"));
  EXPECT_EQ(kept.reply()->status, 200);
  EXPECT_TRUE(still_serves());

  EXPECT_TRUE(half_head.closed_within(3s));
  EXPECT_TRUE(half_body.closed_within(3s));
  EXPECT_TRUE(silent.closed_within(3s));
  EXPECT_TRUE(kept.closed_within(3s));
  EXPECT_TRUE(still_serves());
}

TEST_F(Serving, ClosesASilentNewConnectionAndABodyThatComesTooSlowly) {
  // The idle time-out is set far beyond the waits below, so a silent connection that closes in
  // time must have fallen to the head time-out.
  start({.idle_timeout = 10s,
         .head_timeout = 300ms,
         .transfer_timeout = 300ms,
         .min_body_rate = 1000});
  RawClient silent(port());
  RawClient trickle(port());
  trickle.send("POST /echo HTTP/1.1\r\nHost: test\r\nContent-Length: 100000\r\n\r\n");
  const auto began = std::chrono::steady_clock::now();
  bool cut = false;
  // closed_within also sets the pace: ten bytes each 100 ms are about 100 a second against a least
  // rate of 1000. The gaps stay under the transfer time-out of 300 ms, so it is the rate that cuts
  // the connection.
  while (!cut && std::chrono::steady_clock::now() - began < 4s) {
    trickle.send("0123456789");
    cut = trickle.closed_within(100ms);
  }
  EXPECT_TRUE(cut) << "ten bytes every tenth of a second is under the least rate";
  EXPECT_TRUE(silent.closed_within(1s)) << "a new connection waits no idle time-out";
  EXPECT_TRUE(still_serves());
}

TEST_F(Serving, WritesEachFrameAndDropsTheStreamWhenTheClientLeaves) {
  // The gate holds back the second frame until the test has read the first, which shows that a
  // frame is written out as it comes and not kept for the next.
  auto [open_gate, gate] = async::oneshot::channel<int>();
  // A shared_ptr, because the handler and the stream it makes both hold the receiver.
  auto waiting = std::make_shared<async::oneshot::Receiver<int>>(std::move(gate));
  Router router = routes();
  router.route("GET", "/ticks", [streams = streams_, waiting](Request) -> Task<Response> {
    co_return Response::events(Stream(
        [alive = Alive(streams), waiting, tick = 0]() mutable -> Task<std::optional<std::string>> {
          ++tick;
          if (tick == 2) co_await *waiting;
          // The third frame does not come, so the stream is still waiting when the client leaves.
          if (tick == 3) co_await async::sleep(std::chrono::hours(1));
          co_return sse_frame(std::format("{{\"tick\":{}}}", tick));
        }));
  });
  start();
  server_->set_router(std::move(router));

  RawClient client(port());
  client.send(get("/ticks"));
  const auto head = client.reply_head();
  ASSERT_TRUE(head);
  EXPECT_EQ(head->headers.get("content-type"), "text/event-stream");
  EXPECT_EQ(head->headers.get("cache-control"), "no-cache");
  EXPECT_EQ(client.chunk(), "data: {\"tick\":1}\n\n");
  EXPECT_EQ(streams_->load(), 1);
  open_gate.send(1);
  EXPECT_EQ(client.chunk(), "data: {\"tick\":2}\n\n");

  // The server has nothing to write at this point, so it has to notice the close itself; a failed
  // write would not come for an hour.
  client.close();
  EXPECT_TRUE(eventually([&] { return streams_->load() == 0; }));
  EXPECT_TRUE(still_serves());
}

// Raises the soft limit of open files to at least `wanted` while it lives.
class OpenFiles {
 public:
  explicit OpenFiles(rlim_t wanted) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    auto raised = saved_;
    // Never lowers the soft limit and never asks for more than the hard one. With a soft limit of
    // 1024 and 2200 wanted, a hard limit of 4096 gives 2200; a hard limit of 2048 gives 2048, and
    // raised() is then false.
    raised.rlim_cur = std::max(saved_.rlim_cur, std::min(wanted, saved_.rlim_max));
    raised_ = ::setrlimit(RLIMIT_NOFILE, &raised) == 0 && raised.rlim_cur >= wanted;
  }
  // A copy would restore the saved limit a second time, at a moment of its own.
  OpenFiles(const OpenFiles&) = delete;
  OpenFiles& operator=(const OpenFiles&) = delete;
  ~OpenFiles() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  bool raised() const { return raised_; }
  rlim_t hard() const { return saved_.rlim_max; }

 private:
  rlimit saved_{};
  bool raised_ = false;
};

TEST_F(Serving, AnswersAPlainRequestBesideAThousandOpenStreams) {
  // Both ends of each stream live in this process: two thousand descriptors, where an ordinary
  // user's soft limit is often 1024.
  const OpenFiles files(2200);
  ASSERT_TRUE(files.raised()) << "the hard limit of open files is " << files.hard();
  // A thousand listeners and the one plain request share an address, so the cap for a peer has to
  // be 1001.
  start({.max_connections_per_peer = 1001});
  std::vector<std::unique_ptr<RawClient>> listeners;
  for (int i = 0; i < 1000; ++i) {
    auto& client = *listeners.emplace_back(std::make_unique<RawClient>(port()));
    ASSERT_TRUE(client.connected());
    client.send(get("/events?sync=1"));
  }
  // Reading starts after the last request is sent, so the streams are open together and not one
  // after another.
  for (auto& client : listeners) ASSERT_EQ(client->reply_head()->status, 200);
  for (auto& client : listeners) ASSERT_EQ(client->chunk(), "data: open\n\n");
  EXPECT_EQ(streams_->load(), 1000);

  const auto began = std::chrono::steady_clock::now();
  EXPECT_TRUE(still_serves());
  const auto took = std::chrono::steady_clock::now() - began;
  // The time is printed and not asserted, since it depends on the machine.
  std::printf("a plain request beside 1000 open streams took %.2f ms\n",
              std::chrono::duration<double, std::milli>(took).count());

  listeners.clear();
  EXPECT_TRUE(eventually([&] { return streams_->load() == 0; }));
}

TEST_F(Serving, AnswersAResponseWithAnUnsafeHeaderWith500) {
  Router router;
  router.route("GET", "/split/{x}", [](Request request) -> Task<Response> {
    auto response = Response::text(200, "fine");
    // For the first request the parameter decodes to text with CR LF in it. Written out as it is,
    // it would end this header and start a set-cookie line, so the server answers 500 in place of
    // the whole response.
    response.headers().add("x-echo", std::string(*request.param("x")));
    co_return response;
  });
  start();
  server_->set_router(std::move(router));
  RawClient client(port());
  client.send(get("/split/a%0D%0Aset-cookie:%20taken"));
  const auto reply = client.reply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 500);
  EXPECT_FALSE(reply->headers.contains("set-cookie"));
  // The connection outlives the refused response and carries an ordinary value next.
  client.send(get("/split/plain"));
  EXPECT_EQ(client.reply()->headers.get("x-echo"), "plain");
}

TEST_F(Serving, ServesNewRequestsWithAnExchangedRouter) {
  start();
  RawClient client(port());
  client.send(get("/hello"));
  EXPECT_EQ(client.reply()->status, 200);
  Router other;
  other.route("GET", "/hello",
              [](Request) -> Task<Response> { co_return Response::text(200, "other"); });
  server_->set_router(std::move(other));
  // Sent on the connection opened under the old router: the router is looked up for each request,
  // not fixed when a client connects.
  client.send(get("/hello"));
  EXPECT_EQ(client.reply()->body, "other");
}

// A handler that waits until the test releases it, then answers "done"; `stage` is 1 while it
// waits and 2 once it has answered.
struct HeldHandler {
  HeldHandler() {
    auto [sender, receiver] = async::oneshot::channel<int>();
    release = std::move(sender);
    waiting = std::make_shared<async::oneshot::Receiver<int>>(std::move(receiver));
  }

  Handler handler() const {
    // Captures the shared pointers and not `this`, so a handler still running after its
    // HeldHandler is gone touches live objects. The gate opens once, so one HeldHandler serves one
    // request.
    return [waiting = waiting, stage = stage](Request) -> Task<Response> {
      *stage = 1;
      co_await *waiting;
      co_await async::sleep(1ms);  // still free to wait after its client has left
      *stage = 2;
      co_return Response::text(200, "done");
    };
  }

  // Tests for equality, so wait for 1 before releasing the handler; afterwards the stage may
  // already be 2.
  bool reached(int wanted) const {
    return eventually([&] { return stage->load() == wanted; });
  }

  std::optional<async::oneshot::Sender<int>> release;
  std::shared_ptr<async::oneshot::Receiver<int>> waiting;
  std::shared_ptr<std::atomic<int>> stage = std::make_shared<std::atomic<int>>(0);
};

TEST_F(Serving, StopsAfterTheHandlersAtWorkHaveAnswered) {
  HeldHandler slow_handler;
  Router router = routes();
  router.route("GET", "/slow", slow_handler.handler());
  start();
  server_->set_router(std::move(router));

  RawClient idle(port());
  RawClient listener(port());
  listener.send(get("/events"));
  ASSERT_EQ(listener.reply_head()->status, 200);
  RawClient slow(port());
  slow.send(get("/slow"));
  ASSERT_TRUE(slow_handler.reached(1));

  // stop() blocks until the handler has answered, so it runs on its own thread while this one
  // watches the connections and then opens the gate.
  auto stopped = std::async(std::launch::async, [&] { server_->stop(); });
  EXPECT_TRUE(idle.closed_within(3s));
  EXPECT_TRUE(listener.closed_within(3s));
  // The idle connection and the stream are already closed, yet stop() has not returned, because
  // the held handler is still at work.
  EXPECT_EQ(stopped.wait_for(100ms), std::future_status::timeout);
  slow_handler.release->send(1);
  const auto answer = slow.reply();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "done");
  EXPECT_EQ(answer->headers.get("connection"), "close");
  stopped.get();
  EXPECT_EQ(streams_->load(), 0);
  EXPECT_FALSE(RawClient(port()).connected());
}

TEST_F(Serving, AbandonsAHandlerThatOutlivesTheStopGrace) {
  HeldHandler stuck_handler;
  Router router;
  router.route("GET", "/stuck", stuck_handler.handler());
  start({.stop_grace = 500ms});
  server_->set_router(std::move(router));
  RawClient stuck(port());
  stuck.send(get("/stuck"));
  ASSERT_TRUE(stuck_handler.reached(1));

  auto stopped = std::async(std::launch::async, [&] { server_->stop(); });
  // The gate is still shut, so stop() can only have returned by giving up after its grace of 500
  // ms.
  EXPECT_EQ(stopped.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(stuck.closed_within(3s));
  // Read now, because port() goes through server_, which is empty after the reset.
  const auto listened = port();
  const auto again = std::chrono::steady_clock::now();
  server_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - again, 250ms) << "a second stop waits no more";
  // The runtime outlives the server and still owns the handler, which runs on to stage 2 with no
  // one left to answer.
  stuck_handler.release->send(1);
  EXPECT_TRUE(stuck_handler.reached(2)) << "the abandoned handler still ends";
  EXPECT_FALSE(RawClient(listened).connected());
}

TEST_F(Serving, LetsAHandlerWhoseClientLeftRunToItsEnd) {
  HeldHandler sending;
  Router router;
  router.route("POST", "/send", sending.handler());
  start();
  server_->set_router(std::move(router));
  {
    RawClient client(port());
    client.send(post("/send", "{}"));
    ASSERT_TRUE(sending.reached(1));
  }
  // Gives the server time to see that the client has gone before the handler goes on.
  std::this_thread::sleep_for(50ms);
  sending.release->send(1);
  EXPECT_TRUE(sending.reached(2));
}

TEST_F(Serving, HoldsTheBodiesInFlightToOneBudgetUntilTheyAreAnswered) {
  constexpr std::size_t kib = 1024;
  HeldHandler holding;
  Router router = routes();
  router.route("PUT", "/held", holding.handler());
  start({.body_budget = 1024 * kib, .body_wait = 300ms});
  server_->set_router(std::move(router));

  RawClient first(port());
  // Takes 768 KiB of the budget of 1024 and keeps it while the handler is held, which leaves 256.
  first.send(std::format("PUT /held HTTP/1.1\r\nHost: test\r\nContent-Length: {}\r\n\r\n{}",
                         768 * kib, std::string(768 * kib, 'x')));
  ASSERT_TRUE(holding.reached(1));

  RawClient declared(port());
  // 512 KiB do not fit in the 256 left. The declared length is enough for a refusal once the wait
  // of 300 ms is over, without a byte of the body.
  declared.send(
      std::format("POST /echo HTTP/1.1\r\nHost: test\r\nContent-Length: {}\r\n\r\n", 512 * kib));
  const auto refused = declared.reply();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_EQ(refused->headers.get("retry-after"), "1");
  EXPECT_TRUE(declared.closed_within(3s));

  // A body in chunks takes room as it grows, and is refused once none is left.
  RawClient chunked(port());
  std::string pieces = "POST /echo HTTP/1.1\r\nHost: test\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Six pieces of 64 KiB make 384, so the first four fit in the 256 left and the fifth does not.
  for (int i = 0; i < 6; ++i) {
    pieces += std::format("{:x}\r\n{}\r\n", 64 * kib, std::string(64 * kib, 'y'));
  }
  chunked.send(pieces + "0\r\n\r\n");
  const auto cut = chunked.reply();
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->status, 503);

  // The first body's room goes back once it is answered.
  holding.release->send(1);
  EXPECT_EQ(first.reply()->body, "done");
  RawClient after(port());
  // 900 KiB fit in the budget of 1024 only if the first body's 768 have been given back.
  after.send(post("/echo", std::string(900 * kib, 'z')));
  const auto taken = after.reply();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->body, std::to_string(900 * kib));
}

TEST_F(Serving, MakesRoomAtACapByClosingWhatWaitsForAHeadOldestFirst) {
  HeldHandler slow;
  Router router = routes();
  router.route("GET", "/slow", slow.handler());
  start({.max_connections = 5, .max_connections_per_peer = 3});
  server_->set_router(std::move(router));
  // Leaves the connection open and idle, which makes it one that may be closed for a newcomer.
  const auto served = [](RawClient& client) {
    client.send(get("/hello"));
    const auto reply = client.reply();
    return reply && reply->status == 200;
  };

  // From one peer: one at work, one idle, one that has sent nothing.
  RawClient working(port());
  working.send(get("/slow"));
  ASSERT_TRUE(slow.reached(1));
  RawClient idle(port());
  ASSERT_TRUE(served(idle));
  RawClient silent(port());
  // A fourth from the peer takes the place of the one that sent no head, then of the idle one.
  // Each newcomer is served first: the server makes room as it takes the newcomer in, so the
  // closing is looked for once it has, however long a busy machine keeps it from accepting.
  RawClient newer(port());
  EXPECT_TRUE(served(newer));
  EXPECT_TRUE(silent.closed_within(2s));
  RawClient newest(port());
  EXPECT_TRUE(served(newest));
  EXPECT_TRUE(idle.closed_within(2s));

  // The same across peers at the cap in all.
  RawClient other(port(), "127.0.0.2");
  EXPECT_TRUE(served(other));
  // The fifth connection in all: three from the first peer, `other`, and this one. The next must
  // displace one, and this one goes before the older idle ones because it has sent nothing.
  RawClient mute(port(), "127.0.0.3");
  RawClient late(port(), "127.0.0.4");
  EXPECT_TRUE(served(late));
  EXPECT_TRUE(mute.closed_within(2s));

  slow.release->send(1);
  // The busy connection was the oldest throughout but was not closed, since it was not waiting for
  // a head.
  EXPECT_EQ(working.reply()->body, "done");
}

// Callers without a token hold every slot but those kept for holders; a caller with one is still
// served, and a request without one on a kept slot is refused rather than held.
TEST_F(Serving, KeepsSlotsThatOnlyARequestWithAHolderCanUse) {
  auto held = std::make_shared<std::atomic<int>>(0);
  Router router = routes();
  router.route("GET", "/me",
               [](Request) -> Task<Response> { co_return Response::text(200, "me"); });
  router.gate([](Request head) -> Task<Verdict> {
    if (head.raw_query() == "token") co_return Verdict{.holders = {{"ada", 0, 0}}};
    co_return Verdict{.refusal = Response::text(401, "who are you")};
  });
  router.route("GET", "/slow", [held](Request) -> Task<Response> {
    ++*held;
    // Longer than the test, so the short stop grace below is what ends the server at teardown.
    co_await async::sleep(std::chrono::hours(1));
    co_return Response::text(200, "late");
  });
  // Sixteen slots, two of them kept.
  start({.max_connections = 16, .stop_grace = 100ms});
  server_->set_router(std::move(router));

  std::vector<std::unique_ptr<RawClient>> crowd;
  // Fourteen is sixteen less the two kept slots. Three addresses share them, with at most five
  // connections each.
  for (int i = 0; i < 14; ++i) {
    crowd.push_back(std::make_unique<RawClient>(port(), std::format("127.0.0.{}", 2 + i % 3)));
    crowd.back()->send(get("/slow"));
  }
  // Waits until the handlers are at work, because connections still waiting for a head could be
  // closed to make room and the refusals below would not be certain.
  ASSERT_TRUE(eventually([&] { return held->load() == 14; }));
  for (int i = 0; i < 3; ++i) {
    RawClient extra(port());
    extra.send(get("/slow"));
    const auto refused = extra.reply();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(refused->headers.get("retry-after"), "1");
    EXPECT_TRUE(extra.closed_within(2s));
  }
  // The extra requests were refused before their handler ran.
  EXPECT_EQ(held->load(), 14);

  RawClient signed_in(port());
  const auto began = std::chrono::steady_clock::now();
  signed_in.send(get("/me?token"));
  const auto served = signed_in.reply();
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);
  // Kept alive, it serves the holder again; a request without a token is the last it serves.
  signed_in.send(get("/me?token"));
  EXPECT_EQ(signed_in.reply()->status, 200);
  signed_in.send(get("/hello"));
  EXPECT_EQ(signed_in.reply()->status, 200);
  EXPECT_TRUE(signed_in.closed_within(2s));
}

TEST_F(Serving, BoundsWhatEachHolderHasAtWorkAndItsStreams) {
  HeldHandler slow;
  Router router = routes();
  router.route("GET", "/mine",
               [streams = streams_](Request) -> Task<Response> {
                 co_return Response::events(endless(streams));
               },
               {.streams = true});
  router.route("GET", "/slow", slow.handler());
  router.gate([](Request head) -> Task<Verdict> {
    // The first holder is named by the query and may have one request at work and two streams. The
    // second is shared by everyone, with three streams; its 0 sets no bound, since requests are
    // still served under it.
    co_return Verdict{.holders = {{std::string(head.raw_query()), 1, 2}, {"everyone", 0, 3}}};
  });
  start();
  server_->set_router(std::move(router));
  std::vector<std::unique_ptr<RawClient>> open;
  // Waits for the first frame, so that the stream is open and counted before the caller goes on.
  // The client is kept in `open`, since destroying it would end the stream.
  const auto listen = [&](std::string_view who) {
    open.push_back(std::make_unique<RawClient>(port()));
    open.back()->send(get(std::format("/mine?{}", who)));
    EXPECT_EQ(open.back()->reply_head()->status, 200);
    EXPECT_TRUE(open.back()->chunk());
  };
  const auto refused_stream = [&](std::string_view who) {
    RawClient client(port());
    client.send(get(std::format("/mine?{}", who)));
    const auto reply = client.reply();
    return reply && reply->status == 429;
  };
  listen("ada");
  listen("ada");
  listen("bo");
  EXPECT_EQ(streams_->load(), 3);
  // One over a holder's most is refused before its handler sets it up, and those open stay.
  EXPECT_TRUE(refused_stream("ada"));
  EXPECT_TRUE(refused_stream("cy"));  // three in all at most
  EXPECT_EQ(streams_->load(), 3);
  // Frees one stream for both of its holders: ada falls to one and everyone to two, so ada can
  // listen again.
  open[0].reset();
  EXPECT_TRUE(eventually([&] { return streams_->load() == 2; }));
  listen("ada");

  RawClient working(port());
  working.send(get("/slow?cy"));
  ASSERT_TRUE(slow.reached(1));
  RawClient second(port());
  // Refused for cy's one request at work, not for a stream. still_serves sends no query, so it
  // counts under another name and gets through.
  second.send(get("/slow?cy"));
  const auto refused = second.reply();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);
  EXPECT_EQ(refused->headers.get("retry-after"), "1");
  EXPECT_TRUE(still_serves());
  slow.release->send(1);
  EXPECT_EQ(working.reply()->body, "done");
}

TEST_F(Serving, CarriesWhatAGateFoundToTheLayersAndHandler) {
  Router router = routes();
  router.route("GET", "/who", [](Request request) -> Task<Response> {
    // Extensions are looked up by type; a null pointer means that no std::string was put in.
    const auto* who = request.extensions().get<std::string>();
    co_return Response::text(200, who == nullptr ? "nobody" : *who);
  });
  router.gate([](Request head) -> Task<Verdict> {
    Verdict verdict;
    verdict.found.insert(std::string(head.raw_query()));
    co_return verdict;
  });
  start();
  server_->set_router(std::move(router));
  // Two callers in turn show that the value belongs to the request it was found for and does not
  // stay in the router.
  for (const std::string who : {"ada", "bo"}) {
    RawClient client(port());
    client.send(get("/who?" + who));
    const auto reply = client.reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, who);
  }
}

TEST(ReasonPhrase, NamesEveryStandardStatusAndNoOther) {
  for (const auto& [status, phrase] : {
           std::pair{200, "OK"},
           std::pair{405, "Method Not Allowed"},
           std::pair{408, "Request Timeout"},
           std::pair{429, "Too Many Requests"},
           std::pair{501, "Not Implemented"},
           std::pair{511, "Network Authentication Required"},
           std::pair{599, ""},
           std::pair{1000, ""},
       }) {
    EXPECT_EQ(reason_phrase(status), phrase) << status;
  }
}

TEST(Server, RefusesAnAddressItCannotListenOn) {
  async::Runtime runtime({.name = "refusing", .threads = 1});
  // The message ends in port 0, the default when the options name none.
  EXPECT_THAT(must_fail(Server::start(runtime, Router(), {.address = "not an address"})).full(),
              HasSubstr("cannot listen on not an address:0"));
  // Must stay alive while the second server starts, since it is what holds the port.
  auto first = must(Server::start(runtime, Router()));
  const auto taken = must_fail(Server::start(runtime, Router(), {.port = first.port()}));
  EXPECT_THAT(taken.full(), HasSubstr("cannot listen on"));
}

}  // namespace
}  // namespace platform::http
