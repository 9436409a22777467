#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/src/error.hpp"
#include "platform/src/time.hpp"

// The short texts of times that the windows show (list dates, full dates, hold-until times), and
// the hold-until choices as the instants the server stores. Texts are in the desktop's local time
// with English names. Failures are the platform's time errors ("invalid date", "time is outside
// the supported range") or the zone's own failure, passed on unchanged. Every function may be
// called from any thread that may call the zone.
namespace zarno::time {

// The desktop's local time as the windows see it: the present moment and the UTC offset in force
// at an instant, which the framework's locale service answers so that every instant gets the
// offset of its own side of a daylight-saving change. Both take and give Unix seconds.
struct Zone {
  std::function<std::int64_t()> now;
  std::function<Result<std::int32_t>(std::int64_t unix_seconds)> utc_offset_at;
};

// The desktop's zone: the system clock, and the offsets of the local zone as it stands at this call
// (read once, for every instant that the zone is asked about).
Zone desktop_zone();

// Which clock times are shown with: the 24-hour one ("16:45") or the 12-hour one ("4:45 pm").
enum class Clock { h12, h24 };

// The hold-until choices that name a moment: 18:00 today (or three hours from now once that has
// passed), 09:00 tomorrow, 09:00 a week from today.
enum class UntilPreset { today, tomorrow, week };

// The time of day of a wall-clock reading: "%H:%M", or "%-I:%M %P" on the 12-hour clock.
std::string format_time(const platform::time::CivilTime& time, Clock clock);

// A list date: the time for today and later, the weekday ("Mon") for the six days before, then
// "May 20" within the current year and "Dec 2024" before it.
Result<std::string> when(const Zone& zone, std::int64_t unix_seconds, Clock clock);

// A full date: "Mon, Dec 30, 2024, 16:45".
Result<std::string> when_full(const Zone& zone, std::int64_t unix_seconds, Clock clock);

// A date with its time, the year only when it is not the current one: "May 20, 08:00",
// "Dec 30, 2024, 16:45".
Result<std::string> when_long(const Zone& zone, std::int64_t unix_seconds, Clock clock);

// Today's local date as "%Y-%m-%d".
Result<std::string> today(const Zone& zone);

// 09:00 local time of a day given as "%Y-%m-%d", as an RFC 3339 UTC time with milliseconds
// ("2025-06-20T07:00:00.000Z"). A text that names no day fails with "invalid date".
Result<std::string> until_day(const Zone& zone, std::string_view day);

// The first day whose 09:00 is still to come, as "%Y-%m-%d": today before 09:00, else tomorrow.
// The earliest day a hold-until date may name.
Result<std::string> first_hold_day(const Zone& zone);

// The moment a hold-until choice stands for, as `until_day` writes it.
Result<std::string> until_preset(const Zone& zone, UntilPreset preset);

}  // namespace zarno::time
