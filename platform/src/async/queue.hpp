#pragma once

#include <cstddef>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/src/async/task.hpp"
#include "platform/src/async/waiter.hpp"

// A first-in first-out channel from any number of senders to one receiver, bounded or not. It is
// closed for the receiver when every sender is gone and the queue is empty, and for the senders
// when the receiver is gone.
namespace platform::async::queue {

namespace detail {

template <class T>
struct State {
  explicit State(std::size_t limit) : limit(limit < 1 ? 1 : limit) {}

  const std::size_t limit;
  async::detail::WaitList items;  // The receiver waits here for an item,
  async::detail::WaitList room;   // and senders here for room.
  // Guarded by the mutex of `items`.
  std::deque<T> queue;
  std::size_t senders = 1;
  bool receiver_gone = false;
};

}  // namespace detail

// A sending side; copies are further senders. Any thread may use it.
template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) {}
  Sender(const Sender& other) : state_(other.state_) {
    std::unique_lock lock(state_->items.mutex());
    ++state_->senders;
  }
  Sender(Sender&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() {
    if (!state_) return;
    std::unique_lock lock(state_->items.mutex());
    if (--state_->senders == 0) state_->items.wake_all(lock);
  }

  // Queues the value, waiting for room in a bounded queue. False when the receiver is gone; the
  // value is then dropped. Cancellable; a cancelled send queues nothing.
  Task<bool> send(T value) {
    auto state = state_;
    for (;;) {
      async::detail::cancellation_point();
      std::unique_lock lock(state->items.mutex());
      if (state->receiver_gone) co_return false;
      if (state->queue.size() < state->limit) {
        state->queue.push_back(std::move(value));
        state->items.wake_one(lock);
        co_return true;
      }
      // Armed while the items mutex, which guards the room, is held.
      Waiter waiter(state->room);
      lock.unlock();
      co_await waiter;
    }
  }

  // Queues the value if there is room now. False when full or when the receiver is gone.
  bool try_send(T value) const {
    std::unique_lock lock(state_->items.mutex());
    if (state_->receiver_gone || state_->queue.size() >= state_->limit) return false;
    state_->queue.push_back(std::move(value));
    state_->items.wake_one(lock);
    return true;
  }

  bool receiver_gone() const {
    std::unique_lock lock(state_->items.mutex());
    return state_->receiver_gone;
  }

 private:
  std::shared_ptr<detail::State<T>> state_;
};

// The receiving side, used by one task at a time; it must outlive a `recv` wait.
template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Receiver() { close(); }

  // The next value, or nothing once every sender is gone and the queue is empty. Cancellable;
  // a cancelled receive takes nothing, even when a value had already woken it.
  Task<std::optional<T>> recv() {
    std::optional<T> got;
    co_await async::detail::until(state_->items, [&] { return take(got) || state_->senders == 0; });
    co_return std::move(got);
  }

  // The next value if one is queued now.
  std::optional<T> try_recv() {
    std::unique_lock lock(state_->items.mutex());
    std::optional<T> got;
    take(got);
    return got;
  }

 private:
  // Under the items mutex.
  bool take(std::optional<T>& got) {
    if (state_->queue.empty()) return false;
    got.emplace(std::move(state_->queue.front()));
    state_->queue.pop_front();
    state_->room.wake_one();
    return true;
  }

  void close() noexcept {
    if (!state_) return;
    std::unique_lock lock(state_->items.mutex());
    state_->receiver_gone = true;
    state_->queue.clear();
    lock.unlock();
    state_->room.wake_all();
    state_.reset();
  }

  std::shared_ptr<detail::State<T>> state_;
};

// A queue that holds at most `limit` values; senders wait for room.
template <class T>
std::pair<Sender<T>, Receiver<T>> bounded(std::size_t limit) {
  auto state = std::make_shared<detail::State<T>>(limit);
  return {Sender<T>(state), Receiver<T>(state)};
}

// A queue without a limit: a send never waits.
template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded() {
  return bounded<T>(std::numeric_limits<std::size_t>::max());
}

}  // namespace platform::async::queue
