#include "src/engine/quitting.hpp"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/async/clock.hpp"
#include "platform/src/async/oneshot.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/async/time.hpp"
#include "src/engine/app.hpp"

namespace zarno::quitting {
namespace {

using namespace std::chrono_literals;

class Quitting : public testing::Test {
 protected:
  void note(std::string what) {
    std::lock_guard hold(mutex_);
    notes_.push_back(std::move(what));
  }
  std::vector<std::string> notes() {
    std::lock_guard hold(mutex_);
    return notes_;
  }

  // A deferred write as the main window makes one: counted while it waits for its undo time
  // and while it is written, and carried out when its fate says so.
  async::JoinHandle<void> defer_write(std::string name) {
    auto id = app_->next_undo_id();
    auto [fate, decided] = async::oneshot::channel<app::Fate>();
    app_->add_undo_window(id, std::move(fate));
    app_->undo_count().modify([](std::uint64_t& count) { ++count; });
    return runtime_.spawn([](Quitting* test, std::string name,
                             async::oneshot::Receiver<app::Fate> decided) -> async::Task<void> {
      auto fate = co_await decided.receive();
      co_await async::sleep(50ms);  // the write itself
      if (fate == app::Fate::now) test->note("wrote " + name);
      test->app_->undo_count().modify([](std::uint64_t& count) { --count; });
    }(this, std::move(name), std::move(decided)));
  }

  std::shared_ptr<app::App> app_ = std::make_shared<app::App>(app::App::Parts{});
  async::Runtime runtime_{{.name = "quit", .threads = 2}};
  std::mutex mutex_;
  std::vector<std::string> notes_;
};

TEST_F(Quitting, WindowsKeepTheirWorkBeforeDeferredWritesAreCarriedOutAndAllEndFirst) {
  auto first = steps().add([this]() -> async::Task<bool> {
    co_await async::sleep(20ms);
    note("draft kept");
    co_return true;
  });
  auto second = steps().add([this]() -> async::Task<bool> {
    note("second window");
    co_return true;
  });
  auto write = defer_write("trash");
  write.detach();

  EXPECT_TRUE(runtime_.block_on(settle(app_)));

  EXPECT_EQ(notes(), (std::vector<std::string>{"draft kept", "second window", "wrote trash"}));
  EXPECT_EQ(*app_->undo_count().subscribe().borrow(), 0u);
}

TEST_F(Quitting, AStepLeavesTheListWhenItsWindowLetsGo) {
  {
    auto gone = steps().add([this]() -> async::Task<bool> {
      note("closed window");
      co_return true;
    });
  }
  runtime_.block_on(settle(nullptr));
  EXPECT_TRUE(notes().empty());
}

TEST(QuittingLimits, AWindowThatNeverFinishesHoldsTheQuitOnlyForItsLimit) {
  auto clock = std::make_shared<async::ManualClock>();
  async::Runtime runtime({.name = "quit", .threads = 1, .clock = clock});
  auto stuck = steps().add([]() -> async::Task<bool> {
    co_await async::sleep(24h);
    co_return true;
  });

  auto settling = runtime.spawn(settle(nullptr));
  runtime.block_on([](std::shared_ptr<async::ManualClock> clock) -> async::Task<void> {
    co_await clock->until_sleepers(2);  // the step, and the limit on it
  }(clock));
  clock->advance(kStepLimit);
  EXPECT_TRUE(runtime.block_on(settling.join()));
}

// The window that could not keep its work holds a quit back, but not the end on a signal: the
// other windows then still keep theirs, and the deferred writes go out.
TEST_F(Quitting, AWindowThatCouldNotKeepItsWorkHoldsTheQuitBackButNotTheEndOnASignal) {
  auto failing = steps().add([this]() -> async::Task<bool> {
    note("draft not saved");
    co_return false;
  });
  auto later = steps().add([this]() -> async::Task<bool> {
    note("later window");
    co_return true;
  });
  auto write = defer_write("move");
  EXPECT_FALSE(runtime_.block_on(settle(app_)));
  EXPECT_EQ(notes(), std::vector<std::string>{"draft not saved"});
  // The deferred write still waits for its undo time.
  EXPECT_EQ(*app_->undo_count().subscribe().borrow(), 1u);

  EXPECT_FALSE(runtime_.block_on(settle(app_, false)));
  runtime_.block_on(write.join());
  EXPECT_EQ(notes(), (std::vector<std::string>{"draft not saved", "draft not saved", "later window",
                                               "wrote move"}));
  EXPECT_EQ(*app_->undo_count().subscribe().borrow(), 0u);
}

}  // namespace
}  // namespace zarno::quitting
