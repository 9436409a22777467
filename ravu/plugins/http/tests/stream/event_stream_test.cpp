/*
 * Exercises the stream state directly, without a command runtime, against a loopback server and a
 * channel that records what it is given. A test sets its limits, calls `start` to authorize a
 * request and spawn the stream's task, then blocks in `wait_for` while runtime threads emit
 * messages. Most expectations are exact JSON texts, so they pin the message format along with the
 * reconnect and close rules. The last test checks the content type and delay functions on their
 * own.
 */
#include "ravu/plugins/http/src/event_stream.hpp"

#include <condition_variable>
#include <format>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ravu/http-client/tests/support/caller.hpp"
#include "ravu/http-client/tests/support/loopback_server.hpp"

namespace ravu::plugins::http {
namespace {

using namespace std::chrono_literals;
namespace async = platform::async;
using http_client::LoopbackServer;

// Keeps every message as JSON text; refuses messages once `refuse_after` were taken.
class RecordingChannel : public StreamChannel {
 public:
  // Counts accepted messages: with 1, the first is recorded and the second is refused. Set it
  // before `start`, because `emit` reads it on the stream's thread.
  std::size_t refuse_after = SIZE_MAX;

  bool emit(json::Value message) override {
    std::lock_guard lock(mutex_);
    if (messages_.size() >= refuse_after) return false;
    messages_.push_back(json::write(message));
    changed_.notify_all();
    return true;
  }
  void close() override {
    std::lock_guard lock(mutex_);
    // Counted rather than kept as a flag, so that tests can tell a first close from a repeated
    // one.
    ++closes_;
    changed_.notify_all();
  }

  // The messages once there are `count`, or once the channel is closed.
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // Also gives up after 10 s and returns what there is, so callers check the size before they
    // index. After a close it returns at once, whatever `count` is.
    changed_.wait_for(lock, 10s, [&] { return messages_.size() >= count || closes_ > 0; });
    return messages_;
  }
  int closes() {
    std::lock_guard lock(mutex_);
    return closes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> messages_;
  int closes_ = 0;
};

// The reply has no Content-Length; with "Connection: close" the body ends where the connection
// does, which the stream reports as "eof".
std::string event_stream_reply(std::string_view body, std::string_view type = "text/event-stream") {
  return std::format("HTTP/1.1 200 OK\r\nContent-Type: {}\r\nConnection: close\r\n\r\n{}", type,
                     body);
}

struct Streams : ::testing::Test {
  async::Runtime tasks{{.name = "test", .threads = 2}};
  // Read when `start` runs, so a test that wants another limit sets it before.
  std::uint64_t max_response_size = 1000;
  std::shared_ptr<RecordingChannel> channel = std::make_shared<RecordingChannel>();
  std::shared_ptr<EventStreamState> state = std::make_shared<EventStreamState>(channel);

