/*
 * Checks that a task-local value stays with its task when the task changes threads, that a child
 * starts with its parent's value but changes only its own, and that with() restores the outer
 * value.
 */
#include "platform/src/async/context.hpp"

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"

namespace platform::async {
namespace {

// The object can be const although set() is called on it, because the value belongs to the running
// task.
const TaskLocal<std::string> window;

TEST(TaskLocal, FollowsTheTaskAcrossThreadsAndIntoItsChildren) {
  Runtime runtime({.name = "context", .threads = 4});
  auto handler = []() -> Task<std::string> {
    std::string seen;
    const auto first_thread = std::this_thread::get_id();
    bool moved = false;
    // Stops at the first change of thread. A run that never moves passes too, since moving depends
    // on the scheduler.
    for (int i = 0; i < 200 && !moved; ++i) {
      co_await yield_now();
      moved = std::this_thread::get_id() != first_thread;
      if (*window.get() != "main") co_return "lost on the way";
    }
    auto child = spawn([]() -> Task<std::string> {
      std::string inherited = *window.get();
      window.set("child's own");
      co_return inherited;
    }());
    seen = co_await child;
    // The child's set() must not show here: the parent still reads "main".
    co_return seen + " " + *window.get();
  };
  EXPECT_EQ(runtime.block_on(window.with("main", handler())), "main main");
}

TEST(TaskLocal, WithPutsBackTheOuterValue) {
  Runtime runtime({.name = "context", .threads = 0});
  auto inner = []() -> Task<std::string> { co_return *window.get(); };
  auto outer = [](Task<std::string> nested) -> Task<std::string> {
    window.set("outer");
    std::string got = co_await window.with("inner", std::move(nested));
    co_return got + " " + *window.get();
  };
  EXPECT_EQ(runtime.block_on(outer(inner())), "inner outer");
  auto none = []() -> Task<bool> { co_return window.get() == nullptr; };
  EXPECT_TRUE(runtime.block_on(none())) << "a task spawned from outside starts empty";
}

}  // namespace
}  // namespace platform::async
