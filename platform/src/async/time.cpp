/*
 * Lets the running task sleep on its runtime's clock and hand blocking work to that runtime. Every
 * function here goes through require_task, so a call outside a task ends the process.
 */
#include "platform/src/async/time.hpp"

#include "platform/src/async/runtime_core.hpp"

namespace platform::async {

Task<void> sleep(Clock::Duration duration) {
  auto& clock = detail::require_task("sleep outside a task").runtime().clock();
  // Turns the duration into a deadline: 20 units from a clock at 100 means 120.
  co_await clock.sleep_until(clock.now() + duration);
}

Task<void> sleep_until(Clock::Instant deadline) {
  co_await detail::require_task("sleep_until outside a task")
      .runtime()
      .clock()
      .sleep_until(deadline);
}

}  // namespace platform::async

namespace platform::async::detail {

void submit_blocking(std::move_only_function<void()> work) {
  require_task("blocking outside a task").runtime().blocking().submit(std::move(work));
}

}  // namespace platform::async::detail
