#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

// The one way framework code reaches the GTK main thread. Changes are queued and never waited for;
// reads wait for the main thread's answer, or run inline when the caller already is the main
// thread inside the loop. Any thread may call these.
namespace ravu::native {

// Whether the calling thread runs the default main context now (the GTK thread inside its loop).
bool on_main_thread();

// Queues the work to run once on the main thread. False when the host refused it (no application
// or the loop has ended); the work has then been destroyed without running. Work still queued when
// the loop ends is destroyed without running too.
bool dispatch(std::move_only_function<void()> work);

// The hand-over of one answer from the main thread to a waiting thread: a channel of one slot that
// also tells when its sender went away without sending.
class AnswerSlot {
 public:
  // Wakes the receiver; called when the sender is dropped, sent or not.
  void close();
  // Waits, without a time limit, until the sender has sent or gone; true when it sent.
  bool wait();

 protected:
  void mark_sent();

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  bool sent_ = false, closed_ = false;
};

template <class T>
class Answer : public AnswerSlot {
 public:
  void send(T value) {
    value_.emplace(std::move(value));
    mark_sent();
  }
  std::optional<T> receive() { return wait() ? std::move(value_) : std::nullopt; }

 private:
  std::optional<T> value_;
};

// Runs `read` on the main thread and gives its result: inline on the main thread, else queued and
// waited for. Nothing when the call was refused or destroyed unrun (before the application exists,
// or when the loop ends while it waits).
template <class F>
auto query_main(F read) -> std::optional<std::invoke_result_t<F&>> {
  using T = std::invoke_result_t<F&>;
  if (on_main_thread()) return read();
  auto answer = std::make_shared<Answer<T>>();
  struct Sender {
    std::shared_ptr<Answer<T>> answer;
    Sender(std::shared_ptr<Answer<T>> a) : answer(std::move(a)) {}
    Sender(Sender&&) = default;
    ~Sender() {
      if (answer) answer->close();
    }
  };
  if (!dispatch([read = std::move(read), sender = Sender(answer)]() mutable {
        sender.answer->send(read());
      })) {
    return std::nullopt;
  }
  return answer->receive();
}

}  // namespace ravu::native
