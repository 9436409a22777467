/*
 * Checks how server-sent events are framed, kept alive and collected into a body. The streams are
 * lambdas that give one frame per pull, and a runtime drives them. The keep-alive test steps a
 * manual clock, so its five seconds need not pass in real time.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/src/async/clock.hpp"
#include "platform/src/async/oneshot.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/http/sse.hpp"

namespace platform::http {
namespace {

using namespace std::chrono_literals;

TEST(EventStream, WritesFramesLineByLine) {
  EXPECT_EQ(sse_frame(R"({"kind":"invalidate"})"), "data: {\"kind\":\"invalidate\"}\n\n");
  EXPECT_EQ(sse_frame(R"({"ids":["a1"]})", "arrival"),
            "event: arrival\ndata: {\"ids\":[\"a1\"]}\n\n");
  EXPECT_EQ(sse_frame("one\ntwo"), "data: one\ndata: two\n\n");
  EXPECT_EQ(sse_frame(""), "data: \n\n");
}

TEST(EventStream, KeepsAQuietStreamAliveWithoutLosingItsFrames) {
  auto clock = std::make_shared<async::ManualClock>();
  async::Runtime runtime({.name = "keep-alive", .threads = 1, .clock = clock});
  auto [send, receive] = async::oneshot::channel<std::string>();
  auto pending = std::make_shared<async::oneshot::Receiver<std::string>>(std::move(receive));
  auto stream = std::make_shared<Stream>(
      with_keep_alive(Stream([pending, first = true]() mutable -> Task<std::optional<std::string>> {
                        // The first pull answers at once; the second waits on the channel until
                        // the test sends.
                        if (std::exchange(first, false)) co_return sse_frame("first");
                        co_return co_await *pending;
                      }),
                      5s));

  EXPECT_EQ(runtime.block_on(stream->next()), "data: first\n\n");
  for (int quiet = 0; quiet < 2; ++quiet) {
    auto next = runtime.spawn(stream->next());
    // The keep-alive timer must be set before the clock moves; otherwise its five seconds would
    // count from the later time.
    runtime.block_on(clock->until_sleepers(1));
    clock->advance(4s);
    EXPECT_FALSE(next.finished());
    // 4 s + 1 s reaches the 5 s limit, and the stream gives a bare comment, which carries no
    // event.
    clock->advance(1s);
    EXPECT_EQ(runtime.block_on(next.join()), ":\n\n");
  }
  auto next = runtime.spawn(stream->next());
  runtime.block_on(clock->until_sleepers(1));
  // Two keep-alives have gone out while the read was waiting, and its frame must still arrive.
  send.send(sse_frame("late"));
  EXPECT_EQ(runtime.block_on(next.join()), "data: late\n\n");
}

TEST(EventStream, IsReadWholeForLayersThatNeedTheBody) {
  async::Runtime runtime({.name = "buffered", .threads = 0});
  auto response = Response::events(Stream([left = 2]() mutable -> Task<std::optional<std::string>> {
    if (left == 0) co_return std::nullopt;
    // Gives 2, then 1; the next pull finds zero and ends the stream.
    co_return sse_frame(std::to_string(left--));
  }));
  response.set_status(503);
  const auto whole = runtime.block_on(buffered(std::move(response)));
  EXPECT_FALSE(whole.streamed());
  EXPECT_EQ(whole.status(), 503);
  EXPECT_EQ(whole.headers().get("content-type"), "text/event-stream");
  EXPECT_EQ(whole.body(), "data: 2\n\ndata: 1\n\n");
}

}  // namespace
}  // namespace platform::http
