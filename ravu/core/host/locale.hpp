#pragma once

#include <cstdint>
#include <expected>
#include <memory>

#include "platform/src/error.hpp"

// GLib's zone, which only the source sees whole.
struct _GTimeZone;

// The local time zone's offset, for texts that show dates and times.
namespace ravu::host {

enum class LocaleError { instant_out_of_range, platform_query_failed };

// The local offset from UTC in seconds (east positive) at the Unix instant. Fails with
// "instant is outside years 1 through 9999" or "platform locale query failed". Any thread.
Result<std::int32_t> utc_offset_at(std::int64_t unix_seconds);

// The local time zone as it stands when this is made, read once for many instants (the dates of
// a list of thousands of rows) where `utc_offset_at` reads the system's zone again for each one.
// Its offsets and failures are `utc_offset_at`'s for that zone; a later change of the system's
// zone is not seen. Immutable; any thread.
class LocalZone {
 public:
  LocalZone();
  Result<std::int32_t> utc_offset_at(std::int64_t unix_seconds) const;

 private:
  std::shared_ptr<_GTimeZone> zone_;
};

// Whether the desktop shows a 12-hour clock, as the running host's platform says; false before
// the host is installed. Any thread.
bool uses_12_hour_clock();

}  // namespace ravu::host
