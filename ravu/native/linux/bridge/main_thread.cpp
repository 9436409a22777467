#include "ravu/native/linux/bridge/main_thread.hpp"

#include <glib.h>

#include "ravu/native/linux/bridge/host.hpp"

namespace ravu::native {
namespace {

using Call = std::move_only_function<void()>;

// The host runs a call at most once and destroys it exactly once; a fault in either ends the
// process, since nothing may unwind into the main loop.
void run_main_thread_call(void* box) noexcept {
  auto work = std::move(*static_cast<Call*>(box));
  work();
}

void destroy_main_thread_call(void* box) noexcept {
  std::unique_ptr<Call> owned(static_cast<Call*>(box));
}

}  // namespace

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

bool dispatch(std::move_only_function<void()> work) {
  auto box = std::make_unique<Call>(std::move(work));
  return GtkDispatchToMainThread(run_main_thread_call, box.release(), destroy_main_thread_call);
}

void AnswerSlot::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  condition_.notify_all();
}

void AnswerSlot::mark_sent() {
  std::lock_guard lock(mutex_);
  sent_ = true;
  condition_.notify_all();
}

bool AnswerSlot::wait() {
  std::unique_lock lock(mutex_);
  condition_.wait(lock, [&] { return sent_ || closed_; });
  return sent_;
}

}  // namespace ravu::native
