#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/src/async/blocking.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/async/turns.hpp"

namespace zarno::server::provider {

// The road of blocking work that waits on one account's mail server: a runtime of its own, so
// that it never queues behind other work on the caller's blocking pool however long a silent
// server holds it, and a few turns for each account, so that one account's slow server holds a
// few of the road's threads and never all. The threads are made as the work needs them, up to
// every account's turns. Keep one for the life of the process.
class ServerRoad {
 public:
  // `accounts` is how many accounts may have work at their servers at once before a further one
  // waits for a thread: far more than one person's accounts, so that accounts whose servers all
  // stall at once still leave threads to another.
  ServerRoad(std::string name, std::size_t per_account, std::size_t accounts)
      : runtime_(
            {.name = std::move(name), .threads = 1, .blocking_threads = per_account * accounts}),
        turns_(per_account) {}

  // Runs `work` on the road's blocking threads in one of the account's turns. The turn goes
  // with the work, so that a caller who stops waiting frees it only when the thread is free.
  template <class F>
  async::Task<std::invoke_result_t<F&>> run(std::string account, F work) {
    auto turn = co_await turns_.take(std::move(account));
    co_return co_await runtime_.spawn(async::blocking(
        [work = std::move(work), turn = std::move(turn)]() mutable { return work(); }));
  }

 private:
  async::Runtime runtime_;
  async::KeyedTurns turns_;
};

}  // namespace zarno::server::provider
