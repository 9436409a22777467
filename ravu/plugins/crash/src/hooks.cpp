/*
 * Connects the process-wide failure hooks to the crash reporter. Framework events reach capture
 * through Sink; task panics and terminate go to diagnostics::report_panic; GLib criticals go
 * through handle_critical to report_critical, which counts repeats under a lock. Replaced handlers
 * are kept in atomics and run after the report, so their effect is not lost.
 */
#include "ravu/plugins/crash/src/hooks.hpp"

#include <atomic>
#include <format>
#include <memory>
#include <string>

#include <dlfcn.h>

#include "platform/src/async/runtime.hpp"
#include "platform/src/log.hpp"
#include "platform/src/utf8.hpp"
#include "ravu/core/diagnostics/recorder.hpp"
#include "ravu/core/diagnostics/scrub.hpp"
#include "ravu/plugins/crash/src/reporter.hpp"

namespace ravu::plugins::crash {
namespace {

constexpr std::string_view log_target = "ravu.crash";

std::atomic<platform::async::PanicHook> previous_panic_hook = nullptr;
std::atomic<std::terminate_handler> previous_terminate = nullptr;

// GLib's log handler signature, without its headers: domain, level, message, user data.
using LogFunc = void (*)(const char*, int, const char*, void*);
using SetHandler = unsigned (*)(const char*, int, LogFunc, void*);
std::atomic<LogFunc> default_handler = nullptr;
// GLib's G_LOG_LEVEL_CRITICAL, 1 << 3, repeated here because its headers are not included.
constexpr int level_critical = 8;

class Sink final : public diagnostics::DiagnosticsSink {
 public:
  void on_event(const diagnostics::DiagnosticEvent& event) override {
    using Kind = diagnostics::DiagnosticEvent::Kind;
    switch (event.kind) {
      // Every catch site of an escaped exception, and terminate, report it here.
      case Kind::panic: capture(panic_kind, "", event.text); break;
      case Kind::ui_hang: capture("ui_hang", "", ""); break;
      case Kind::kit_assertion: capture("kit_assertion", event.text, event.text); break;
      case Kind::wasm_trap: capture("wasm_trap", event.text, event.text); break;
      case Kind::app_error: capture("app_error", event.text, event.text); break;
    }
  }
};

void on_task_panic(std::string_view runtime, std::exception_ptr error) {
  diagnostics::report_panic(std::format("a task on runtime {}", runtime), error);
  if (auto previous = previous_panic_hook.load()) previous(runtime, error);
}

void on_terminate() {
  // Null when terminate was called without an active exception; then nothing is reported here, and
  // the SIGABRT from the abort below is left to the signal handlers.
  if (auto error = std::current_exception()) diagnostics::report_panic("terminate", error);
  if (auto previous = previous_terminate.load()) previous();
  std::abort();
}

// GLib calls this from C code, through which an exception must not unwind, hence the catch. Null
// texts become empty and invalid UTF-8 is replaced before reporting; the default handler still
// gets the original arguments.
void handle_critical(const char* domain, int level, const char* message, void* data) {
  try {
    report_critical(platform::utf8::lossy(domain ? domain : ""),
                    platform::utf8::lossy(message ? message : ""));
  } catch (const std::exception& error) {
    platform::log::error(log_target, "reporting a GLib critical panicked",
                         {{"error", error.what()}});
  }
  if (auto fallback = default_handler.load()) fallback(domain, level, message, data);
}

}  // namespace

void install_reporting() {
  if (diagnostics::set_sink(std::make_shared<Sink>())) {
    platform::log::warn(log_target,
                        "a diagnostics sink is already registered; kit and app reports are off");
  }
  previous_panic_hook.store(platform::async::set_panic_hook(on_task_panic));
  previous_terminate.store(std::set_terminate(on_terminate));
}

void install_glib_criticals() {
  auto set_handler = reinterpret_cast<SetHandler>(::dlsym(RTLD_DEFAULT, "g_log_set_handler"));
  auto fallback = reinterpret_cast<LogFunc>(::dlsym(RTLD_DEFAULT, "g_log_default_handler"));
  if (!set_handler || !fallback) return;
  LogFunc none = nullptr;
  // Doubles as the install-once flag: a second call finds it set and leaves. It is set before the
  // handlers are registered, so the first critical already finds its fallback.
  if (!default_handler.compare_exchange_strong(none, fallback)) return;
  for (const char* domain : {"Gtk", "Gdk", "GLib", "GLib-GObject", "Pango"}) {
    set_handler(domain, level_critical, handle_critical, nullptr);
  }
}

void report_critical(std::string_view domain, std::string_view message) {
  auto* live = reporter();
  if (!live) return;
  auto scrubbed = diagnostics::scrub_text(message);
  // Held across the file write, so two threads cannot both create a file for the same entry or
  // write counts out of order.
  std::lock_guard hold(live->criticals_mutex);
  auto& entry = live->criticals[{std::string(domain), scrubbed}];
  entry.count += 1;
  // Goes on only when the count is a power of two: 4 & 3 is 0, but 6 & 5 is 4 and returns. A
  // message repeated 1000 times thus causes 10 writes. A count that wraps to 0 is skipped.
  if (entry.count == 0 || (entry.count & (entry.count - 1)) != 0) return;
  auto envelope = live->envelope("kit_assertion", domain, scrubbed);
  envelope.repeat_count = entry.count;
  Result<void> written;
  // path is set only after a successful first write; if that fails at count 1, count 2 tries to
  // create the file again.
  if (entry.path) {
    written = write_atomic(*entry.path, envelope);
  } else if (auto path = write_pending_envelope(live->crash_dir(), envelope)) {
    entry.path = *path;
  } else {
    written = std::unexpected(path.error());
  }
  if (!written) {
    platform::log::error(log_target, "writing kit assertion report",
                         {{"error", written.error().full()}});
    return;
  }
  live->wake();
}

}  // namespace ravu::plugins::crash