  void start(std::string url, std::vector<http_client::http_policy::Header> headers = {}) {
    // The lambda captures nothing and takes its strings by value, so they live in the coroutine's
    // frame. Captures would live in the temporary lambda instead and could be gone when the
    // coroutine resumes.
    auto request = http_client::run_as_command(
        tasks, http_client::open_scopes(max_response_size),
        [](std::string url, std::vector<http_client::http_policy::Header> headers)
            -> async::Task<http_client::ClientResult<http_client::AuthorizedRequest>> {
          co_return http_client::authorize("http", url, "GET", std::move(headers));
        }(std::move(url), std::move(headers)));
    ASSERT_TRUE(request);
    // The task is given a shared pointer to the state, and the state is given the task, so that
    // `close` can reach a stream that is still running.
    state->set_task(tasks.spawn(EventStreamState::start(state, *std::move(request))));
  }
};

TEST_F(Streams, ADroppedStreamResumesWithTheLastEventId) {
  // The first reply sets a 1 ms retry and the id 42. The second sets neither, so its event still
  // carries 42, and the next delay is 1 * 2 = 2 ms because a successful open does not reset the
  // attempt count.
  LoopbackServer server({
      {event_stream_reply("retry: 1\nid: 42\ndata: hello\n\n")},
      {event_stream_reply("data: again\n\n")},
  });
  start(server.url("/events"), {{"last-event-id", "old"}, {"Authorization", "Bearer t"}});
  const auto messages = channel->wait_for(6);
  state->close();
  // At least six, since a further attempt may add messages before the close takes effect.
  ASSERT_GE(messages.size(), 6u);
  EXPECT_EQ(std::vector(messages.begin(), messages.begin() + 6),
            (std::vector<std::string>{
                R"({"type":"open"})",
                R"({"type":"event","event":"message","data":"hello","lastEventId":"42"})",
                R"({"type":"reconnecting","attempt":1,"delayMs":1,"reason":"eof"})",
                R"({"type":"open"})",
                R"({"type":"event","event":"message","data":"again","lastEventId":"42"})",
                R"({"type":"reconnecting","attempt":2,"delayMs":2,"reason":"eof"})",
            }));
  const auto requests = server.requests();
  ASSERT_GE(requests.size(), 2u);
  // The caller's own header serves the first request. On the reconnect it has to be replaced by
  // the id received since, not joined by a second header in another spelling.
  EXPECT_NE(requests[0].find("last-event-id: old"), std::string::npos);
  EXPECT_NE(requests[1].find("last-event-id: 42"), std::string::npos) << requests[1];
  EXPECT_EQ(requests[1].find("old"), std::string::npos);
  EXPECT_EQ(requests[1].find("Last-Event-ID"), std::string::npos);
}

TEST_F(Streams, StatusesAndContentTypesThatEndTheStream) {
  struct Case {
    std::string reply;
    std::vector<std::string> messages;
  };
  // Each of these ends the stream for good, without a reconnect. The redirect is not followed, a
  // type that merely begins like the right one is refused, and a missing Content-Type is reported
  // as null.
  const Case cases[] = {
      {http_client::http_reply("204 No Content", {}, ""),
       {R"({"type":"closed","reason":{"code":"http-status","status":204}})"}},
      {http_client::http_reply("302 Found", {"Location: /x"}, ""),
       {R"({"type":"closed","reason":{"code":"http-status","status":302}})"}},
      {http_client::http_reply("500 Internal Server Error", {}, ""),
       {R"({"type":"closed","reason":{"code":"http-status","status":500}})"}},
      {event_stream_reply("", "text/event-streamed"),
       {R"({"type":"closed","reason":{"code":"invalid-content-type",)"
        R"("contentType":"text/event-streamed"}})"}},
      {http_client::http_reply("200 OK", {}, ""),
       {R"({"type":"closed","reason":{"code":"invalid-content-type","contentType":null}})"}},
  };
  for (const auto& c : cases) {
    // Fresh channel and state for each case, so that recorded messages and closes start from zero.
    auto channel = std::make_shared<RecordingChannel>();
    this->channel = channel;
    state = std::make_shared<EventStreamState>(channel);
    LoopbackServer server({{c.reply}});
    start(server.url());
    // One message is expected but two are awaited, so the wait ends with the close and not with
    // the message. Waiting for one could return before the close was counted and make the next
    // check race.
    EXPECT_EQ(channel->wait_for(2), c.messages) << c.reply;
    EXPECT_EQ(channel->closes(), 1);
    EXPECT_EQ(server.requests().size(), 1u);
    state->close();
    EXPECT_EQ(channel->closes(), 2);  // the resource close closes the channel again, harmlessly
    EXPECT_EQ(channel->wait_for(2), c.messages);
  }
}

TEST_F(Streams, ClosingWhileWaitingEndsAtOnceAndOnlyOnce) {
  // The comment line yields no event, so the two messages before the close are "open" and
  // "reconnecting". The retry value counts even though no blank line follows it.
  LoopbackServer server({{event_stream_reply("retry: 10000\n: keep\n")}});
  start(server.url());
  const auto before = channel->wait_for(2);
  ASSERT_EQ(before.back(), R"({"type":"reconnecting","attempt":1,"delayMs":10000,"reason":"eof"})");
  // Falls into the 10 s delay. The second call must not add another "closed" message, which the
  // size check below would show.
  state->close();
  state->close();
  const auto after = channel->wait_for(3);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after.back(), R"({"type":"closed","reason":{"code":"resource-closed"}})");
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(Streams, ABodyPastTheLimitReconnectsWithAFreshCount) {
  // Together the two short bodies make 74 bytes, over the limit of 60, so the third connection is
  // reached only if the count starts again with each response.
  max_response_size = 60;
  // Two bodies of 37 bytes pass one after the other; one of 78 does not.
  const std::string fits = "retry: 0\ndata: " + std::string(20, 'x') + "\n\n";
  const std::string too_long = "data: " + std::string(70, 'y') + "\n\n";
  LoopbackServer server(
      {{event_stream_reply(fits)}, {event_stream_reply(fits)}, {event_stream_reply(too_long)}});
  start(server.url());
  const auto messages = channel->wait_for(8);
  state->close();
  ASSERT_GE(messages.size(), 8u);
  // Positions: 0 open, 1 event, 2 reconnecting, 3 open, 4 event, 5 reconnecting, 6 open, 7
  // reconnecting. The long body fails before its event is complete, so nothing stands between 6
  // and 7.
  auto reason = [&](std::size_t at) { return json::parse(messages[at])->at("reason"); };
  EXPECT_EQ(reason(2), "eof");
  EXPECT_EQ(reason(5), "eof");
  EXPECT_EQ(messages[6], R"({"type":"open"})");
  EXPECT_EQ(reason(7), "response_limit");
}

TEST_F(Streams, ARefusedMessageStopsTheStream) {
  channel->refuse_after = 1;
  LoopbackServer server({{event_stream_reply("data: x\n\n"), 2000ms}});
  start(server.url());
  // "open" is taken and the event refused. The stream then closes the channel, which wakes this
  // wait long before five messages; no "closed" message can be recorded, as the channel would
  // refuse that too.
  EXPECT_EQ(channel->wait_for(5), (std::vector<std::string>{R"({"type":"open"})"}));
  EXPECT_EQ(channel->closes(), 1);
}

TEST_F(Streams, RefusedHostsKeepReconnecting) {
  // Authorization passes, as `start` asserts; the private address fails later, when the connection
  // is attempted. That counts as a passing fault, retried after the default 500 ms.
  start("http://10.0.0.1/");
  const auto messages = channel->wait_for(1);
  state->close();
  EXPECT_EQ(messages.at(0),
            R"({"type":"reconnecting","attempt":1,"delayMs":500,"reason":"transport"})");
}

TEST_F(Streams, AHostThatDoesNotResolveIsANetworkFailure) {
  // The top-level name "invalid" is reserved and never resolves, so the result does not depend on
  // the network the test runs in.
  start("http://nothing.invalid/");
  const auto messages = channel->wait_for(1);
  state->close();
  EXPECT_EQ(messages.at(0),
            R"({"type":"reconnecting","attempt":1,"delayMs":500,"reason":"network"})");
}

TEST_F(Streams, OpeningNeedsAUrlAndAChannelOfTheCallingWindow) {
  constexpr std::string_view shape =
      "Invalid arguments: expected { url: string; headers?: Record<string, string>; onMessage: "
      "Channel<unknown> }";
  // The first lacks the URL and the second the channel. The third has both, but its channel
  // reference cannot be resolved for this caller, and it gets the same text.
  for (auto arguments : {R"({"onMessage":"__CHANNEL__:1"})", R"({"url":"http://127.0.0.1/"})",
                         R"({"url":"http://127.0.0.1/","onMessage":"__CHANNEL__:1"})"}) {
    const auto result = http_client::run_as_command(
        tasks, http_client::open_scopes(10), open_event_stream(json::parse(arguments).value()));
    EXPECT_EQ(result.error(), shape) << arguments;
  }
}

TEST(EventStreamRules, ContentTypesAndDelays) {
  EXPECT_TRUE(is_event_stream_content_type("text/event-stream"));
  // Case, surrounding blanks and parameters after the semicolon do not matter; the name itself
  // must match in full.
  EXPECT_TRUE(is_event_stream_content_type(" TEXT/Event-Stream\t; charset=utf-8"));
  EXPECT_FALSE(is_event_stream_content_type("text/event-streams"));
  EXPECT_FALSE(is_event_stream_content_type("text/plain"));

  // The delay doubles with each attempt, but at most five times: 500 * 32 = 16000 at attempt 6,
  // and the same at attempt 7.
  const std::uint64_t default_delays[] = {500, 1000, 2000, 4000, 8000, 16000, 16000};
  for (std::uint32_t attempt = 1; attempt <= 7; ++attempt) {
    EXPECT_EQ(reconnect_delay_ms(500, attempt), default_delays[attempt - 1]);
  }
  EXPECT_EQ(reconnect_delay_ms(10000, 1), 10000u);
  EXPECT_EQ(reconnect_delay_ms(10000, 2), 20000u);
  // 10000 * 4 would be 40000; the result is capped at 30000.
  EXPECT_EQ(reconnect_delay_ms(10000, 3), 30000u);
  EXPECT_EQ(reconnect_delay_ms(0, 9), 0u);
  // Multiplying this base would overflow, so the result has to saturate at the cap and not wrap to
  // a small delay.
  EXPECT_EQ(reconnect_delay_ms(UINT64_MAX, 4), 30000u);
}

}  // namespace
}  // namespace ravu::plugins::http
