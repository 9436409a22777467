#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/src/json/value.hpp"
#include "ravu/core/config/sections.hpp"
#include "ravu/core/diagnostics/flight_ring.hpp"

// The crash report envelope: one JSON object per report, built from a kind, two texts and, when
// there is one, a flight-recorder image. Pure values; any thread, the failing one included.
namespace ravu::plugins::crash {

namespace json = platform::json;

// The report kind of an exception that escaped the program's own code.
inline constexpr std::string_view panic_kind = "uncaught_exception";

// Where reports go: the events URL and the key sent as bearer token.
struct Destination {
  std::string events_url;
  std::string ingest_key;
};

// The configured endpoint and key, or nothing when reporting is off: no endpoint or key, or an
// endpoint that is neither HTTPS nor plain HTTP to the loopback host (which is logged).
std::optional<Destination> destination(const config::CrashConfig& config);

// One loaded object: the program, a library or the vDSO.
struct ModuleImage {
  std::string build_id;  // lower-case hexadecimal, "" without one
  std::string name;      // file name without its directory
  std::uint64_t base_addr = 0;
  std::uint64_t size = 0;

  bool operator==(const ModuleImage&) const = default;
};

// One return address, placed in its module when one holds it.
struct StackFrame {
  std::uint64_t ip = 0;
  std::optional<std::string> module_build_id;
  std::optional<std::uint64_t> relative_pc;
  bool in_app = false;

  bool operator==(const StackFrame&) const = default;
};

using TagValue = std::variant<bool, std::int64_t, double, std::string>;

struct Build {
  std::string app_id, app_version, build_number, app_git_sha, ravu_git_sha, channel;
};

struct Env {
  std::string os = "linux", os_version, arch = "x86_64", display_backend, toolkit_version;
};

// This build and environment, fixed when the plug-in is built.
struct Identity {
  Build build;
  Env env;
  std::uint64_t boot_id = 0;

  static Identity make(std::string_view app_id, std::string_view app_version,
                       const config::CrashConfig& config, std::uint64_t boot_id);
};

struct Window {
  std::uint32_t width_px = 0, height_px = 0;
  double scale_factor = 1.0;
  std::string scheme, form_factor = "desktop", lifecycle;
  std::uint64_t uptime_ms = 0;
};

struct Event {
  std::string kind;
  std::string name;
  json::Object detail;
};

struct Envelope {
  std::uint64_t boot_id = 0;
  std::string kind;
  std::string signal_or_code;
  std::string fault_class;
  std::string message;
  Build build;
  Env env;
  Window window;
  std::vector<ModuleImage> modules;
  std::vector<StackFrame> frames;
  std::vector<Event> events;
  std::map<std::string, TagValue> tags;
  std::uint32_t repeat_count = 1;
};

// The message as a report carries it: URL paths cut, scrubbed, at most 1024 bytes.
std::string report_message(std::string_view message);

// An envelope of `kind`; with a flight image its boot id, window and events are that run's.
Envelope build_envelope(const Identity& identity, std::string_view kind,
                        std::string_view signal_or_code, std::string_view message,
                        const std::optional<diagnostics::PriorFlight>& flight);

// A ring record as a report event, its fields named by the record's kind.
Event event(const diagnostics::RingEvent& record);

// The compact JSON text of an envelope, keys in their fixed order.
std::string write(const Envelope& envelope);

// "modules.json": the modules as a JSON array, and back; a malformed list reads as empty.
std::string write_modules(const std::vector<ModuleImage>& modules);
std::vector<ModuleImage> read_modules(std::string_view text);

}  // namespace ravu::plugins::crash
