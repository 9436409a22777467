/*
 * Answers local time questions, taking UTC offsets from GLib's zone data and the clock style from
 * the installed host.
 */
#include "ravu/core/host/locale.hpp"

#include <limits>

#include <glib.h>

#include "ravu/core/host/host.hpp"

namespace ravu::host {

Result<std::int32_t> utc_offset_at(std::int64_t unix_seconds) {
  return LocalZone().utc_offset_at(unix_seconds);
}

LocalZone::LocalZone() : zone_(g_time_zone_new_local(), g_time_zone_unref) {}

Result<std::int32_t> LocalZone::utc_offset_at(std::int64_t unix_seconds) const {
  // Both bounds are inclusive: the first second of year 1 and the last of year 9999, in UTC.
  constexpr std::int64_t first = -62135596800, last = 253402300799;
  if (unix_seconds < first || unix_seconds > last) {
    return std::unexpected(
        Error(LocaleError::instant_out_of_range, "instant is outside years 1 through 9999"));
  }
  const auto interval = g_time_zone_find_interval(zone_.get(), G_TIME_TYPE_UNIVERSAL, unix_seconds);
  if (interval < 0) {
    return std::unexpected(
        Error(LocaleError::platform_query_failed, "platform locale query failed"));
  }
  // Seconds east of UTC, so a zone one hour ahead gives 3600.
  return static_cast<std::int32_t>(g_time_zone_get_offset(zone_.get(), interval));
}

bool uses_12_hour_clock() {
  auto* host = installed_host();
  // Before the host is installed the answer is false.
  return host != nullptr && host->platform->uses_12_hour_clock();
}

}  // namespace ravu::host
