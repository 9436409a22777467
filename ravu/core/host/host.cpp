/*
 * Holds the process-wide host record behind an atomic pointer and finds windows in it. The
 * functions that need the record load it on each call and, while it is null, return an error, log
 * one or do nothing. Lookups keep the window lock just for the scan and hand out shared pointers,
 * so callers use a window unlocked. Native UI batches are queued to the main thread, where their
 * window is looked up afresh.
 */
#include "ravu/core/host/host.hpp"

#include <atomic>
#include <cstdlib>

#include "platform/src/log.hpp"
#include "platform/src/utf8.hpp"
#include "ravu/core/diagnostics/recorder.hpp"
#include "ravu/core/host/console.hpp"
#include "ravu/core/host/host_error.hpp"

namespace ravu::host {
namespace {

std::atomic<Host*> installed{nullptr};

// The match runs under the window lock, which is not recursive, so it must not start another
// lookup.
template <class Match>
WindowRef find_window(const Host& host, Match match) {
  std::scoped_lock lock(host.windows_mutex);
  for (const auto& window : host.windows) {
    if (match(*window)) return window;
  }
  return nullptr;
}

}  // namespace

WindowRef Host::window_for_label(std::string_view label) const {
  return find_window(*this, [&](const HostedWindow& w) { return w.owner.label == label; });
}

WindowRef Host::window_for_owner(const owner::WindowOwner& owner) const {
  return find_window(*this, [&](const HostedWindow& w) { return w.owner == owner; });
}

WindowRef Host::window_for_native_id(std::int32_t id) const {
  // Windows not yet created have ids below 1; the first test keeps a query for 0 from finding one.
  return find_window(*this, [&](const HostedWindow& w) { return w.id() > 0 && w.id() == id; });
}

WindowRef Host::first_uncreated() const {
  return find_window(*this, [](const HostedWindow& w) { return w.id() < 1; });
}

std::vector<WindowRef> Host::snapshot() const {
  std::scoped_lock lock(windows_mutex);
  return windows;
}

Host* installed_host() { return installed.load(std::memory_order_acquire); }

bool install_host(std::unique_ptr<Host> host) {
  Host* expected = nullptr;
  // The release half publishes the finished record to the acquire load in `installed_host`. On
  // failure the unique_ptr still owns the new record and destroys it on return.
  if (!installed.compare_exchange_strong(expected, host.get(), std::memory_order_acq_rel)) {
    return false;
  }
  // The record lives as long as the process.
  static_cast<void>(host.release());
  return true;
}

Result<runtime::EventEmitter> event_emitter() {
  auto* host = installed_host();
  if (host == nullptr) return std::unexpected(host_error(HostError::not_running));
  return host->runtime->event_emitter();
}

Result<std::shared_ptr<ui::NativeUi>> native_ui() {
  auto* host = installed_host();
  if (host == nullptr) return std::unexpected(host_error(HostError::not_running));
  return host->native_ui;
}

void request_quit() {
  if (auto* host = installed_host()) host->platform->request_stop();
}

std::optional<std::string> development_url() {
  const char* value = std::getenv("RAVU_DEV_URL");
  if (value == nullptr || *value == '\0' || !utf8::valid(value)) return std::nullopt;
  return std::string(value);
}

void apply_native_batch(const owner::WindowOwner& owner, std::string batch) {
  // The batch travels on as a C string, which would end at the first NUL and cut off the rest.
  if (batch.find('\0') != std::string::npos) {
    log::error("ravu_core::ffi", "native UI batch contains an interior NUL byte",
               {{"window", owner.label}});
    return;
  }
  auto* host = installed_host();
  if (host == nullptr) {
    log::error("ravu_core::ffi", "native UI batch could not reach the UI thread",
               {{"window", owner.label}});
    return;
  }
  bool queued = host->platform->dispatch([host, owner, batch = std::move(batch)] {
    // The window may have closed while the batch was queued; then it is dropped without a log
    // line.
    auto window = host->window_for_owner(owner);
    if (!window || window->id() <= 0) return;
    auto tracking = host->native_ui->track_batch(utf8::valid(batch) ? std::string_view(batch) : "");
    host->platform->apply_native_batch(window->id(), batch.c_str());
    if (tracking) {
      tracking->hang_watch.abort();
      auto elapsed = unix_ms() - tracking->start_ms;
      // The wall clock can step back during the apply. Without the clamp, -5 ms would become a
      // huge unsigned value.
      diagnostics::record_slow_batch(elapsed < 0 ? 0 : static_cast<std::uint64_t>(elapsed));
    }
  });
  if (!queued) {
    // A batch that comes once the application quits has no window left to change.
    auto level = host->runtime->shutting_down() ? log::Level::debug : log::Level::error;
    log::write(level, "ravu_core::ffi", "native UI batch could not reach the UI thread",
               {{"window", owner.label}});
  }
}

}  // namespace ravu::host
