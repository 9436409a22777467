#pragma once

#include <cstdint>
#include <expected>

#include "platform/src/error.hpp"

// The local time zone's offset, for texts that show dates and times.
namespace ravu::host {

enum class LocaleError { instant_out_of_range, platform_query_failed };

// The local offset from UTC in seconds (east positive) at the Unix instant. Fails with
// "instant is outside years 1 through 9999" or "platform locale query failed". Any thread.
Result<std::int32_t> utc_offset_at(std::int64_t unix_seconds);

// Whether the desktop shows a 12-hour clock, as the running host's platform says; false before
// the host is installed. Any thread.
bool uses_12_hour_clock();

}  // namespace ravu::host
