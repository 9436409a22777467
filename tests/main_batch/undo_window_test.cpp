/*
 * Checks the wait between asking for a change and carrying it out, during which it can still be
 * undone. A window is made, spawned on a runtime with a hand-driven clock, and ended by time, by
 * an undo, or by putting the app down. Its callbacks write to `notes_`, so the tests can compare
 * both the outcome and the order, and the app's undo count has to be back at 0 afterwards.
 */
#include "src/main_view/batch/undo_window.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/async/clock.hpp"
#include "platform/src/async/runtime.hpp"
#include "src/main_view/shell/notice.hpp"

namespace zarno::main_view {
namespace {

using namespace std::chrono_literals;

class UndoWindow : public testing::Test {
 protected:
  // A window whose job notes how it ended; `on_run` notes "released".
  async::Task<void> window(std::string name) {
    // The id is drawn when this method is called, not when the task first runs. That lets a test
    // work out a window's id beforehand.
    return open_undo_window(
        app_, app_->next_undo_id(),
        [this, name](bool run) -> async::Task<void> {
          notes_.push_back(name + (run ? " ran" : " undone"));
          co_return;
        },
        [this, name] { notes_.push_back(name + " released"); });
  }
  // Waits on the test's thread for a spawned window to end.
  void finish(async::JoinHandle<void> handle) {
    // The handle goes in as a parameter, which the coroutine frame keeps, so the temporary lambda
    // itself has nothing that must outlive the call.
    runtime_.block_on([](async::JoinHandle<void> window) -> async::Task<void> {
      co_await std::move(window);
    }(std::move(handle)));
  }
  std::uint64_t open_count() { return *app_->undo_count().borrow(); }

  std::shared_ptr<app::App> app_ = std::make_shared<app::App>(app::App::Parts{});
  std::shared_ptr<async::ManualClock> clock_ = std::make_shared<async::ManualClock>();
  // `clock_` is declared above because this initializer copies it. With 0 threads, the tests drive
  // the spawned windows through `block_on`.
  async::Runtime runtime_{{.name = "undo", .threads = 0, .clock = clock_}};
  std::vector<std::string> notes_;
};

TEST_F(UndoWindow, CarriesTheChangeOutWhenTheWaitRunsOut) {
  auto task = window("trash");
  // The window counts as open from the moment it is made, before it is spawned.
  EXPECT_EQ(open_count(), 1u);
  auto handle = runtime_.spawn(std::move(task));
  runtime_.block_on([](async::ManualClock& clock) -> async::Task<void> {
    // Moving the clock before the window sleeps on it would not count towards its wait, so the
    // test first waits for one sleeper.
    co_await clock.until_sleepers(1);
    clock.advance(7s);
    // Yielding gives the window a chance to act, so that the empty notes at 7 seconds mean
    // something. The next second makes 8, which ends the wait.
    co_await async::yield_now();
  }(*clock_));
  EXPECT_TRUE(notes_.empty());
  clock_->advance(1s);
  finish(std::move(handle));
  EXPECT_EQ(notes_, (std::vector<std::string>{"trash released", "trash ran"}));
  EXPECT_EQ(open_count(), 0u);
}

TEST_F(UndoWindow, AnUndoSkipsTheChange) {
  // Asking for an id uses it up, so the window made next gets the one after it.
  const auto id = app_->next_undo_id() + 1;
  auto handle = runtime_.spawn(window("move"));
  runtime_.block_on([](async::ManualClock& clock) -> async::Task<void> {
    co_await clock.until_sleepers(1);
  }(*clock_));
  auto fate = app_->take_undo_window(id);
  ASSERT_TRUE(fate);
  EXPECT_TRUE(fate->send(app::Fate::undo));
  // A window can be taken only once, so a second undo finds nothing to send to.
  EXPECT_FALSE(app_->take_undo_window(id));
  finish(std::move(handle));
  // An undone window never calls `on_run`, hence no "released" note.
  EXPECT_EQ(notes_, std::vector<std::string>{"move undone"});
  EXPECT_EQ(open_count(), 0u);
}

TEST_F(UndoWindow, PuttingDownCarriesEveryWindowOutAtOnceInOrder) {
  auto first = runtime_.spawn(window("first"));
  auto second = runtime_.spawn(window("second"));
  runtime_.block_on([](async::ManualClock& clock) -> async::Task<void> {
    co_await clock.until_sleepers(2);
  }(*clock_));
  EXPECT_EQ(open_count(), 2u);
  // The clock has not moved, so only this call can end the waits. The first job finishes before
  // the second window is released.
  app_->put_down();
  finish(std::move(first));
  finish(std::move(second));
  EXPECT_EQ(notes_, (std::vector<std::string>{"first released", "first ran", "second released",
                                              "second ran"}));
  EXPECT_EQ(open_count(), 0u);
}

// The keys on a window's notice keep its change waiting past the undo time, until they leave
// it; putting the windows down (quitting) still carries it out at once with the keys on it.
TEST_F(UndoWindow, KeysOnItsNoticeKeepTheChangeWaitingUntilTheyLeaveOrItIsPutDown) {
  for (const bool quitting : {false, true}) {
    SCOPED_TRACE(quitting ? "put down" : "keys leave");
    notes_.clear();
    const auto id = app_->next_undo_id() + 1;
    auto handle = runtime_.spawn(window("trash"));
    notices().attach_undo(id, NoticeGlyph::trash, "Moved to Trash");
    notices().hold(true);
    runtime_.block_on([](async::ManualClock& clock) -> async::Task<void> {
      co_await clock.until_sleepers(1);
      // 30 seconds is far past the 8 that end an ordinary wait, and the ten yields leave room for
      // a change that would wrongly go ahead.
      clock.advance(30s);
      for (int i = 0; i < 10; ++i) co_await async::yield_now();
    }(*clock_));
    EXPECT_TRUE(notes_.empty());
    if (quitting) {
      app_->put_down();
    } else {
      notices().hold(false);
    }
    finish(std::move(handle));
    // The notices outlive one pass of the loop, so the hold and the id are given back before the
    // next pass.
    notices().hold(false);
    notices().release(id);
    EXPECT_EQ(notes_, (std::vector<std::string>{"trash released", "trash ran"}));
    EXPECT_EQ(open_count(), 0u);
  }
}

TEST_F(UndoWindow, AWindowThatNeverRanHoldsNobodyUp) {
  {
    // Destroying a task that was never spawned must still lower the count, without calling either
    // callback.
    auto dropped = window("lost");
  }
  EXPECT_EQ(open_count(), 0u);
  EXPECT_TRUE(notes_.empty());
}

}  // namespace
}  // namespace zarno::main_view
