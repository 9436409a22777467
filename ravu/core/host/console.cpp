/*
 * Writes start-up timing lines stamped with the wall clock, so the gap between two stamps is a
 * true duration only if the clock was not reset between them.
 */
#include "ravu/core/host/console.hpp"

#include <chrono>
#include <format>

#include "platform/src/log.hpp"

namespace ravu::host {

std::int64_t unix_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : ms;
}

void log_window_timing(bool native_view, std::string_view phase, std::string_view label,
                       std::int32_t id) {
  // Joined without a separator, so the phase must bring its own hyphen.
  const std::string event = std::format("{}{}", native_view ? "native-view" : "webview", phase);
  platform::log::info(
      "ravu", "startup timing",
      {{"event", event}, {"label", label}, {"bridge_id", id}, {"timestamp_ms", unix_ms()}});
}

}  // namespace ravu::host
