#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

#include "platform/src/async/cancel.hpp"
#include "platform/src/async/notify.hpp"
#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"

namespace ravu::runtime {

// Counts live tasks so that shutdown can wait for the last of them. Copies share one count; any
// thread may use it.
class TaskTracker {
 public:
  // Held by one tracked task for its whole life.
  class Token {
   public:
    Token(Token&&) noexcept = default;
    Token& operator=(Token&&) noexcept = default;
    ~Token();

   private:
    friend TaskTracker;
    struct Shared;
    explicit Token(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;
  };

  TaskTracker();

  Token track() const;
  // From now on `wait` ends once nothing is tracked.
  void close() const;
  std::size_t live() const;
  // Completes once the tracker is closed and empty. Cancellable.
  async::Task<void> wait() const;

 private:
  std::shared_ptr<Token::Shared> shared_;
};

// Completes once the token is cancelled; never for a default token. Cancellable.
async::Task<void> until_cancelled(async::CancelToken token);

}  // namespace ravu::runtime
