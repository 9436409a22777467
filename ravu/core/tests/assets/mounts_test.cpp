/*
 * Holds a mount handler open on one thread while another shuts the registry down, and checks that
 * shutdown turns new requests away while it waits for the running one. A latch reports that the
 * handler was entered, and a promise lets it finish.
 */
#include "ravu/core/assets/mounts.hpp"

#include <chrono>
#include <future>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"

namespace ravu::asset_mount {
namespace {

using namespace std::chrono_literals;

TEST(Mounts, ShutdownWaitsForARunningHandlerAndThenRefusesEverything) {
  Registry registry;
  std::latch entered(1);
  std::promise<void> release;
  auto released = release.get_future().share();
  auto id = must(registry.mount([&](std::string_view path) {
    entered.count_down();
    released.wait();
    return Response{.status = 200, .body = std::string(path)};
  }));

  auto running = std::async(std::launch::async, [&] { return registry.resolve(id, "a"); });
  // Without this wait shutdown could begin first, and the request would be refused instead of
  // being in flight.
  entered.wait();
  auto shutting = std::async(std::launch::async, [&] { registry.shutdown(); });
  // The wait also gives the other thread time to begin the shutdown. Were "b" still accepted
  // below, its handler would block on `released` in this thread, which is the one that has to
  // release it.
  EXPECT_EQ(shutting.wait_for(50ms), std::future_status::timeout)
      << "shutdown returned while a handler was still running";
  EXPECT_FALSE(registry.resolve(id, "b")) << "no request is accepted once shutdown has begun";
  release.set_value();
  shutting.get();
  auto answer = running.get();
  ASSERT_TRUE(answer) << "the request in flight completes";
  EXPECT_EQ(answer->response.body, "a");
  EXPECT_EQ(answer->path, "a");
  EXPECT_FALSE(registry.resolve(id, "a"));
  EXPECT_FALSE(registry.mount([](std::string_view) { return Response{}; }));
}

}  // namespace
}  // namespace ravu::asset_mount
