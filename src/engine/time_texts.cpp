/*
 * Works on Unix seconds and civil dates, with a `Zone` supplying the present moment and the
 * offsets. Display texts go from an instant through `local` to a wall-clock reading and then a
 * pattern. Hold times go the other way, from a date and an hour through `instant_at` to an
 * instant, written out in UTC. The first step that fails ends a function through `TRY`.
 */
#include "src/engine/time_texts.hpp"

#include <chrono>
#include <format>
#include <memory>

#include "ravu/core/host/locale.hpp"

namespace zarno::time {
namespace {

using platform::time::CivilTime;
using platform::time::Date;

constexpr std::int64_t kDay = 86'400;
constexpr std::int64_t kHour = 3'600;

std::unexpected<Error> out_of_range() {
  return fail(platform::time::TimeError::out_of_range, "time is outside the supported range");
}

// The wall-clock reading of an instant, at the offset in force then.
Result<CivilTime> local(const Zone& zone, std::int64_t unix_seconds) {
  const auto offset = TRY(zone.utc_offset_at(unix_seconds));
  std::int64_t unix_ms = 0;
  // Signed overflow is undefined in C++, so an extreme instant is refused here before it can wrap.
  if (__builtin_mul_overflow(unix_seconds, 1000, &unix_ms)) return out_of_range();
  return platform::time::civil_time(unix_ms, offset);
}

Result<CivilTime> local_now(const Zone& zone) { return local(zone, zone.now()); }

// The instant at which the wall clock shows that time of the day. Near a daylight-saving change
// the offset is the one in force at the resulting instant.
Result<std::int64_t> instant_at(const Zone& zone, const Date& date, unsigned hour) {
  if (!platform::time::valid(date)) return out_of_range();
  // Reads the wall clock as if it were UTC, a first guess that is wrong by the zone's offset.
  const auto as_utc = platform::time::days_since_epoch(date) * kDay + hour * kHour;
  const auto first = TRY(zone.utc_offset_at(as_utc));
  // The offset is asked for again nearer the true instant, as the guess may lie across a change.
  // Say the offset goes from -10 h to -9 h at 12:00 UTC and the hour is 9: at 09:00 UTC `first` is
  // -10 h, at 19:00 UTC `second` is -9 h, and the result is 18:00 UTC, which is 09:00 local.
  const auto second = TRY(zone.utc_offset_at(as_utc - first));
  return as_utc - second;
}

// Steps by calendar days rather than by 86,400 seconds, so that a day of 23 or 25 hours does not
// shift the hour that `instant_at` sets afterwards.
Result<Date> days_after(const Date& date, std::int64_t days) {
  return platform::time::date_from_days(platform::time::days_since_epoch(date) + days);
}

Result<std::string> rfc3339_utc(std::int64_t unix_seconds) {
  std::int64_t unix_ms = 0;
  if (__builtin_mul_overflow(unix_seconds, 1000, &unix_ms)) return out_of_range();
  return platform::time::rfc3339(TRY(platform::time::civil_time(unix_ms)));
}

}  // namespace

std::string format_time(const CivilTime& time, Clock clock) {
  return platform::time::format(clock == Clock::h24 ? "%H:%M" : "%-I:%M %P", time);
}

Result<std::string> when(const Zone& zone, std::int64_t unix_seconds, Clock clock) {
  const auto then = TRY(local(zone, unix_seconds));
  const auto now = TRY(local_now(zone));
  // Counts calendar days, not spans of 24 hours: at 00:10, a message from 23:50 is already one day
  // old and shows its weekday.
  const auto days_ago =
      platform::time::days_since_epoch(now.date) - platform::time::days_since_epoch(then.date);
  if (days_ago <= 0) return format_time(then, clock);
  // Six is the limit because the seventh day back has today's weekday name. This test precedes the
  // one for the year, so on January 2, 2025, December 30, 2024 shows as "Mon".
  if (days_ago <= 6) return platform::time::format("%a", then);
  if (then.date.year != now.date.year) return platform::time::format("%b %Y", then);
  return platform::time::format("%b %-d", then);
}

Result<std::string> when_full(const Zone& zone, std::int64_t unix_seconds, Clock clock) {
  const auto then = TRY(local(zone, unix_seconds));
  return std::format("{}, {}", platform::time::format("%a, %b %-d, %Y", then),
                     format_time(then, clock));
}

Result<std::string> when_long(const Zone& zone, std::int64_t unix_seconds, Clock clock) {
  const auto then = TRY(local(zone, unix_seconds));
  const auto now = TRY(local_now(zone));
  const auto day =
      platform::time::format(then.date.year == now.date.year ? "%b %-d" : "%b %-d, %Y", then);
  return std::format("{}, {}", day, format_time(then, clock));
}

Result<std::string> today(const Zone& zone) {
  return platform::time::format("%Y-%m-%d", TRY(local_now(zone)));
}

Result<std::string> until_day(const Zone& zone, std::string_view day) {
  const auto date = TRY(platform::time::parse_date(day));
  return rfc3339_utc(TRY(instant_at(zone, date, 9)));
}

Result<std::string> first_hold_day(const Zone& zone) {
  const auto now = zone.now();
  auto date = TRY(local(zone, now)).date;
  // At exactly 09:00 today is already out, since its moment is no longer to come.
  if (now >= TRY(instant_at(zone, date, 9))) date = TRY(days_after(date, 1));
  return platform::time::format("%Y-%m-%d", CivilTime{date});
}

Result<std::string> until_preset(const Zone& zone, UntilPreset preset) {
  // The clock is read once, so the date and the comparison with the evening belong to the same
  // instant even around midnight.
  const auto now = zone.now();
  const auto date = TRY(local(zone, now)).date;
  switch (preset) {
    case UntilPreset::today: {
      const auto evening = TRY(instant_at(zone, date, 18));
      // At 17:59 this gives 18:00, at 18:00 it gives 21:00, and at 22:30 it gives 01:30 of the
      // next day when the offset stays the same.
      return rfc3339_utc(now < evening ? evening : now + 3 * kHour);
    }
    case UntilPreset::tomorrow:
      return rfc3339_utc(TRY(instant_at(zone, TRY(days_after(date, 1)), 9)));
    case UntilPreset::week: return rfc3339_utc(TRY(instant_at(zone, TRY(days_after(date, 7)), 9)));
  }
  std::unreachable();
}

Zone desktop_zone() {
  return {[] {
            return std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
          },
          [zone = std::make_shared<const ravu::host::LocalZone>()](std::int64_t unix_seconds) {
            return zone->utc_offset_at(unix_seconds);
          }};
}

}  // namespace zarno::time
