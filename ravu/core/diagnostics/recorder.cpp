/*
 * Keeps one process-wide ring and one sink, and routes records and reports to them. The record
 * functions turn their arguments into a JSON array, which is written to the ring under its mutex,
 * so records from different threads cannot mix. Reports go to the sink with no lock held; a UI
 * hang goes to both. `enter` lists an operation on the ring and the guard it returns takes it off
 * again. Records made before `set_ring` are dropped, not queued.
 */
#include "ravu/core/diagnostics/recorder.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <format>
#include <mutex>

#include "platform/src/error.hpp"
#include "platform/src/log.hpp"
#include "ravu/core/diagnostics/scrub.hpp"
#include "ravu/core/security/http_methods.hpp"

namespace ravu::diagnostics {
namespace {

constexpr std::string_view log_target = "ravu.diagnostics";

// Mutex and ring sit in one object, so storing a single pointer publishes both together.
struct Installed {
  std::mutex mutex;
  FlightRing ring;
};

// Set once and never cleared: readers after installation take no lock.
std::atomic<Installed*> installed_ring{nullptr};
std::once_flag ring_once;

std::mutex sink_mutex;
std::shared_ptr<DiagnosticsSink> installed_sink;  // guarded by sink_mutex
// Lets `report` return without touching the mutex while there is no sink.
std::atomic<bool> sink_set{false};

// Runs `work` on the ring under its lock; nothing when no ring is installed.
template <class F>
void with_ring(F&& work) {
  // Pairs with the release store in `set_ring`: a thread that sees the pointer also sees the
  // finished ring behind it.
  auto* ring = installed_ring.load(std::memory_order_acquire);
  if (ring == nullptr) return;
  // The mutex is not recursive, so `work` must not call `with_ring` or the free `append` again.
  std::lock_guard lock(ring->mutex);
  work(ring->ring);
}

void append(std::string_view kind, json::Array fields) {
  with_ring([&](FlightRing& ring) {
    if (auto written = ring.append(kind, fields); !written) {
      platform::log::error(log_target, "writing flight recorder",
                           {{"error", written.error().full()}});
    }
  });
}

std::uint64_t unix_ms_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock set before 1970 gives a negative count, which would wrap to a huge number in the cast.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

bool is_dotted_quad(std::string_view host) {
  int parts = 0;
  std::size_t at = 0;
  while (true) {
    const auto dot = host.find('.', at);
    const auto part = host.substr(at, dot == std::string_view::npos ? dot : dot - at);
    if (part.empty() || part.size() > 3 ||
        !std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
    int value = 0;
    for (char c : part) value = value * 10 + (c - '0');
    if (value > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    at = dot + 1;
  }
  return parts == 4;
}

std::string recorded_host(std::string_view host) {
  if (host.empty()) return {};
  const bool name_like = std::ranges::all_of(host, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
  });
  // An IPv6 address fails `name_like` through its colons, so only the dotted IPv4 form needs a
  // test of its own.
  if (!name_like || is_dotted_quad(host)) return "[redacted]";
  return scrub_text(host);
}

}  // namespace

bool set_ring(FlightRing ring) {
  bool installed = false;
  std::call_once(ring_once, [&] {
    // Lives as long as the process: the mapping goes with it.
    installed_ring.store(new Installed{{}, std::move(ring)}, std::memory_order_release);
    installed = true;
  });
  return installed;
}

bool recording() { return installed_ring.load(std::memory_order_acquire) != nullptr; }

std::shared_ptr<DiagnosticsSink> set_sink(std::shared_ptr<DiagnosticsSink> sink) {
  std::lock_guard lock(sink_mutex);
  if (installed_sink) return sink;
  installed_sink = std::move(sink);
  // Installing a null sink leaves the flag false and the place free, so a later call can still
  // install a real one.
  sink_set.store(installed_sink != nullptr, std::memory_order_release);
  return nullptr;
}

std::optional<PriorFlight> flight_snapshot() {
  std::optional<PriorFlight> snapshot;
  // Decoding under the lock keeps a writer from changing the image halfway through.
  with_ring([&](FlightRing& ring) { snapshot = FlightRing::decode(ring.image()); });
  return snapshot;
}

void record_command(std::string_view command, std::uint64_t duration_ms, std::string_view status) {
  if (!recording()) return;
  append("command", {json::String(scrub_text(command)), duration_ms, json::String(status)});
}

void record_http(std::string_view method, std::string_view host,
                 std::optional<std::uint16_t> status, std::uint64_t duration_ms) {
  if (!recording()) return;
  const bool standard = http_methods::is_standard(method);
  // A missing status is written as null rather than left out, so the duration stays the fourth
  // field.
  json::Value code = nullptr;
  if (status) code = *status;
  append("http", {json::String(standard ? method : "OTHER"), json::String(recorded_host(host)),
                  std::move(code), duration_ms});
}

void record_view(std::string_view view, bool open) {
  if (!recording()) return;
  append("view", {json::String(view), open});
}

void record_ui_action(std::string_view view, std::uint32_t node, std::string_view event,
                      std::uint64_t input_len) {
  if (!recording()) return;
  append("action", {json::String(view), node, json::String(event), input_len});
}

void record_slow_batch(std::uint64_t apply_ms) {
  if (apply_ms < 16 || !recording()) return;
  append("batch", {apply_ms});
}

void set_lifecycle_state(std::uint8_t state) {
  with_ring([&](FlightRing& ring) {
    ring.set_lifecycle(state);
    // Calls the ring directly: the free `append` would lock the mutex this thread already holds.
    if (auto written = ring.append("lifecycle", {state}); !written) {
      platform::log::error(log_target, "writing flight recorder",
                           {{"error", written.error().full()}});
    }
  });
}

void report_ui_hang() {
  if (recording()) append("ui-hang", {});
  report({DiagnosticEvent::Kind::ui_hang, {}});
}

void report(const DiagnosticEvent& event) {
  if (!sink_set.load(std::memory_order_acquire)) return;
  std::shared_ptr<DiagnosticsSink> sink;
  {
    std::lock_guard lock(sink_mutex);
    // The copy keeps the sink alive during the call, and with the lock released `on_event` may
    // itself call `report` or `set_sink`.
    sink = installed_sink;
  }
  if (!sink) return;
  try {
    sink->on_event(event);
  } catch (...) {
    platform::log::error(log_target, "diagnostics sink panicked");
  }
}

void report_panic(std::string_view where, std::exception_ptr error) noexcept {
  if (!sink_set.load(std::memory_order_acquire)) return;
  // Formatting allocates and can throw, which in a noexcept function would end the process.
  try {
    const auto text =
        std::format("{} at {}", error ? platform::exception_text(error) : "panic", where);
    report({.kind = DiagnosticEvent::Kind::panic, .text = text});
  } catch (...) {
    platform::log::error(log_target, "reporting a panic failed");
  }
}

ActiveGuard enter(std::uint8_t kind, std::string_view name, std::uint32_t a, std::uint32_t b) {
  if (!recording()) return {};
  // Scrubbed before the lock is taken, so the regex work does not hold up other writers.
  auto scrubbed = scrub_text(name);
  std::uint64_t id = 0;
  with_ring([&](FlightRing& ring) {
    id = ring.next_id();
    ring.active().push_back({std::move(scrubbed), id, unix_ms_now(), a, b, kind});
    ring.update_active();
  });
  return ActiveGuard(id);
}

ActiveGuard& ActiveGuard::operator=(ActiveGuard&& other) noexcept {
  if (this != &other) {
    // Takes over the old id and ends that operation when the block closes. Without the self-check
    // above, assigning a guard to itself would end its own operation.
    ActiveGuard dropped(std::move(*this));
    id_ = std::exchange(other.id_, std::nullopt);
  }
  return *this;
}

ActiveGuard::~ActiveGuard() {
  if (!id_) return;
  with_ring([&](FlightRing& ring) {
    // Matched by id, because guards may end in any order and names can repeat. The header is then
    // refreshed so that it stops naming the ended operation.
    std::erase_if(ring.active(), [&](const Active& entry) { return entry.id == *id_; });
    ring.update_active();
  });
}

}  // namespace ravu::diagnostics
