#pragma once

#include <memory>
#include <stop_token>

namespace platform::async {

// A view of a cancellation request that can be asked from any thread. A default token is never
// cancelled. Cheap to copy.
class CancelToken {
 public:
  CancelToken() = default;

  bool cancelled() const noexcept { return token_.stop_requested(); }

  // The standard token underneath, for code that registers a callback on it.
  const std::stop_token& native() const noexcept { return token_; }

 private:
  friend class CancelSource;
  explicit CancelToken(std::stop_token token) : token_(std::move(token)) {}

  std::stop_token token_;
};

// The side that cancels. A source made from a parent token is cancelled when the parent is, so
// sources form a tree; cancelling a child leaves its parent alone. Cancellation is final. Copies
// share one state; every member may be called from any thread.
class CancelSource {
 public:
  CancelSource();
  explicit CancelSource(const CancelToken& parent);

  void cancel() const noexcept;
  bool cancelled() const noexcept;
  CancelToken token() const noexcept;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform::async
