#pragma once

#include <deque>
#include <mutex>
#include <string>

#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {

// The batches a native UI runtime sends for a window, queued from any thread and handed to the
// driver on the GTK thread.
class Batches {
 public:
  // Queues a batch as the runtime sent it; any thread may call.
  void add(std::string text);
  // Applies every queued batch to the driver, in the order they arrived; says how many. GTK
  // thread only.
  int apply_to(WindowDriver& driver);

 private:
  std::mutex mutex_;
  std::deque<std::string> waiting_;
};

}  // namespace ravu::native::testing
