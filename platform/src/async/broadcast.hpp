#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <utility>
#include <variant>

#include "platform/src/async/task.hpp"
#include "platform/src/async/waiter.hpp"

// A channel that gives every value to every receiver subscribed when it was sent. It keeps the
// last `capacity` values; a receiver that falls further behind loses the oldest and is told how
// many. A sender never waits. The channel is closed when the last sender goes.
namespace platform::async::broadcast {

// The receiver fell behind and `missed` values were lost; the next receive gives the oldest kept.
struct Lagged {
  std::uint64_t missed;
  bool operator==(const Lagged&) const = default;
};
// Every sender is gone and the receiver has had every value.
struct Closed {
  bool operator==(const Closed&) const = default;
};
using RecvError = std::variant<Lagged, Closed>;

namespace detail {

template <class T>
struct State {
  explicit State(std::size_t capacity) : capacity(capacity < 1 ? 1 : capacity) {}

  async::detail::WaitList list;
  // All guarded by the list's mutex.
  const std::size_t capacity;
  std::deque<T> kept;
  std::uint64_t first = 0;  // The sequence number of kept.front().
  std::size_t senders = 1;
  std::size_t receivers = 0;

  std::uint64_t next() const { return first + kept.size(); }
};

}  // namespace detail

template <class T>
class Receiver;

// A sending side; copies are further senders. Any thread may send.
template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) {}
  Sender(const Sender& other) : state_(other.state_) {
    std::unique_lock lock(state_->list.mutex());
    ++state_->senders;
  }
  Sender(Sender&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() {
    if (!state_) return;
    std::unique_lock lock(state_->list.mutex());
    if (--state_->senders == 0) state_->list.wake_all(lock);
  }

  // Gives the value to every current receiver and returns how many there are. With none, the
  // value is dropped.
  std::size_t send(T value) const {
    std::unique_lock lock(state_->list.mutex());
    if (state_->receivers == 0) return 0;
    state_->kept.push_back(std::move(value));
    if (state_->kept.size() > state_->capacity) {
      state_->kept.pop_front();
      ++state_->first;
    }
    state_->list.wake_all(lock);
    return state_->receivers;
  }

  // A receiver of the values sent from now on.
  Receiver<T> subscribe() const { return Receiver<T>(state_); }

 private:
  std::shared_ptr<detail::State<T>> state_;
};

// A receiving side, used by one task at a time; it must outlive a `recv` wait. A copy goes on from
// the same place on its own.
template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) {
    std::unique_lock lock(state_->list.mutex());
    ++state_->receivers;
    next_ = state_->next();
  }
  Receiver(const Receiver& other) : state_(other.state_), next_(other.next_) {
    std::unique_lock lock(state_->list.mutex());
    ++state_->receivers;
  }
  Receiver(Receiver&& other) noexcept
      : state_(std::exchange(other.state_, nullptr)), next_(other.next_) {}
  Receiver& operator=(Receiver other) noexcept {
    std::swap(state_, other.state_);
    next_ = other.next_;
    return *this;
  }
  ~Receiver() {
    if (!state_) return;
    std::unique_lock lock(state_->list.mutex());
    --state_->receivers;
  }

  // The next value, or why there is none: Lagged when values were lost, Closed at the end.
  // Cancellable; a cancelled receive takes nothing.
  Task<std::expected<T, RecvError>> recv() {
    std::expected<T, RecvError> got = std::unexpected(Closed{});
    co_await async::detail::until(state_->list, [&] { return take(got); });
    co_return std::move(got);
  }

  // The same without waiting: nothing when no value is there yet.
  std::optional<std::expected<T, RecvError>> try_recv() {
    std::unique_lock lock(state_->list.mutex());
    std::expected<T, RecvError> got = std::unexpected(Closed{});
    if (!take(got)) return std::nullopt;
    return got;
  }

 private:
  // Under the list's mutex: fills `got` and tells whether the receive is over.
  bool take(std::expected<T, RecvError>& got) {
    auto& state = *state_;
    if (next_ < state.first) {
      got = std::unexpected(Lagged{state.first - next_});
      next_ = state.first;
      return true;
    }
    if (next_ < state.next()) {
      got = state.kept[next_ - state.first];
      ++next_;
      return true;
    }
    if (state.senders == 0) {
      got = std::unexpected(Closed{});
      return true;
    }
    return false;
  }

  std::shared_ptr<detail::State<T>> state_;
  std::uint64_t next_ = 0;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity) {
  auto state = std::make_shared<detail::State<T>>(capacity);
  Receiver<T> receiver(state);
  return {Sender<T>(std::move(state)), std::move(receiver)};
}

}  // namespace platform::async::broadcast
