#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "platform/src/async/task.hpp"
#include "platform/src/async/waiter.hpp"

// A latest-value channel: one sender keeps a current value that any number of receivers read or
// wait on. Each stored value advances a version; a receiver remembers the version it has seen.
// The channel is closed when the sender goes, and the last value stays readable.
namespace platform::async::watch {

namespace detail {

template <class T>
struct State {
  explicit State(T initial) : value(std::move(initial)) {}

  mutable std::shared_mutex value_mutex;
  T value;                    // Guarded by value_mutex,
  std::uint64_t version = 0;  // and so is this.

  async::detail::WaitList list;
  bool closed = false;  // Guarded by the list's mutex.

  std::uint64_t current_version() const {
    std::shared_lock lock(value_mutex);
    return version;
  }
};

}  // namespace detail

// A read of the current value that holds the channel's read lock while it lives: keep it short,
// and never across an await.
template <class T>
class Ref {
 public:
  Ref(const detail::State<T>& state) : lock_(state.value_mutex), value_(state.value) {}

  const T& operator*() const noexcept { return value_; }
  const T* operator->() const noexcept { return &value_; }

 private:
  std::shared_lock<std::shared_mutex> lock_;
  const T& value_;
};

template <class T>
class Receiver;

// The one sending side. Any thread may send, one at a time.
template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) {}
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Sender() { close(); }

  // Stores a new value, whether or not anybody receives, and wakes every waiting receiver.
  void send(T value) {
    modify([&](T& held) { held = std::move(value); });
  }

  // Changes the value in place under the write lock; counts as a new value.
  template <class Change>
  void modify(Change change) {
    {
      std::unique_lock lock(state_->value_mutex);
      change(state_->value);
      ++state_->version;
    }
    state_->list.wake_all();
  }

  Ref<T> borrow() const { return Ref<T>(*state_); }

  // A new receiver, which counts the current value as seen.
  Receiver<T> subscribe() const { return Receiver<T>(state_); }

 private:
  void close() noexcept {
    if (!state_) return;
    std::unique_lock lock(state_->list.mutex());
    state_->closed = true;
    state_->list.wake_all(lock);
    lock.unlock();
    state_.reset();
  }

  std::shared_ptr<detail::State<T>> state_;
};

// A receiving side. Copies start with the same seen version. One task uses a receiver at a
// time, and it must outlive a `changed` wait.
template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::State<T>> state)
      : state_(std::move(state)), seen_(state_->current_version()) {}

  Ref<T> borrow() const { return Ref<T>(*state_); }

  // The current value, which from now on counts as seen.
  T get_and_mark_seen() {
    std::shared_lock lock(state_->value_mutex);
    seen_ = state_->version;
    return state_->value;
  }

  // True when a value newer than the one seen is stored.
  bool has_changed() const { return state_->current_version() != seen_; }

  // Completes with true once a value newer than the one seen is stored, and marks it seen; with
  // false once the sender is gone and nothing newer came. Cancellable.
  Task<bool> changed() {
    bool fresh = false;
    co_await async::detail::until(state_->list, [&] {
      fresh = has_changed();
      return fresh || state_->closed;
    });
    if (fresh) seen_ = state_->current_version();
    co_return fresh;
  }

  bool closed() const {
    std::unique_lock lock(state_->list.mutex());
    return state_->closed;
  }

 private:
  std::shared_ptr<detail::State<T>> state_;
  std::uint64_t seen_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel(T initial) {
  auto state = std::make_shared<detail::State<T>>(std::move(initial));
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace platform::async::watch
