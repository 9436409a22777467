#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/src/error.hpp"

namespace platform::sqlite {

// The writers of one database file in this process, given the write turn one at a time in the
// order they asked for it. SQLite has a writer that meets the write lock try again until it is
// free, so a writer that came late may take it before one that has waited long, and with many
// writers the unlucky ones wait far longer than the writes before them take. Writers that wait
// their turn here before taking the lock meet it only when another process holds it. Readers
// never wait here. Every function may be called from any thread.
class WriteQueue : public std::enable_shared_from_this<WriteQueue> {
 public:
  // A writer's turn, held until it goes or is moved from; letting it go hands the turn to the
  // writer that has waited longest. An empty turn (made by default) holds nothing.
  class Turn {
   public:
    Turn() = default;
    Turn(Turn&& other) noexcept = default;
    Turn& operator=(Turn&& other) noexcept;
    ~Turn();

    explicit operator bool() const { return queue_ != nullptr; }

   private:
    friend class WriteQueue;
    explicit Turn(std::shared_ptr<WriteQueue> queue) : queue_(std::move(queue)) {}

    std::shared_ptr<WriteQueue> queue_;
  };

  // The queue of the database file named `path` in this process, the same for every caller that
  // names the file alike (callers give each file one canonical name) for as long as one of them
  // holds it. A child made by fork has queues of its own.
  static std::shared_ptr<WriteQueue> of_file(std::string_view path);

  // Waits for this writer's turn, after every writer that asked before it. One that has not had it
  // once `timeout` has passed leaves the queue and fails with `Code::busy`.
  Result<Turn> wait(std::chrono::milliseconds timeout);

  // How many writers wait for their turn, not counting the one that has it.
  std::size_t waiting() const;

  WriteQueue() = default;
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;

 private:
  struct Waiter {
    std::condition_variable woken;
    bool given = false;
  };

  // Gives the turn to the writer that has waited longest, or frees it.
  void hand_on();

  mutable std::mutex mutex_;
  bool taken_ = false;
  std::list<Waiter*> waiters_;
};

}  // namespace platform::sqlite
