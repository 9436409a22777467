/*
 * Keeps how a spawned task ended and tells those who wait for it. The root frame calls ended,
 * which stores the outcome without a lock, and once destroyed finish, which sets the flag under
 * the finish list's mutex and wakes suspended tasks and blocked threads alike. A waiter that has
 * seen the flag under that mutex may therefore read the outcome through rethrow.
 */
#include "platform/src/async/task_core.hpp"

#include <atomic>
#include <string>

#include "platform/src/async/runtime.hpp"
#include "platform/src/async/runtime_core.hpp"
#include "platform/src/error.hpp"
#include "platform/src/log.hpp"

namespace platform::async {

const char* Cancelled::what() const noexcept { return "cancelled"; }

namespace {

void print_panic(std::string_view runtime, std::exception_ptr error) {
  log::error("panic", exception_text(error), {{"runtime", runtime}});
}

std::atomic<PanicHook> panic_hook{print_panic};

}  // namespace

PanicHook set_panic_hook(PanicHook hook) noexcept {
  // Null restores the default, so the stored hook is never null and ended can call it unchecked.
  return panic_hook.exchange(hook ? hook : print_panic);
}

namespace detail {

std::shared_ptr<const void> Locals::find(const void* key) const {
  for (const auto& [slot, value] : slots) {
    if (slot == key) return value;
  }
  return nullptr;
}

void Locals::put(const void* key, std::shared_ptr<const void> value) {
  for (auto& [slot, held] : slots) {
    if (slot == key) {
      held = std::move(value);
      return;
    }
  }
  slots.emplace_back(key, std::move(value));
}

TaskCore::TaskCore(RuntimeCore& runtime, const CancelToken& parent, Locals locals,
                   bool report_failure)
    : runtime_(runtime),
      cancel_(parent),
      locals_(std::move(locals)),
      report_failure_(report_failure) {}

TaskCore::~TaskCore() = default;

void TaskCore::resume(std::coroutine_handle<> frame) { runtime_.resume(shared_from_this(), frame); }

void TaskCore::ended(Outcome outcome, std::exception_ptr error) noexcept {
  outcome_ = outcome;
  error_ = std::move(error);
  if (outcome_ == Outcome::failed && report_failure_) {
    // Runs before finish, so the report precedes any waiter's waking. An exception leaving the
    // hook would terminate the process, since ended is noexcept.
    panic_hook.load()(runtime_.name(), error_);
  }
}

void TaskCore::finish() noexcept {
  {
    std::unique_lock lock(finished_list_.mutex());
    finished_ = true;
    finished_list_.wake_all(lock);
    finished_cv_.notify_all();
  }
  runtime_.task_ended();
}

bool TaskCore::finished(const std::unique_lock<std::mutex>&) const noexcept { return finished_; }

bool TaskCore::finished() noexcept {
  std::unique_lock lock(finished_list_.mutex());
  return finished_;
}

void TaskCore::block_until_finished() {
  std::unique_lock lock(finished_list_.mutex());
  finished_cv_.wait(lock, [this] { return finished_; });
}

void TaskCore::rethrow() const {
  switch (outcome_) {
    case Outcome::running:
    case Outcome::value: return;
    case Outcome::cancelled: throw Cancelled();
    case Outcome::failed: std::rethrow_exception(error_);
  }
}

Task<void> wait_finished(std::shared_ptr<TaskCore> core) {
  if (!core) co_return;
  for (;;) {
    // One lock covers both the check and the arming, so finish cannot fall between them and leave
    // this wait unwoken. It is released before suspending because finish needs the same mutex.
    std::unique_lock lock(core->finish_list().mutex());
    if (core->finished(lock)) co_return;
    Waiter waiter(core->finish_list(), lock, Shield::yes);
    lock.unlock();
    co_await waiter;
  }
}

}  // namespace detail
}  // namespace platform::async
