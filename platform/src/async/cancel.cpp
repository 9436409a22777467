/*
 * Links cancellation sources into a tree: copies share one state, and a child registers a callback
 * on its parent's token that stops the child's own source.
 */
#include "platform/src/async/cancel.hpp"

#include <optional>

namespace platform::async {

namespace {

struct Forward {
  std::stop_source child;
  void operator()() noexcept { child.request_stop(); }
};

}  // namespace

struct CancelSource::State {
  std::stop_source source;
  std::optional<std::stop_callback<Forward>> link;  // Destroyed first: it refers to `source`.
};

CancelSource::CancelSource() : state_(std::make_shared<State>()) {}

CancelSource::CancelSource(const CancelToken& parent) : CancelSource() {
  // If the parent is already cancelled, the callback runs inside this call, so the child starts
  // out cancelled.
  state_->link.emplace(parent.native(), Forward{state_->source});
}

void CancelSource::cancel() const noexcept { state_->source.request_stop(); }

bool CancelSource::cancelled() const noexcept { return state_->source.stop_requested(); }

CancelToken CancelSource::token() const noexcept { return CancelToken(state_->source.get_token()); }

}  // namespace platform::async
