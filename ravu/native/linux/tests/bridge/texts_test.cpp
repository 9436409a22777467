/*
 * Checks two text helpers without a display: the escaping of strings for JSON and scripts, and the
 * reading and testing of window drag rectangles.
 */
#include <gtest/gtest.h>

#include "ravu/native/linux/bridge/drag_regions.hpp"
#include "ravu/native/linux/bridge/json_escape.hpp"

namespace ravu::native {
namespace {

TEST(JsonEscape, EscapesWhatPagesAndParsersCannotTakeRaw) {
  // With the slash escaped, "</script>" cannot appear in the output.
  EXPECT_EQ(escape_json(R"(a"b\c/d)"), R"(a\"b\\c\/d)");
  EXPECT_EQ(escape_json("tab\there\x01"), "tab\\u0009here\\u0001");
  EXPECT_EQ(escape_json("line\u2028para\u2029"), "line\\u2028para\\u2029");
  // U+2027 shares its first two bytes with U+2028, so the third byte must decide.
  EXPECT_EQ(escape_json("caf\u00e9 \u2027"), "caf\u00e9 \u2027");
  EXPECT_EQ(escape_json("cut \xE2\x80"), "cut \xE2\x80") << "a separator cut short is copied";
  EXPECT_EQ(escape_json("line\nfeed\r"), "line\\u000afeed\\u000d");
}

TEST(DragRegions, ANoDragRectangleWinsAndEdgesAreHalfOpen) {
  std::vector<Rect> drag{{0, 0, 100, 30}}, no_drag{{80, 0, 20, 30}};
  EXPECT_TRUE(drag_regions_contain(drag, no_drag, 0, 0));
  EXPECT_FALSE(drag_regions_contain(drag, no_drag, 85, 10));
  // The rectangle covers x from 0 up to but not including 100.
  EXPECT_FALSE(drag_regions_contain(drag, {}, 100, 10));
  EXPECT_FALSE(drag_regions_contain({}, {}, 5, 5));
}

TEST(DragRegions, MessagesOfAnotherShapeAreRefused) {
  EXPECT_EQ(parse_drag_regions(R"({"rects":[{"x":1,"y":2,"w":3.5,"h":4}],"t":"k"})"),
            (std::vector<Rect>{{1, 2, 3.5, 4}}));
  // An empty list is a valid message and differs from a refused one, which gives nullopt.
  EXPECT_EQ(parse_drag_regions(R"({"rects":[]})"), std::vector<Rect>{});
  for (auto bad :
       {R"([])", R"({"rects":{}})", R"({"rects":[1]})", R"({"rects":[{"x":1,"y":2,"w":3}]})",
        R"({"rects":[{"x":1,"y":2,"w":"3","h":4}]})", "not json"}) {
    EXPECT_EQ(parse_drag_regions(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace ravu::native
