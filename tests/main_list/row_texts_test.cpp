/*
 * Checks the small texts and sender faces drawn for list rows: a colour hashed from a name, date
 * texts, an "until" text and up to three faces. The time tests share one fixed zone, so expected
 * texts do not depend on the machine's clock. Input that is absent or cannot be read gives empty
 * texts, not an error.
 */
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
  // 12:00 UTC plus the zone's 3600 seconds.
  EXPECT_EQ(texts.short_text, "13:00");
  EXPECT_EQ(texts.full, time::when_full(kZone, 1741176000, time::Clock::h24).value());
  EXPECT_EQ(dates(kZone, std::nullopt, time::Clock::h24), DateTexts{});
  // The formatter can be passed in, which lets the test stage a failure; the short text is then
  // dropped along with the full one.
  auto failing = [](const time::Zone&, std::int64_t, time::Clock) -> Result<std::string> {
    return platform::fail("invalid date");
  };
  EXPECT_EQ(dates(kZone, 1741176000, time::Clock::h24, failing), DateTexts{});
}

TEST(Until, ShowsTheLongLocalTimeOrNothing) {
  // 09:00 at +01:00 is 08:00 UTC, 28 hours before the zone's now: 1741176000 - 100800 =
  // 1741075200.
  EXPECT_EQ(until(kZone, "2025-03-04T09:00:00+01:00", time::Clock::h24),
            "until " + time::when_long(kZone, 1741075200, time::Clock::h24).value());
  EXPECT_EQ(until(kZone, "tomorrow", time::Clock::h24), "");
  EXPECT_EQ(until(kZone, std::nullopt, time::Clock::h24), "");
}

}  // namespace
}  // namespace zarno::main_view::stream

namespace zarno::main_view::stream {
namespace {

TEST(ScreenerFaces, TakeThreeDistinctSendersInRowOrder) {
  std::vector<model::ViewMessage> rows;
  for (int i = 0; i < 40; ++i) {
    rows.push_back({.message_id = "a", .from = "ann@example.org", .from_name = "Ann North"});
  }
  auto one = screener_faces(rows);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].initials, "A");
  EXPECT_EQ(one[0].color, face_color("ann@example.org"));

  // The first row has no address, so its name becomes the key, and its initial must be cut by
  // character, as É takes two bytes in UTF-8. Row 3 has neither and gives no face; dee comes after
  // three faces are found.
  rows = {{.message_id = "1", .from_name = "Ébo Lane"},
          {.message_id = "2", .from = "bob@example.org"},
          {.message_id = "3"},
          {.message_id = "4", .from = "cy@example.org"},
          {.message_id = "5", .from = "dee@example.org"}};
  auto three = screener_faces(rows);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0].key, "Ébo Lane");
  EXPECT_EQ(three[0].initials, "É");
  EXPECT_EQ(three[0].color, face_color("Ébo Lane"));
  EXPECT_EQ(three[2].key, "cy@example.org");
  EXPECT_TRUE(screener_faces({}).empty());
}

}  // namespace
}  // namespace zarno::main_view::stream
