/*
 * Queues runtime batches under a mutex and replays their operations through a window driver.
 */
#include "ravu/native/linux/tests/support/batches.hpp"

#include <utility>

#include "platform/tests/support/results.hpp"

namespace ravu::native::testing {

void Batches::add(std::string text) {
  std::lock_guard hold(mutex_);
  waiting_.push_back(std::move(text));
}

int Batches::apply_to(WindowDriver& driver) {
  std::deque<std::string> batches;
  {
    std::lock_guard hold(mutex_);
    // Taking the whole queue keeps the lock short: batches added during the replay wait for the
    // next call.
    batches.swap(waiting_);
  }
  for (const auto& text : batches) {
    auto batch = platform::must(json::parse(text));
    // Only the operations are passed on; the driver writes its own envelope.
    driver.apply(json::write(batch.as_object().at("ops")));
  }
  return static_cast<int>(batches.size());
}

}  // namespace ravu::native::testing
