/*
 * These tests pin how instants become short, long and full date texts and how hold-until choices
 * become UTC timestamps. Each one builds a Zone from two functions, one giving the present and one
 * giving the offset at an instant, so no result depends on the machine's clock or time zone.
 * Expected times are written as local readings through at, while hold results are compared in UTC,
 * two hours earlier in the fixed zone.
 */
#include "src/engine/time_texts.hpp"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"

namespace zarno::time {
namespace {

using platform::time::CivilTime;

constexpr std::int32_t kPlusTwo = 2 * 3600;

// The Unix seconds of a wall-clock reading at UTC+02:00.
std::int64_t at(std::int32_t year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                unsigned second = 0) {
  // unix_ms counts milliseconds and the zone counts seconds. The millisecond field is 0, so the
  // division loses nothing.
  return must(platform::time::unix_ms({{year, month, day}, hour, minute, second, 0, kPlusTwo})) /
         1000;
}

// A zone at UTC+02:00 whose present is Wednesday 11 June 2025 at the given local time.
Zone fixed_zone(std::int64_t now = at(2025, 6, 11, 14, 0)) {
  // The lambda keeps its own copy of now, so the zone stays valid after this function returns.
  return {[now] { return now; }, [](std::int64_t) -> Result<std::int32_t> { return kPlusTwo; }};
}

// The form follows calendar days, not elapsed hours. Seen from 11 June 14:00, 5 June 00:00 is six
// days back and still a weekday, while 4 June 23:00 is seven days back and a date, though only 6
// days and 15 hours have passed. A later day, such as 14 June, shows its time alone, and another
// year drops the day of the month.
TEST(TimeTexts, ListDatesShortenWithAge) {
  const auto zone = fixed_zone();
  struct Case {
    std::int64_t when;
    std::string h24, h12;
  };
  const Case cases[] = {
      {at(2025, 6, 11, 9, 5), "09:05", "9:05 am"},
      {at(2025, 6, 11, 23, 59), "23:59", "11:59 pm"},
      {at(2025, 6, 14, 8, 0), "08:00", "8:00 am"},
      {at(2025, 6, 11, 0, 0), "00:00", "12:00 am"},
      {at(2025, 6, 10, 23, 59, 59), "Tue", "Tue"},
      {at(2025, 6, 9, 17, 30), "Mon", "Mon"},
      {at(2025, 6, 5, 0, 0), "Thu", "Thu"},
      {at(2025, 6, 4, 23, 0), "Jun 4", "Jun 4"},
      {at(2025, 5, 20, 8, 0), "May 20", "May 20"},
      {at(2024, 12, 30, 16, 45), "Dec 2024", "Dec 2024"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(must(when(zone, c.when, Clock::h24)), c.h24) << c.h24;
    EXPECT_EQ(must(when(zone, c.when, Clock::h12)), c.h12) << c.h24;
  }
}

// From 2 January, 28 December is five days back and keeps its weekday although the year differs.
// 26 December is seven days back, so the year decides and the text is the month and year.
TEST(TimeTexts, AWeekdaySpansTheTurnOfTheYear) {
  const auto zone = fixed_zone(at(2026, 1, 2, 10, 0));
  EXPECT_EQ(must(when(zone, at(2025, 12, 28, 12, 0), Clock::h24)), "Sun");
  EXPECT_EQ(must(when(zone, at(2025, 12, 26, 12, 0), Clock::h24)), "Dec 2025");
}

TEST(TimeTexts, FullAndLongDates) {
  const auto zone = fixed_zone();
  EXPECT_EQ(must(when_full(zone, at(2024, 12, 30, 16, 45), Clock::h24)),
            "Mon, Dec 30, 2024, 16:45");
  EXPECT_EQ(must(when_full(zone, at(2024, 12, 30, 16, 45), Clock::h12)),
            "Mon, Dec 30, 2024, 4:45 pm");
  EXPECT_EQ(must(when_full(zone, at(2025, 6, 1, 12, 0), Clock::h12)), "Sun, Jun 1, 2025, 12:00 pm");
  // The long form names the year only when it is not the present one, 2025 here, whether it lies
  // before or after.
  EXPECT_EQ(must(when_long(zone, at(2025, 5, 20, 8, 0), Clock::h24)), "May 20, 08:00");
  EXPECT_EQ(must(when_long(zone, at(2025, 5, 20, 8, 0), Clock::h12)), "May 20, 8:00 am");
  EXPECT_EQ(must(when_long(zone, at(2024, 12, 30, 16, 45), Clock::h24)), "Dec 30, 2024, 16:45");
  EXPECT_EQ(must(when_long(zone, at(2026, 1, 3, 12, 0), Clock::h12)), "Jan 3, 2026, 12:00 pm");
}

// Hours 0 and 12 both read as 12 on the 12-hour clock and differ only in am and pm. The 24-hour
// form pads the hour, the 12-hour form does not.
TEST(TimeTexts, FormatsTheTimeOfDayOnEitherClock) {
  const std::tuple<unsigned, unsigned, std::string, std::string> cases[] = {
      {0, 0, "00:00", "12:00 am"},
      {12, 0, "12:00", "12:00 pm"},
      {9, 5, "09:05", "9:05 am"},
      {23, 7, "23:07", "11:07 pm"},
  };
  for (const auto& [hour, minute, h24, h12] : cases) {
    const CivilTime time{{2025, 6, 11}, hour, minute};
    EXPECT_EQ(format_time(time, Clock::h24), h24);
    EXPECT_EQ(format_time(time, Clock::h12), h12);
  }
}

TEST(TimeTexts, HoldUntilTimesAreUtc) {
  const auto zone = fixed_zone();
  EXPECT_EQ(must(today(zone)), "2025-06-11");
  // A picked day ends at 09:00 local time, which is 07:00 UTC at this offset.
  EXPECT_EQ(must(until_day(zone, "2025-06-20")), "2025-06-20T07:00:00.000Z");
  // Today means 18:00 local time, 16:00 UTC, as long as that is still ahead.
  EXPECT_EQ(must(until_preset(zone, UntilPreset::today)), "2025-06-11T16:00:00.000Z");
  EXPECT_EQ(must(until_preset(zone, UntilPreset::tomorrow)), "2025-06-12T07:00:00.000Z");
  EXPECT_EQ(must(until_preset(zone, UntilPreset::week)), "2025-06-18T07:00:00.000Z");
  // From 18:00 on, today means three hours from now: 19:30 local is 17:30 UTC, which gives 20:30
  // UTC. The two cases below fix the switch: 18:00 sharp already adds three hours, one second
  // earlier still gives 18:00.
  EXPECT_EQ(must(until_preset(fixed_zone(at(2025, 6, 11, 19, 30)), UntilPreset::today)),
            "2025-06-11T20:30:00.000Z");
  EXPECT_EQ(must(until_preset(fixed_zone(at(2025, 6, 11, 18, 0)), UntilPreset::today)),
            "2025-06-11T19:00:00.000Z");
  EXPECT_EQ(must(until_preset(fixed_zone(at(2025, 6, 11, 17, 59, 59)), UntilPreset::today)),
            "2025-06-11T16:00:00.000Z");
  EXPECT_EQ(must(until_preset(fixed_zone(at(2025, 12, 31, 8, 0)), UntilPreset::tomorrow)),
            "2026-01-01T07:00:00.000Z");
}

// A picked day holds until its 09:00, so from 09:00 on today is no longer one to pick.
TEST(TimeTexts, TheFirstHoldDayIsTomorrowFromNineOn) {
  EXPECT_EQ(must(first_hold_day(fixed_zone(at(2025, 6, 11, 8, 59, 59)))), "2025-06-11");
  EXPECT_EQ(must(first_hold_day(fixed_zone(at(2025, 6, 11, 9, 0)))), "2025-06-12");
  // The next day must carry over the month and the year.
  EXPECT_EQ(must(first_hold_day(fixed_zone(at(2025, 12, 31, 23, 30)))), "2026-01-01");
}

TEST(TimeTexts, UsesTheOffsetOfEachInstant) {
  // UTC+01:00 until 01:00 UTC on 30 March 2025, UTC+02:00 from then on.
  const std::int64_t change = must(platform::time::unix_ms({{2025, 3, 30}, 1, 0})) / 1000;
  // The present is one hour before the change, 01:00 local time at UTC+01:00, so the offset of now
  // differs from the one in force later that day.
  const Zone zone = {
      [=] { return change - 3600; },
      [=](std::int64_t t) -> Result<std::int32_t> { return t < change ? 3600 : 7200; }};
  // 09:00 on 30 March lies after the change and is 07:00 UTC. Using the present offset would give
  // 08:00, which is right only for the day before.
  EXPECT_EQ(must(until_day(zone, "2025-03-30")), "2025-03-30T07:00:00.000Z");
  EXPECT_EQ(must(until_day(zone, "2025-03-29")), "2025-03-29T08:00:00.000Z");
  EXPECT_EQ(must(until_preset(zone, UntilPreset::today)), "2025-03-30T16:00:00.000Z");
  // The local clock jumps from 01:59:59 to 03:00, so two neighbouring seconds read more than an
  // hour apart.
  EXPECT_EQ(must(when(zone, change, Clock::h24)), "03:00");
  EXPECT_EQ(must(when(zone, change - 1, Clock::h24)), "01:59");
}

TEST(TimeTexts, Failures) {
  const auto zone = fixed_zone();
  // Besides words and impossible dates, an unpadded month is refused: the day must have the form
  // 2025-06-01.
  for (const std::string day : {"2025-13-01", "tomorrow", "2025-02-30", "2025-6-1", ""}) {
    EXPECT_EQ(must_fail(until_day(zone, day)).text(), "invalid date") << day;
  }
  // Adding a positive offset to the largest 64-bit value would overflow, so this must come back as
  // an error.
  EXPECT_EQ(must_fail(when(zone, INT64_MAX, Clock::h24)).text(),
            "time is outside the supported range");
  // Before 1 January of the year 1.
  EXPECT_EQ(must_fail(when_full(zone, -62'135'700'000, Clock::h24)).text(),
            "time is outside the supported range");
  // Seven days after 30 December 9999 falls in the year 10000, which has five digits.
  EXPECT_EQ(must_fail(until_preset(fixed_zone(at(9999, 12, 30, 12, 0)), UntilPreset::week)).text(),
            "time is outside the supported range");
  // The present is known but its offset is not. The zone's own error must come through unchanged,
  // not turned into a date error.
  const Zone broken = {
      [] { return std::int64_t{0}; },
      [](std::int64_t) -> Result<std::int32_t> { return fail("platform locale query failed"); }};
  EXPECT_EQ(must_fail(today(broken)).text(), "platform locale query failed");
  EXPECT_EQ(must_fail(until_day(broken, "2025-06-20")).text(), "platform locale query failed");
}

}  // namespace
}  // namespace zarno::time
