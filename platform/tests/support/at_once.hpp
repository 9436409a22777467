#pragma once

#include <barrier>
#include <thread>
#include <vector>

namespace platform {

// Runs `work(index)` for each index below `count`, each on its own thread, all released together
// so that they overlap as much as they can; returns when every one has finished.
template <typename Work>
void at_once(int count, Work work) {
  std::barrier start(count);
  std::vector<std::jthread> threads;
  threads.reserve(count);
  for (int index = 0; index < count; ++index) {
    threads.emplace_back([&, index] {
      start.arrive_and_wait();
      work(index);
    });
  }
}

}  // namespace platform
