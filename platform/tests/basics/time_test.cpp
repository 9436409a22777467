/*
 * Checks the conversions between Unix milliseconds, civil fields with a UTC offset, and their text
 * forms, in both directions and at the limits of the supported years. Values are taken out of
 * results with must, and expected errors with must_fail. Several tests start from the fixed
 * instant that afternoon() gives, so their expected strings can be compared with one another. The
 * formatting test runs under a foreign locale to show that names and numbers do not follow it.
 */
#include "platform/src/time.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "platform/tests/basics/foreign_locale.hpp"
#include "platform/tests/support/results.hpp"

namespace platform {
namespace {

// Offsets are in seconds, positive to the east of UTC.
constexpr std::int32_t kPlusTwo = 2 * 3600;

// Wednesday 11 June 2025, 14:00:05.042 at UTC+02:00.
std::int64_t afternoon() {
  // No offset is given, so hour 12 is UTC; with kPlusTwo the same instant reads 14:00.
  return must(time::unix_ms({.date = {2025, 6, 11}, .hour = 12, .second = 5, .millisecond = 42}));
}

TEST(TimeFormat, WritesEnglishNamesWhateverTheLocale) {
  const ForeignLocale german({"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "tr_TR.UTF-8"});
  const auto time = must(time::civil_time(afternoon(), kPlusTwo));
  const std::pair<const char*, const char*> cases[] = {
      {"%H:%M", "14:00"},
      {"%-I:%M %P", "2:00 pm"},
      {"%I %p", "02 PM"},
      {"%a, %b %-d, %Y", "Wed, Jun 11, 2025"},
      {"%A %B %e %j %y", "Wednesday June 11 162 25"},
      {"%b %Y", "Jun 2025"},
      {"%F %T", "2025-06-11 14:00:05"},
      {"%-m/%-d %-H:%-M:%-S", "6/11 14:0:5"},
      {"%z %:z %Z", "+0200 +02:00 +02:00"},
      {"100%% %Q %:x %", "100% %Q %:x %"},
  };
  for (const auto& [pattern, text] : cases) {
    EXPECT_EQ(time::format(pattern, time), text) << pattern << " in " << german.name();
  }
}

TEST(TimeFormat, TwelveHourClockAroundMidnightAndNoon) {
  // Hours 0 and 12 both show as 12 on the twelve-hour clock and differ in am and pm.
  const std::pair<unsigned, const char*> cases[] = {
      {0, "12:00 am 00:00"}, {1, "1:00 am 01:00"}, {12, "12:00 pm 12:00"}, {23, "11:00 pm 23:00"}};
  for (const auto& [hour, text] : cases) {
    const time::CivilTime time{.date = {2025, 1, 5}, .hour = hour};
    EXPECT_EQ(time::format("%-I:%M %P %H:%M", time), text);
  }
  EXPECT_EQ(time::format("%e|%-e|%Z", {.date = {2025, 1, 5}}), " 5|5|UTC");
  // Formatting does not fail on fields that name no date: names and the day of the year become
  // question marks, while the day number is printed as given.
  EXPECT_EQ(time::format("%a %b %j %d", {.date = {2025, 13, 40}}), "? ? ? 40");
}

TEST(CivilTime, AppliesTheOffsetAndFloorsBeforeTheEpoch) {
  // One millisecond before the epoch belongs to the last second of 1969. Division that rounds
  // towards zero would leave a negative millisecond instead.
  EXPECT_EQ(
      must(time::civil_time(-1)),
      (time::CivilTime{
          .date = {1969, 12, 31}, .hour = 23, .minute = 59, .second = 59, .millisecond = 999}));
  // 00:30 UTC less one hour is 23:30 on the day before, so the offset carries across the day, the
  // month and the year.
  const auto new_year = must(time::unix_ms({.date = {2025, 1, 1}, .minute = 30}));
  EXPECT_EQ(must(time::civil_time(new_year, -3600)),
            (time::CivilTime{.date = {2024, 12, 31}, .hour = 23, .minute = 30, .offset = -3600}));
  const auto local = must(time::civil_time(afternoon(), kPlusTwo));
  // The offset is taken off again on the way back, so the round trip gives the same instant.
  EXPECT_EQ(must(time::unix_ms(local)), afternoon());
  EXPECT_EQ(time::weekday({1970, 1, 1}), 4);
  EXPECT_EQ(time::day_of_year({2024, 12, 31}), 366);
  EXPECT_EQ(time::days_since_epoch({1970, 1, 2}), 1);
  EXPECT_EQ(must(time::date_from_days(-1)), (time::Date{1969, 12, 31}));
}

TEST(CivilTime, RefusesInstantsOutsideTheYearsOneTo9999) {
  const auto last = must(time::unix_ms(
      {.date = {9999, 12, 31}, .hour = 23, .minute = 59, .second = 59, .millisecond = 999}));
  must(time::civil_time(last));
  const auto first = must(time::unix_ms({.date = {1, 1, 1}}));
  must(time::civil_time(first));
  // The limit holds for the local time: the last instant is accepted at offset 0, but one second
  // of offset moves it into the year 10000. The extreme integers come with offsets that point
  // further outwards, so a plain addition would overflow.
  for (auto [instant, offset] : {std::pair{last + 1, 0},
                                 {last, 1},
                                 {first - 1, 0},
                                 {std::numeric_limits<std::int64_t>::max(), 3600},
                                 {std::numeric_limits<std::int64_t>::min(), -3600}}) {
    const Error error = must_fail(time::civil_time(instant, offset));
    EXPECT_TRUE(error.is(time::TimeError::out_of_range));
    EXPECT_EQ(error.text(), "time is outside the supported range");
  }
  EXPECT_TRUE(must_fail(time::date_from_days(std::numeric_limits<std::int64_t>::max()))
                  .is(time::TimeError::out_of_range));
}

TEST(CivilTime, UnixTimeRefusesFieldsThatNameNoMoment) {
  // 2024 is a leap year and has this day. The fields below are refused instead of being carried
  // over into the next day or minute.
  must(time::unix_ms({.date = {2024, 2, 29}}));
  for (const time::CivilTime& bad :
       {time::CivilTime{.date = {2025, 2, 29}}, time::CivilTime{.date = {2025, 1, 1}, .hour = 24},
        time::CivilTime{.date = {2025, 1, 1}, .second = 60}, time::CivilTime{.date = {0, 1, 1}}}) {
    EXPECT_TRUE(must_fail(time::unix_ms(bad)).is(time::TimeError::invalid));
  }
}

TEST(DateText, ParsesOnlyAFullIsoDate) {
  EXPECT_EQ(must(time::parse_date("2025-06-20")), (time::Date{2025, 6, 20}));
  EXPECT_EQ(must(time::parse_date("2024-02-29")), (time::Date{2024, 2, 29}));
  // The whole text must match, so extra characters at either end fail, as does a month of one
  // digit. The year 0000 has the right shape but lies below the first supported year.
  for (const char* bad : {"2025-13-01", "2025-02-29", "2025-06-00", "tomorrow", "2025-6-20",
                          "2025-06-20x", " 2025-06-20", "0000-01-01", ""}) {
    const Error error = must_fail(time::parse_date(bad));
    EXPECT_EQ(error.text(), "invalid date") << bad;
    EXPECT_TRUE(error.is(time::TimeError::invalid));
  }
}

TEST(Rfc3339, WritesMillisecondsAndReadsOffsetsAndFractions) {
  const auto utc = must(time::civil_time(must(time::unix_ms({.date = {2025, 6, 12}, .hour = 7}))));
  EXPECT_EQ(time::rfc3339(utc), "2025-06-12T07:00:00.000Z");
  // The offset is -19800 seconds, which takes 12:00:05.042 UTC back to 06:30:05.042.
  EXPECT_EQ(time::rfc3339(must(time::civil_time(afternoon(), -(5 * 3600 + 30 * 60)))),
            "2025-06-11T06:30:05.042-05:30");

  // The number is the milliseconds past 07:00 UTC. A fraction of .5 means 500, and digits beyond
  // the third are cut, so .123456 gives 123.
  const std::pair<const char*, std::int64_t> read[] = {
      {"2025-06-12T07:00:00.000Z", 0},
      {"2025-06-12t09:00:00+02:00", 0},
      {"2025-06-12T07:00:00.5z", 500},
      {"2025-06-12T03:30:00.123456-03:30", 123},
  };
  const auto base = must(time::unix_ms(utc));
  for (const auto& [text, extra] : read) {
    EXPECT_EQ(must(time::unix_ms(must(time::parse_rfc3339(text)))), base + extra) << text;
  }
  // Parsing keeps the offset it read, so the text comes back in local time and not in UTC.
  EXPECT_EQ(time::rfc3339(must(time::parse_rfc3339("2025-06-12T09:00:00+02:00"))),
            "2025-06-12T09:00:00.000+02:00");

  // Each text breaks one rule, such as a space for the T, a missing offset, missing seconds, a dot
  // without digits or an offset without its colon.
  for (const char* bad :
       {"2025-06-12 07:00:00Z", "2025-06-12T07:00:00", "2025-06-12T24:00:00Z", "2025-06-12T07:00Z",
        "2025-06-12T07:00:00.Z", "2025-06-12T07:00:00+0200", "2025-06-12T07:00:00Z ", "tomorrow"}) {
    EXPECT_TRUE(must_fail(time::parse_rfc3339(bad)).is(time::TimeError::invalid)) << bad;
  }
}

}  // namespace
}  // namespace platform
