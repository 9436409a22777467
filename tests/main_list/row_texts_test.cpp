#include "src/main_view/list/row_texts.hpp"

#include <gtest/gtest.h>

namespace zarno::main_view::stream {
namespace {

// 2025-03-05 12:00 UTC, in a zone one hour east of UTC.
const time::Zone kZone{.now = [] { return std::int64_t{1741176000}; },
                       .utc_offset_at = [](std::int64_t) -> Result<std::int32_t> { return 3600; }};

TEST(FaceColor, HashesTheLowerCasedNameIntoFiveColours) {
  EXPECT_EQ(face_color("abc"), "sky");
  EXPECT_EQ(face_color("ABC"), "sky");
  EXPECT_EQ(face_color("a"), "blue");
  EXPECT_EQ(face_color(""), "coral");
  EXPECT_EQ(face_color(std::nullopt), "coral");
}

TEST(Dates, GiveShortAndFullTextsOrNothing) {
  auto texts = dates(kZone, 1741176000, time::Clock::h24);
  EXPECT_EQ(texts.short_text, "13:00");
  EXPECT_EQ(texts.full, time::when_full(kZone, 1741176000, time::Clock::h24).value());
  EXPECT_EQ(dates(kZone, std::nullopt, time::Clock::h24), DateTexts{});
  auto failing = [](const time::Zone&, std::int64_t, time::Clock) -> Result<std::string> {
    return platform::fail("invalid date");
  };
  EXPECT_EQ(dates(kZone, 1741176000, time::Clock::h24, failing), DateTexts{});
}

TEST(Until, ShowsTheLongLocalTimeOrNothing) {
  EXPECT_EQ(until(kZone, "2025-03-04T09:00:00+01:00", time::Clock::h24),
            "until " + time::when_long(kZone, 1741075200, time::Clock::h24).value());
  EXPECT_EQ(until(kZone, "tomorrow", time::Clock::h24), "");
  EXPECT_EQ(until(kZone, std::nullopt, time::Clock::h24), "");
}

}  // namespace
}  // namespace zarno::main_view::stream
