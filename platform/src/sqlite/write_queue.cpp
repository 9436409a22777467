/*
 * Passes a single write turn from writer to writer. A caller takes the shared queue from of_file,
 * blocks in wait and keeps the Turn it gets. Letting that Turn go runs hand_on, which gives the
 * turn to the front of waiters_ or, when nobody waits, clears taken_. One mutex guards both
 * fields.
 */
#include "platform/src/sqlite/write_queue.hpp"

#include <map>
#include <string>
#include <utility>

#include <unistd.h>

#include "platform/src/sqlite/code.hpp"

namespace platform::sqlite {

WriteQueue::Turn& WriteQueue::Turn::operator=(Turn&& other) noexcept {
  if (this != &other) {
    if (queue_) queue_->hand_on();
    queue_ = std::move(other.queue_);
  }
  return *this;
}

WriteQueue::Turn::~Turn() {
  if (queue_) queue_->hand_on();
}

std::shared_ptr<WriteQueue> WriteQueue::of_file(std::string_view path) {
  // Keyed by the process too: a child made by fork must not wait for turns that its parent's
  // threads held when it was made.
  static std::mutex mutex;
  static std::map<std::pair<pid_t, std::string>, std::weak_ptr<WriteQueue>, std::less<>> queues;
  std::scoped_lock lock(mutex);
  auto& entry = queues[{::getpid(), std::string(path)}];
  if (auto queue = entry.lock()) return queue;
  auto queue = std::make_shared<WriteQueue>();
  entry = queue;
  std::erase_if(queues, [](const auto& kept) { return kept.second.expired(); });
  return queue;
}

Result<WriteQueue::Turn> WriteQueue::wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!taken_) {
    taken_ = true;
    return Turn(shared_from_this());
  }
  Waiter waiter;
  const auto place = waiters_.insert(waiters_.end(), &waiter);
  if (!waiter.woken.wait_for(lock, timeout, [&] { return waiter.given; })) {
    // The entry is still in the list here: hand_on removes a waiter in the same locked step that
    // sets its flag.
    waiters_.erase(place);
    return fail(Code::busy, "database is locked");
  }
  return Turn(shared_from_this());
}

std::size_t WriteQueue::waiting() const {
  std::scoped_lock lock(mutex_);
  return waiters_.size();
}

void WriteQueue::hand_on() {
  std::scoped_lock lock(mutex_);
  if (waiters_.empty()) {
    taken_ = false;
    return;
  }
  // taken_ stays true, so a newcomer cannot slip in ahead. The notice goes out under the lock
  // because the waiter lives on the stack of wait.
  Waiter* next = waiters_.front();
  waiters_.pop_front();
  next->given = true;
  next->woken.notify_one();
}

}  // namespace platform::sqlite
