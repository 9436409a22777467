#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "platform/src/json/value.hpp"

// Sidecar services: child processes that the framework starts, watches and restarts for the
// application. Each started service has a supervisor thread ("ravu-service-<label>") that spawns
// the child in a process group of its own, writes its standard input, forwards its output as
// "service:stdout" and "service:stderr" events, decides when it is ready, restarts it with a
// growing back-off by its policy, and ends the whole group when it is stopped. Every change of
// state is a "service:state" event. POSIX only.
namespace ravu::services {

// When a started child counts as ready.
struct Immediate {};
struct AfterDelay {
  std::uint32_t ms = 0;
};
struct StdoutMarker {
  std::string marker;
};
struct StderrMarker {
  std::string marker;
};
using Readiness = std::variant<Immediate, AfterDelay, StdoutMarker, StderrMarker>;

enum class RestartPolicy { never, on_failure, always };
enum class ServiceState { stopped, starting, running, backing_off, stopping };
// "stopped", "starting", "running", "backing_off", "stopping".
std::string_view wire_name(ServiceState state);

// How a child ended: its exit status, the signal that killed it, or anything else (code 0), which
// is also how a child that the supervisor killed is recorded.
struct Exit {
  enum class Kind { exited, signal, unknown } kind = Kind::unknown;
  std::int32_t code = 0;

  bool operator==(const Exit&) const = default;
};

enum class ServiceError { not_found, duplicate_label, frozen, shutting_down, thread_spawn };
// "ServiceNotFound", "DuplicateServiceLabel", "ServicesFrozen", "ServiceManagerShuttingDown",
// "ServiceThreadSpawnFailed".
std::string_view text(ServiceError error);

// What a service is; fixed once added.
struct Definition {
  std::string label;
  std::vector<std::string> argv;  // the program (a path, or a name on PATH), then its arguments
  std::vector<std::pair<std::string, std::string>> environment;
  std::optional<std::string> working_directory;
  std::optional<std::string> stdin_data;  // none: the null device
  Readiness readiness = Immediate{};
  std::uint32_t initial_backoff_ms = 500;
  std::uint32_t max_backoff_ms = 30'000;
  float backoff_factor = 2.0f;
  RestartPolicy restart = RestartPolicy::on_failure;
  std::uint32_t poll_interval_ms = 50;  // 0 counts as 1
  bool inherit_environment = true;
  bool autostart = true;
};

// The next back-off delay after `current`: grown by the factor, capped by the maximum, never below
// the initial delay. Pure.
std::uint32_t grow_backoff(std::uint32_t current, const Definition& definition);

// Receives every event: a name and its JSON payload. Called from supervisor threads, never with a
// lock of a service held.
using Sink = std::function<void(std::string_view name, const json::Value& payload)>;

struct Service;
struct Core;

// The services of the application. Any thread may call it; `stop_all` blocks until every
// supervisor has ended.
class ServiceManager {
 public:
  explicit ServiceManager(Sink sink);
  ~ServiceManager();
  ServiceManager(const ServiceManager&) = delete;
  ServiceManager& operator=(const ServiceManager&) = delete;

  // Adds a definition: refused for a label in use, once autostart has begun, or while shutting
  // down.
  std::expected<void, ServiceError> add(Definition definition);
  // Freezes the list and starts the autostart services in order; a supervisor that runs already
  // is left alone. Fails with `shutting_down` after `stop_all`, or `thread_spawn`.
  std::expected<void, std::string> start_autostart();
  // Marks the manager as shutting down for good and stops every service in order.
  void stop_all();
  // Stops the labelled service: `not_found` when no definition has the label. A stop from the
  // service's own supervisor thread (its sink) does not wait.
  std::expected<void, ServiceError> stop(std::string_view label);

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace ravu::services
