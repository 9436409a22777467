/*
 * Checks the timeline's model, which works on plain data and numbers without drawing. JSON props
 * become a Set of marks and labels; bake() and drawn() blend a Set with its predecessor, and
 * axis() maps positions from 0 to 1 onto pixels. The name layout, hit test and keyboard order
 * build on the same Set and identify marks by index.
 */
#include "ravu/core/ui/timeline.hpp"

#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"

namespace ravu::ui::timeline {
namespace {

namespace json = platform::json;

Set set_of(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.has_value());
  return read(value->as_object());
}

TEST(TimelineModel, PropsAreReadWithDefaultsClampsAndTheLastOfARepeatedKey) {
  auto set = set_of(
      R"({"marks":[{"key":"a","at":1.5,"width":-2,"name":"","opacity":3,"pressable":true},"odd",{"key":"a","at":-1,"tip":"Sent","glow":"yes"}],"labels":{"key":"x"}})");
  // The string "odd" still takes a place as a mark with default values, so indexes match the
  // incoming array.
  ASSERT_EQ(set.marks.size(), 3U);
  EXPECT_EQ(set.marks[0].at, 1);
  EXPECT_EQ(set.marks[0].width, 0);
  EXPECT_EQ(set.marks[0].opacity, 1);
  EXPECT_FALSE(set.marks[0].name.has_value());
  EXPECT_EQ(set.marks[1].key, "");
  EXPECT_EQ(set.marks[1].width, 5);
  EXPECT_FALSE(set.marks[2].glow);
  // Keys may repeat, and lookup by key returns the last one. The labels value is an object rather
  // than an array, so it reads as empty.
  EXPECT_EQ(set.mark("a"), &set.marks[2]);
  EXPECT_TRUE(set.labels.empty());
  auto labels = set_of(R"({"labels":[{"key":"m","text":"May","anchor":2,"tick":true}]})");
  ASSERT_EQ(labels.labels.size(), 1U);
  EXPECT_EQ(labels.labels[0].anchor, 1);
  EXPECT_TRUE(labels.labels[0].tick);
}

TEST(TimelineModel, OnlyAPulseChangeLeavesTheDataTheSame) {
  auto a = set_of(R"({"marks":[{"key":"a","at":0.5}],"labels":[{"key":"l","text":"Mon"}]})");
  // A pulse alone must not count as new data, while a moved mark, a changed label or an added mark
  // does.
  EXPECT_TRUE(same_data(
      a,
      set_of(
          R"({"marks":[{"key":"a","at":0.5,"pulse":true}],"labels":[{"key":"l","text":"Mon"}]})")));
  EXPECT_FALSE(same_data(
      a, set_of(R"({"marks":[{"key":"a","at":0.6}],"labels":[{"key":"l","text":"Mon"}]})")));
  EXPECT_FALSE(same_data(
      a, set_of(R"({"marks":[{"key":"a","at":0.5}],"labels":[{"key":"l","text":"Tue"}]})")));
  EXPECT_FALSE(same_data(
      a,
      set_of(
          R"({"marks":[{"key":"a","at":0.5},{"key":"b"}],"labels":[{"key":"l","text":"Mon"}]})")));
}

TEST(TimelineModel, AnInterruptedTransitionContinuesFromWhereItWas) {
  auto from = set_of(
      R"({"marks":[{"key":"a","at":0,"width":4}],"labels":[{"key":"l","at":0,"anchor":0}]})");
  auto current = set_of(
      R"({"marks":[{"key":"a","at":1,"width":8},{"key":"new","at":0.3}],"labels":[{"key":"l","at":1,"anchor":1}]})");
  current.name_flags = std::vector<bool>{true, true};
  // Rewrites `current` to what was on screen a quarter of the way: the width becomes 4 + (8 - 4) *
  // 0.25 = 5. "new" has no predecessor and keeps 0.3. The stored name flags are cleared because
  // they belonged to the old positions.
  bake(current, from, 0.25);
  EXPECT_DOUBLE_EQ(current.marks[0].at, 0.25);
  EXPECT_DOUBLE_EQ(current.marks[0].width, 5);
  EXPECT_DOUBLE_EQ(current.marks[1].at, 0.3);
  EXPECT_DOUBLE_EQ(current.labels[0].anchor, 0.25);
  EXPECT_FALSE(current.name_flags.has_value());
}

TEST(TimelineModel, ProgressStartsAtTheFirstFrameAndEndsClamped) {
  // Zero means not started: the first call stores its own time and returns 0. Later, (121000 -
  // 1000) / 240000 gives 0.5. A duration of zero is finished at once.
  std::int64_t start = 0;
  EXPECT_EQ(progress(1000, start, 240000), 0);
  EXPECT_EQ(start, 1000);
  EXPECT_DOUBLE_EQ(progress(121000, start, 240000), 0.5);
  EXPECT_EQ(progress(900000, start, 240000), 1);
  EXPECT_EQ(progress(0, start, 0), 1);
}

TEST(TimelineModel, TheAxisKeepsItsInsetAndRoomAndLeavesFortyPixelsBelow) {
  auto plain = axis(400, 160, {});
  EXPECT_EQ(plain.start, 24);
  EXPECT_EQ(plain.end, 376);
  EXPECT_EQ(plain.y, 96);
  // The end gives up both inset and room: 400 - 10 - 30 = 360.
  auto named = axis(400, 160, {.inset = 10, .room = 30, .line = 120});
  EXPECT_EQ(named.start, 10);
  EXPECT_EQ(named.end, 360);
  EXPECT_EQ(named.y, 120);
  // A line at 120 would leave no space in a height of 100, so it is held at 100 - 40 = 60.
  EXPECT_EQ(axis(400, 100, {.line = 120}).y, 60);
  // 30 - 24 = 6 would lie left of the start, so the end stops at 24 and the axis has no length.
  EXPECT_EQ(axis(30, 160, {}).end, 24);
  EXPECT_EQ(plain.x_of(0), 24);
}

TEST(TimelineModel, ADrawnMarkBlendsFromItsPreviousSelfAndKeepsChangedTexts) {
  auto old = set_of(R"({"marks":[{"key":"a","at":0,"name":"Sent","picture":"a.svg"}]})");
  auto now = set_of(R"({"marks":[{"key":"a","at":1,"name":"Read","width":9}]})");
  auto line = axis(248, 160, {});
  // The axis runs from 24 to 224, so halfway is 124. The old mark has the default width 5, which
  // gives 7 on the way to 9. The old mark is kept because its name differs, so that both texts can
  // be shown during the change.
  auto half = drawn(now.marks[0], &old.marks[0], false, line, 0.5);
  EXPECT_DOUBLE_EQ(half.x, 124);
  EXPECT_DOUBLE_EQ(half.width, 7);
  EXPECT_EQ(half.previous, &old.marks[0]);
  EXPECT_DOUBLE_EQ(half.text_progress, 0.5);
  EXPECT_EQ(half.previous_picture, "a.svg");
  EXPECT_DOUBLE_EQ(half.picture_progress, 0.5);
  // Reduced motion goes straight to the final place and keeps no previous text.
  auto reduced = drawn(now.marks[0], &old.marks[0], true, line, 0.5);
  EXPECT_DOUBLE_EQ(reduced.x, 224);
  EXPECT_EQ(reduced.previous, nullptr);
  auto same = set_of(R"({"marks":[{"key":"a","at":0.5,"name":"Read","width":9}]})");
  EXPECT_EQ(drawn(now.marks[0], &same.marks[0], false, line, 0.5).previous, nullptr);
}

// Name boxes 60 wide and 20 high above each mark.
Box box_of(const Mark&, double x) { return {x - 30, 40, 60, 20}; }

TEST(TimelineModel, AYieldingNameGivesWayToLaterNamesAndToOtherMarks) {
  auto line = axis(248, 160, {});  // 200 px long.
  auto set = set_of(
      R"({"marks":[{"key":"early","at":0.4,"name":"Early","yields":true},{"key":"late","at":0.6,"name":"Late","yields":true},{"key":"far","at":0,"name":"Far","yields":true},{"key":"dot","at":0.15}]})");
  // "Early" spans 74 to 134 and "Late" 114 to 174, so the earlier name gives way. "Far" ends at
  // 54, where the dot sits. The dot has no name, so its flag is false as well.
  auto flags = lay_names(set, line, box_of);
  EXPECT_EQ(flags, (std::vector<bool>{false, true, false, false}));
  // A name that does not yield shows whatever it overlaps.
  auto fixed =
      set_of(R"({"marks":[{"key":"a","at":0.5,"name":"A"},{"key":"b","at":0.55,"name":"B"}]})");
  EXPECT_EQ(lay_names(fixed, line, box_of), (std::vector<bool>{true, true}));
}

TEST(TimelineModel, APressableNamedMarkIsHitWideAndUpToItsNames) {
  auto line = axis(248, 160, {});
  auto set = set_of(
      R"({"marks":[{"key":"named","at":0.5,"name":"Sent","pressable":true},{"key":"quiet","at":0.9},{"key":"tipped","at":0.9,"tip":"Later"}]})");
  auto top = [](const Mark&) { return 50.0; };
  double x = line.x_of(0.5), centre = line.y + 0.5;
  // The hit area reaches 40 pixels to either side, and upwards to the top of the name at 50.
  EXPECT_EQ(hit(set, line, x + 39, centre, top), 0);
  EXPECT_EQ(hit(set, line, x + 41, centre, top), -1);
  EXPECT_EQ(hit(set, line, x, 51, top), 0);
  EXPECT_EQ(hit(set, line, x, 49, top), -1);
  // Two marks share this place. The one with a tip is found although it is not pressable.
  EXPECT_EQ(hit(set, line, line.x_of(0.9), centre, top), 2);
}

TEST(TimelineModel, KeyboardFocusMovesAmongPressableMarksOnly) {
  auto set = set_of(
      R"({"marks":[{"key":"a","pressable":true},{"key":"b"},{"key":"c","pressable":true,"tip":"C"},{"key":"d"}]})");
  // An index of -1 means nothing has focus, so going back starts at the last mark. Running off
  // either end gives -1 instead of wrapping round.
  EXPECT_EQ(next_pressable(set, -1, -1), 2);
  EXPECT_EQ(next_pressable(set, -1, 1), 0);
  EXPECT_EQ(next_pressable(set, 0, 1), 2);
  EXPECT_EQ(next_pressable(set, 2, 1), -1);
  EXPECT_EQ(next_pressable(set, 0, -1), -1);
  // A tip is spoken in preference to the key, which is the fallback.
  EXPECT_EQ(spoken(set.marks[2]), "C");
  EXPECT_EQ(spoken(set.marks[1]), "b");
}

}  // namespace
}  // namespace ravu::ui::timeline
