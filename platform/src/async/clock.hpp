#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/src/async/task.hpp"
#include "platform/src/async/waiter.hpp"

namespace platform::async {

// Where a runtime takes its time from. Every member may be called from any thread; `sleep_until`
// only from a task.
class Clock {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;
  using SystemTime = std::chrono::system_clock::time_point;

  virtual ~Clock() = default;

  // Monotonic time, for deadlines and intervals.
  virtual Instant now() const = 0;
  // Wall-clock time, for what is shown or stored.
  virtual SystemTime system_now() const = 0;
  // Completes at `deadline` or soon after, at once if it has passed. Cancellable.
  virtual Task<void> sleep_until(Instant deadline) = 0;
};

// The system's clocks, shared by every runtime that is not given another.
std::shared_ptr<Clock> system_clock();

// A clock that stands still until a test moves it. Sleepers wake when `advance` passes their
// deadlines, earliest first and, for equal deadlines, in the order they went to sleep.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(SystemTime system_start = SystemTime(std::chrono::hours(24 * 365 * 56)));

  Instant now() const override;
  SystemTime system_now() const override;
  Task<void> sleep_until(Instant deadline) override;

  // Moves time forward and wakes the sleepers that are due.
  void advance(Duration by);

  // How many tasks sleep on this clock now.
  std::size_t sleepers() const;
  // Completes once at least `count` tasks sleep on this clock, so that a test can move time
  // knowing that the code under test is waiting for it.
  Task<void> until_sleepers(std::size_t count);

 private:
  mutable std::mutex mutex_;
  Duration elapsed_{};
  SystemTime system_start_;
  std::uint64_t next_order_ = 0;
  std::map<std::pair<Instant, std::uint64_t>, detail::WaitList*> sleepers_;
  detail::WaitList sleepers_changed_;
};

}  // namespace platform::async
