/*
 * Checks the hold dialog's choices against a fixed present: which can be confirmed, what warning a
 * day gets, and the UTC moment each choice stands for. `zone_at` supplies the clock and the
 * offset, so no result depends on the real time. The last test covers the wording of the purge
 * question.
 */
#include "src/main_view/overlays/hold.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/src/time.hpp"
#include "platform/tests/support/results.hpp"

namespace zarno::main_view::dialogs {
namespace {

constexpr std::int32_t kPlusTwo = 2 * 3600;

// A zone at UTC+02:00 whose present is 11 June 2025 at the given local time.
time::Zone zone_at(unsigned hour, unsigned minute) {
  // Local time and offset go in together, so noon here is 10:00 UTC. The division turns
  // milliseconds into the seconds that the zone's clock returns.
  const auto now =
      must(platform::time::unix_ms({{2025, 6, 11}, hour, minute, 0, 0, kPlusTwo})) / 1000;
  // The offset is the same for every moment, so no clock change can shift the expected times.
  return {[now] { return now; }, [](std::int64_t) -> Result<std::int32_t> { return kPlusTwo; }};
}

TEST(HoldDialog, OnlyAPickedDayInTheFutureCanBeConfirmed) {
  const auto morning = zone_at(8, 59);
  const auto noon = zone_at(12, 0);
  struct Case {
    // Held by reference, so the zones must be named locals that outlive the cases.
    const time::Zone& zone;
    std::string until, day;
    bool bad;
    std::string_view warning;
  };
  const std::string_view gone = "That date has gone — pick a later one.";
  // A picked day stands for 09:00 local time. On 11 June it is therefore still ahead at 8:59 but
  // gone at noon. Text that is no date gets the same warning, and a day left over under "week" is
  // ignored.
  const Case cases[] = {
      {noon, "day", "", true, ""},
      {noon, "day", "2025-06-10", true, gone},
      {noon, "day", "2025-06-11", true, gone},
      {morning, "day", "2025-06-11", false, ""},
      {noon, "day", "2025-06-12", false, ""},
      {noon, "day", "12 June", true, gone},
      {noon, "week", "2025-06-10", false, ""},
      {noon, "none", "", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hold_bad(c.zone, c.until, c.day), c.bad) << c.until << " " << c.day;
    EXPECT_EQ(day_warning(c.zone, c.until, c.day), c.warning) << c.until << " " << c.day;
  }
}

TEST(HoldDialog, ChoicesGiveTheirMoments) {
  const auto zone = zone_at(17, 59);
  EXPECT_EQ(must(hold_until(zone, "none", "")), std::nullopt);
  EXPECT_EQ(must(hold_until(zone, "today", "")), "2025-06-11T16:00:00.000Z");
  // Today means 18:00 local, which is 16:00 UTC. Once that hour has come it moves to 21:00 local,
  // or 19:00 UTC.
  EXPECT_EQ(must(hold_until(zone_at(18, 0), "today", "")), "2025-06-11T19:00:00.000Z");
  EXPECT_EQ(must(hold_until(zone, "tomorrow", "")), "2025-06-12T07:00:00.000Z");
  EXPECT_EQ(must(hold_until(zone, "week", "")), "2025-06-18T07:00:00.000Z");
  EXPECT_EQ(must(hold_until(zone, "day", "2025-07-01")), "2025-07-01T07:00:00.000Z");
  EXPECT_EQ(must_fail(hold_until(zone, "day", "soon")).text(), "invalid date");
  EXPECT_EQ(must_fail(hold_until(zone, "someday", "")).text(), "unknown hold-until choice");
}

TEST(HoldDialog, PurgeAsksInTheNumberOfConversations) {
  EXPECT_EQ(purge_message(1), "Delete this conversation forever? This cannot be undone.");
  EXPECT_EQ(purge_message(3), "Delete these 3 conversations forever? This cannot be undone.");
}

}  // namespace
}  // namespace zarno::main_view::dialogs
