/*
 * Turns an event in the running program into a JSON file and tells the uploader about it. capture
 * takes the published Reporter, has it build an envelope with the caller's stack and modules,
 * writes that under "pending" and then wakes the uploader through the WakeChannel. The files are
 * the real queue, and the channel carries no more than the hint to look at them, so a lost wake-up
 * delays a report but doesn't lose it.
 */
#include "ravu/plugins/crash/src/reporter.hpp"

#include <atomic>

#include "platform/src/files.hpp"
#include "platform/src/log.hpp"
#include "ravu/core/diagnostics/recorder.hpp"
#include "ravu/plugins/crash/src/native_crash.hpp"

namespace ravu::plugins::crash {
namespace {

constexpr std::string_view log_target = "ravu.crash";

std::atomic<std::uint64_t> sequence = 0;
std::atomic<Reporter*> installed = nullptr;

std::uint64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock set before 1970 gives 0, as a negative time would turn into a huge number in the file
  // name.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

void WakeChannel::wake() {
  {
    // The lock ends before the notify, so the woken thread doesn't run straight into a held mutex.
    std::lock_guard hold(mutex_);
    pending_ = true;
  }
  changed_.notify_one();
}

void WakeChannel::close() {
  {
    std::lock_guard hold(mutex_);
    closed_ = true;
  }
  changed_.notify_one();
}

bool WakeChannel::wait() {
  std::unique_lock hold(mutex_);
  changed_.wait(hold, [&] { return pending_ || closed_; });
  // A pending wake-up goes before the close: after wake and then close, the first wait gives true
  // and the next false, so the last reports still get a pass.
  if (!pending_) return false;
  pending_ = false;
  return true;
}

Reporter::Reporter(std::filesystem::path crash_dir, Identity identity,
                   std::unique_ptr<WakeSender> wake)
    : crash_dir_(std::move(crash_dir)),
      identity_(std::move(identity)),
      started_(std::chrono::steady_clock::now()),
      wake_(std::move(wake)) {}

Envelope Reporter::envelope(std::string_view kind, std::string_view signal_or_code,
                            std::string_view message) const {
  auto envelope =
      build_envelope(identity_, kind, signal_or_code, message, diagnostics::flight_snapshot());
  // Measured on the steady clock, so changes to the system time don't distort it.
  envelope.window.uptime_ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - started_)
                                     .count());
  const auto stack = current_stack();
  envelope.modules = loaded_modules();
  envelope.frames = frames(stack, envelope.modules);
  return envelope;
}

void Reporter::wake() {
  std::lock_guard hold(wake_mutex_);
  if (wake_) wake_->wake();
}

void Reporter::close_uploads() {
  // Declared before the lock and so destroyed after it: the sender's destructor closes the channel
  // once wake_mutex_ is free again.
  std::unique_ptr<WakeSender> dropped;
  std::lock_guard hold(wake_mutex_);
  dropped = std::move(wake_);
}

bool set_reporter(std::unique_ptr<Reporter> reporter) {
  Reporter* expected = nullptr;
  // Succeeds just for the first caller. A later reporter stays with its unique_ptr and is
  // destroyed on return, which also closes the channel of its sender.
  if (!installed.compare_exchange_strong(expected, reporter.get())) return false;
  (void)reporter.release();  // lives for the rest of the process
  return true;
}

Reporter* reporter() { return installed.load(); }

void capture(std::string_view kind, std::string_view signal_or_code, std::string_view message,
             std::map<std::string, TagValue> tags) {
  auto* live = reporter();
  if (!live) return;
  auto envelope = live->envelope(kind, signal_or_code, message);
  envelope.tags = std::move(tags);
  // The file must exist before the wake-up, or the pass could run without finding it.
  if (auto written = write_pending_envelope(live->crash_dir(), envelope); !written) {
    platform::log::error(log_target, "writing crash report", {{"error", written.error().full()}});
    return;
  }
  live->wake();
}

Result<std::filesystem::path> write_pending_envelope(const std::filesystem::path& crash_dir,
                                                     const Envelope& envelope) {
  const auto name =
      std::format("{:013}-{}-{}.json", now_ms(), sequence.fetch_add(1), envelope.kind);
  auto path = crash_dir / "pending" / name;
  TRY(write_atomic(path, envelope));
  return path;
}

Result<void> write_atomic(const std::filesystem::path& path, const Envelope& envelope) {
  auto temporary = path;
  // upload_pending takes names ending in ".json", so it passes over a file still being written.
  temporary.replace_extension("tmp");
  return platform::files::write_atomic(path, write(envelope), {.temporary = temporary});
}

void remove_report(const std::filesystem::path& path) {
  std::error_code failure;
  // remove gives false without an error when the file is already gone, hence the "not found" text.
  if (!std::filesystem::remove(path, failure) || failure) {
    platform::log::error(log_target, "removing crash report",
                         {{"error", failure ? failure.message() : "not found"}});
  }
}

std::vector<std::string> pending_kinds(const std::filesystem::path& pending_dir,
                                       std::string_view boot_id) {
  std::vector<std::string> kinds;
  std::error_code failure;
  // A directory that can't be opened gives an empty iteration, and so an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(pending_dir, failure)) {
    auto text = platform::files::read(entry.path());
    if (!text) continue;
    auto value = json::parse(*text);
    if (!value || !value->is_object()) continue;
    const auto* boot = value->as_object().if_contains("boot_id");
    const auto* kind = value->as_object().if_contains("kind");
    // Kinds aren't merged: two hangs of one boot give "ui_hang" twice.
    if (boot && boot->is_string() && boot->as_string() == boot_id && kind && kind->is_string()) {
      kinds.emplace_back(kind->as_string());
    }
  }
  return kinds;
}

}  // namespace ravu::plugins::crash
