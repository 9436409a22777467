#include "ravu/core/host/locale.hpp"

#include <limits>

#include <glib.h>

#include "ravu/core/host/host.hpp"

namespace ravu::host {

Result<std::int32_t> utc_offset_at(std::int64_t unix_seconds) {
  constexpr std::int64_t first = -62135596800, last = 253402300799;
  auto out_of_range = [] {
    return std::unexpected(
        Error(LocaleError::instant_out_of_range, "instant is outside years 1 through 9999"));
  };
  if (unix_seconds < first || unix_seconds > last) return out_of_range();
  GDateTime* local = g_date_time_new_from_unix_local(unix_seconds);
  if (local == nullptr) return out_of_range();
  auto seconds = g_date_time_get_utc_offset(local) / G_TIME_SPAN_SECOND;
  g_date_time_unref(local);
  if (seconds < std::numeric_limits<std::int32_t>::min() ||
      seconds > std::numeric_limits<std::int32_t>::max()) {
    return std::unexpected(
        Error(LocaleError::platform_query_failed, "platform locale query failed"));
  }
  return static_cast<std::int32_t>(seconds);
}

bool uses_12_hour_clock() {
  auto* host = installed_host();
  return host != nullptr && host->platform->uses_12_hour_clock();
}

}  // namespace ravu::host
