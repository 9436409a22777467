#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/src/error.hpp"

// Calendar dates and wall-clock readings at a known UTC offset, and their texts. Which offset is in
// force at an instant is the caller's to find out. Every function is pure and may be called from
// any thread.
namespace platform::time {

// Why a date or time was refused: a text or field that names no date, or a moment outside the
// years 1 to 9999 that every function here works in.
enum class TimeError { invalid, out_of_range };

// A day of the proleptic Gregorian calendar.
struct Date {
  std::int32_t year;
  unsigned month;  // 1 to 12
  unsigned day;    // 1 to the length of the month

  friend auto operator<=>(const Date&, const Date&) = default;
};

// Whether the date exists and lies within the years 1 to 9999.
bool valid(const Date& date);

// The days from 1970-01-01 to a valid date (negative before it).
std::int64_t days_since_epoch(const Date& date);

// The date that many days after 1970-01-01.
Result<Date> date_from_days(std::int64_t days);

// The day of the week, 0 for Sunday to 6 for Saturday, and the day of the year, from 1.
unsigned weekday(const Date& date);
unsigned day_of_year(const Date& date);

// What a wall clock shows at some instant, together with its offset from UTC.
struct CivilTime {
  Date date;
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
  unsigned millisecond = 0;
  std::int32_t offset = 0;  // seconds east of UTC

  friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

// The wall-clock reading of an instant, given in milliseconds since the Unix epoch, at a UTC
// offset.
Result<CivilTime> civil_time(std::int64_t unix_ms, std::int32_t offset = 0);

// The instant that a wall-clock reading stands for, in milliseconds since the Unix epoch. A field
// out of its range fails.
Result<std::int64_t> unix_ms(const CivilTime& time);

// The time written after a strftime-style pattern, with English names whatever the locale:
// %Y %y %m %d %e %j %H %I %M %S %p (AM, PM) %P (am, pm) %a %A %b %B %z (+0200) %:z (+02:00) %Z
// (UTC, or the offset as %:z) %F %T %R %n %t %%. A "-" after the "%" drops the padding of a
// number (%-d, %-I). Any other conversion is written as it stands.
std::string format(std::string_view pattern, const CivilTime& time);

// A date written as "%Y-%m-%d", four, two and two digits; anything else fails.
Result<Date> parse_date(std::string_view text);

// The RFC 3339 form with milliseconds: 2025-06-12T07:00:00.000Z, or with a numeric offset such
// as +02:00 when the offset is not zero.
std::string rfc3339(const CivilTime& time);

// A date-time in RFC 3339 form, with any number of fractional digits (kept to the millisecond)
// and "Z" or a numeric offset.
Result<CivilTime> parse_rfc3339(std::string_view text);

}  // namespace platform::time
