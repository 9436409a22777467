/*
 * Runs Boost.Asio operations inside tasks and checks that their completion values come back
 * through co_await, that aborting a task ends an operation still pending, and that an abort
 * meeting a completion leaves no frame behind. Each test builds its own runtime and passes one
 * coroutine to block_on, which brings the result back to the test thread. Tasks that borrow a
 * local by pointer are aborted and waited for before that local goes.
 */
#include "platform/src/async/asio_bridge.hpp"

#include <chrono>
#include <memory>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/src/async/time.hpp"

namespace platform::async {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;

TEST(AsioBridge, CarriesCompletionValuesIntoTheTask) {
  Runtime runtime({.name = "bridge", .threads = 2});
  auto exchange = []() -> Task<std::string> {
    auto strand = asio_bridge::make_strand();
    // Port 0 lets the system pick a free port, which local_endpoint() then tells the client.
    tcp::acceptor acceptor(strand, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    tcp::socket client(strand);
    // The listening socket's backlog completes the connection before anything accepts it, so one
    // task can await the connect first and the accept after it.
    auto connected =
        co_await client.async_connect(acceptor.local_endpoint(), asio_bridge::use_task);
    EXPECT_FALSE(connected);
    auto [accept_error, server] = co_await acceptor.async_accept(asio_bridge::use_task);
    EXPECT_FALSE(accept_error);
    // The temporary string lives to the end of the full expression, the co_await included, so the
    // buffer stays valid while the write is pending.
    auto [write_error, written] = co_await asio::async_write(
        client, asio::buffer(std::string("ping")), asio_bridge::use_task);
    EXPECT_EQ(written, 4u);
    std::string got(4, '\0');
    auto [read_error, read] =
        co_await asio::async_read(server, asio::buffer(got), asio_bridge::use_task);
    EXPECT_EQ(read, 4u);
    co_return got;
  };
  EXPECT_EQ(runtime.block_on(exchange()), "ping");
}

TEST(AsioBridge, AbortCancelsThePendingOperation) {
  Runtime runtime({.name = "bridge", .threads = 2});
  auto scenario = []() -> Task<bool> {
    auto strand = asio_bridge::make_strand();
    tcp::acceptor acceptor(strand, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    auto waiting = spawn([](tcp::acceptor* listening) -> Task<void> {
      co_await listening->async_accept(asio_bridge::use_task);
    }(&acceptor));
    co_await yield_now();
    co_await waiting.abort_and_wait();
    // A timer a day away on the real clock: only cancellation can end this wait in time.
    auto day = spawn([]() -> Task<void> {
      asio::steady_timer timer(asio_bridge::make_strand(), 24h);
      co_await timer.async_wait(asio_bridge::use_task);
    }());
    co_await yield_now();
    co_await day.abort_and_wait();
    // Cancelling the accept must end that operation alone and leave the acceptor open.
    co_return acceptor.is_open();
  };
  EXPECT_TRUE(runtime.block_on(scenario()));
}

// Whether the timer's completion or the abort comes first, the task ends completed or cancelled,
// and its frames, timer and all, are gone when the abort returns.
TEST(AsioBridge, AbortRacingCompletionIsSafe) {
  Runtime runtime({.name = "bridge", .threads = 3});
  auto rounds = []() -> Task<int> {
    auto live = std::make_shared<int>(0);
    int ended = 0;
    for (int round = 0; round < 200; ++round) {
      auto due = spawn([](std::shared_ptr<int> held) -> Task<void> {
        (void)held;
        // The timer is due at once, so its completion and the abort below come close together.
        asio::steady_timer timer(asio_bridge::make_strand(), std::chrono::steady_clock::now());
        co_await timer.async_wait(asio_bridge::use_task);
      }(live));
      // Even rounds give the timer a chance to complete first, odd rounds abort straight away.
      if (round % 2 == 0) co_await yield_now();
      co_await due.abort_and_wait();
      EXPECT_EQ(live.use_count(), 1) << "the task's frames outlived its end in round " << round;
      try {
        co_await due;
      } catch (const Cancelled&) {
      }
      ++ended;
    }
    co_return ended;
  };
  EXPECT_EQ(runtime.block_on(rounds()), 200);
}

}  // namespace
}  // namespace platform::async
