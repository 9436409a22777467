#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

#include "ravu/core/diagnostics/flight_ring.hpp"

// The process-wide flight recorder and diagnostics sink. Every function may be called from any
// thread; until a ring is installed the recording functions return at once without allocating.
namespace ravu::diagnostics {

// Something worth a crash report that was caught rather than fatal. The text, where there is
// one, is borrowed for the length of the call.
struct DiagnosticEvent {
  enum class Kind : std::uint8_t { panic, ui_hang, kit_assertion, wasm_trap, app_error };
  Kind kind;
  std::string_view text;  // the panic's report text, or the assertion, trap or error text
};

// The one receiver of diagnostic events, installed by the crash reporter. Called on the
// reporting thread with no lock of the recorder held.
class DiagnosticsSink {
 public:
  virtual ~DiagnosticsSink() = default;
  virtual void on_event(const DiagnosticEvent& event) = 0;
};

// Installs the ring for the rest of the process. False when one was installed already, in which
// case `ring` is released (unmapped and unlocked).
bool set_ring(FlightRing ring);

// Whether a ring is installed; cheap enough to ask on every request.
bool recording();

// Installs the sink for the rest of the process; when one is installed already it stays, and
// `sink` is handed back.
std::shared_ptr<DiagnosticsSink> set_sink(std::shared_ptr<DiagnosticsSink> sink);

// The live ring, decoded under its lock; nothing before `set_ring`.
std::optional<PriorFlight> flight_snapshot();

// A command that ended after `duration_ms` with the status "ok", "error", "panic", "cancelled" or
// "timeout". The name is scrubbed.
void record_command(std::string_view command, std::uint64_t duration_ms, std::string_view status);

// An outbound HTTP call: a method other than the standard ones is written "OTHER", and a host that
// is an IP address or holds anything but letters, digits, "-" and "." is written "[redacted]".
// `status` is absent when no response head arrived.
void record_http(std::string_view method, std::string_view host,
                 std::optional<std::uint16_t> status, std::uint64_t duration_ms);

// A view opened (true) or closed (false).
void record_view(std::string_view view, bool open);

// An event handed to a view's action handler; only the length of its value is kept.
void record_ui_action(std::string_view view, std::uint32_t node, std::string_view event,
                      std::uint64_t input_len);

// A native UI batch that took `apply_ms` to apply; below 16 ms nothing is written.
void record_slow_batch(std::uint64_t apply_ms);

// Writes the lifecycle state (0 foreground, 1 suspended, 2 clean exit) into the header and records
// it.
void set_lifecycle_state(std::uint8_t state);

// A native UI batch not applied within its time: recorded, then reported to the sink (also when
// no ring is installed).
void report_ui_hang();

// Hands the event to the installed sink, if any; a sink that throws is logged and ignored.
void report(const DiagnosticEvent& event);

// The one report of a panic: an exception that escaped a handler or task, or reached terminate.
// `where` names the catch site; the sink gets the exception's text, " at " and `where`. Never
// throws, so catch sites at the edge of C code may call it.
void report_panic(std::string_view where, std::exception_ptr error) noexcept;

// Marks one operation in flight while it lives. Move-only; an empty guard marks nothing.
class ActiveGuard {
 public:
  ActiveGuard() = default;
  explicit ActiveGuard(std::uint64_t id) : id_(id) {}
  ActiveGuard(ActiveGuard&& other) noexcept : id_(std::exchange(other.id_, std::nullopt)) {}
  ActiveGuard& operator=(ActiveGuard&& other) noexcept;
  ActiveGuard(const ActiveGuard&) = delete;
  ~ActiveGuard();

  std::optional<std::uint64_t> id() const { return id_; }

 private:
  std::optional<std::uint64_t> id_;
};

// Marks an operation of `kind` (1 native UI batch, 2 command) named `name` (scrubbed) as in flight,
// with two numbers describing a UI batch; the header then names it until the guard goes.
ActiveGuard enter(std::uint8_t kind, std::string_view name, std::uint32_t a, std::uint32_t b);

}  // namespace ravu::diagnostics
