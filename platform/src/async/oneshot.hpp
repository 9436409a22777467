#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/src/async/task.hpp"
#include "platform/src/async/waiter.hpp"

// A channel for one value, from any thread to one task: the way a thread outside the runtime
// (a transfer thread, the GTK main loop) completes what a task waits for.
namespace platform::async::oneshot {

namespace detail {

template <class T>
struct State {
  async::detail::WaitList list;
  // All guarded by the list's mutex.
  std::optional<T> value;
  bool sender_gone = false;
  bool receiver_gone = false;
};

}  // namespace detail

// The sending side. It sends once; dropping it unsent tells the receiver that no value will come.
// Any thread may use it, one at a time.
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

  // Hands the value to the receiver and wakes it. False when the receiver is gone, or when this
  // sender has sent already; the value is then dropped.
  bool send(T value) {
    if (!state_) return false;
    auto state = std::move(state_);
    std::unique_lock lock(state->list.mutex());
    state->sender_gone = true;
    if (state->receiver_gone) return false;
    state->value.emplace(std::move(value));
    state->list.wake_all(lock);
    return true;
  }

  // True once the receiver has been dropped, so that work nobody waits for can stop.
  bool receiver_gone() const {
    if (!state_) return true;
    std::unique_lock lock(state_->list.mutex());
    return state_->receiver_gone;
  }

 private:
  void close() noexcept {
    if (!state_) return;
    std::unique_lock lock(state_->list.mutex());
    state_->sender_gone = true;
    state_->list.wake_all(lock);
    lock.unlock();
    state_.reset();
  }

  std::shared_ptr<detail::State<T>> state_;
};

// The receiving side, used by one task at a time.
template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  ~Receiver() {
    if (!state_) return;
    std::unique_lock lock(state_->list.mutex());
    state_->receiver_gone = true;
  }

  // The value, or nothing when the sender was dropped without sending (or the value was taken
  // already). Cancellable; a cancelled receive takes nothing, even when the value had already
  // woken it, and the value stays for a later receive.
  Task<std::optional<T>> receive() { return receive(state_); }
  auto operator co_await() { return receive().operator co_await(); }

  // The value if it has come, without waiting.
  std::optional<T> try_receive() {
    std::unique_lock lock(state_->list.mutex());
    return std::exchange(state_->value, std::nullopt);
  }

 private:
  static Task<std::optional<T>> receive(std::shared_ptr<detail::State<T>> state) {
    co_await async::detail::until(state->list,
                                  [&] { return state->value.has_value() || state->sender_gone; });
    std::unique_lock lock(state->list.mutex());
    co_return std::exchange(state->value, std::nullopt);
  }

  std::shared_ptr<detail::State<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
  auto state = std::make_shared<detail::State<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace platform::async::oneshot
