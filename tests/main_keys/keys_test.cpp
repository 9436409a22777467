#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/main_view/keys/chord.hpp"
#include "src/main_view/keys/cursor.hpp"
#include "src/main_view/list/shown.hpp"

namespace zarno::main_view::keys {
namespace {

TEST(Chord, LettersNameTheBuiltInListsAndDigitsOnlyTakeTheChord) {
  EXPECT_EQ(chord_list("s")->query, "tag:dir:sent");
  EXPECT_EQ(chord_list("d")->query, "is:draft");
  EXPECT_EQ(chord_list("f")->query, "is:file");
  EXPECT_EQ(chord_list("e")->query, "-tag:role:trash -tag:role:junk");
  EXPECT_EQ(chord_list("2"), nullptr);
  for (const auto* key : {"s", "d", "f", "e", "1", "9"}) EXPECT_TRUE(answers_chord(key)) << key;
  for (const auto* key : {"x", "j", "0", "g", "", "ss"}) EXPECT_FALSE(answers_chord(key)) << key;
}

// The keys' own times judge the chord whenever both have them, whatever the timer said; without
// them the timer does.
TEST(Chord, TheSecondKeyCountsFromTheFirstKeysOwnTime) {
  constexpr std::uint32_t kLate = 0xFFFFFF00U;  // the window system's clock about to wrap round
  struct Case {
    std::optional<std::uint32_t> first, second;
    bool lapsed, in;
  };
  for (const auto [first, second, lapsed, in] : {
           Case{1000, 1100, true, true},  // typed in time, handled after the timer ran out
           Case{1000, 1999, false, true},
           Case{1000, 2000, false, false},  // a whole second after the "g"
           Case{1000, 5000, true, false},
           Case{kLate, 0x50U, true, true},  // across the wrap, 336 ms apart
           Case{1000, 900, false, false},   // not after the "g"
           Case{std::nullopt, 1100, false, true},
           Case{std::nullopt, 1100, true, false},
           Case{1000, std::nullopt, false, true},
           Case{1000, std::nullopt, true, false},
       }) {
    EXPECT_EQ(in_time(Chord{.stamp = 1, .pressed = first, .lapsed = lapsed}, second), in)
        << first.value_or(0) << " " << second.value_or(0) << " " << lapsed;
  }
}

// The rows shown with their index, as the window finds them: the later position for a repeated
// id.
Shown shown_of(const std::vector<std::string>& ids) {
  Shown shown;
  for (const auto& id : ids) {
    shown.index[id] = shown.targets.size();
    shown.targets.push_back({.id = id});
  }
  return shown;
}

TEST(Cursor, StepsStopAtTheEndsAndAGoneRowFallsBackToTheFirst) {
  const auto rows = shown_of({"a", "b", "c"});
  EXPECT_EQ(cursor_row(rows, "b"), "b");
  EXPECT_EQ(cursor_row(rows, "gone"), "a");
  EXPECT_EQ(cursor_row(rows, std::nullopt), "a");
  EXPECT_EQ(cursor_row(shown_of({}), "a"), std::nullopt);

  EXPECT_EQ(stepped(rows, "a", -1), 0U);
  EXPECT_EQ(stepped(rows, "c", 1), 2U);
  EXPECT_EQ(stepped(rows, "gone", 1), 1U);
  EXPECT_EQ(stepped(rows, "b", 1), 2U);
  EXPECT_EQ(stepped(rows, std::nullopt, 1), 1U);
  EXPECT_EQ(stepped(shown_of({}), "a", 1), std::nullopt);
  // A repeated id steps from its first row, as the list shows the cursor there.
  EXPECT_EQ(stepped(shown_of({"a", "b", "a", "c"}), "a", 1), 1U);

  EXPECT_EQ(stepped_entry(0, std::nullopt, 1), std::nullopt);
  EXPECT_EQ(stepped_entry(4, std::nullopt, -1), 0U);
  EXPECT_EQ(stepped_entry(4, 3, 1), 3U);
  EXPECT_EQ(stepped_entry(4, 0, -1), 0U);
  EXPECT_EQ(stepped_entry(4, 1, 1), 2U);
}

TEST(DigitKeys, OnlyPlainDecimalNumbersCount) {
  EXPECT_EQ(key_number("5"), 5U);
  EXPECT_EQ(key_number("+7"), 7U);
  for (const auto* text : {"", "+", "-", "-1", "1a", " 1", "99999999999999999999999"}) {
    EXPECT_EQ(key_number(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace zarno::main_view::keys
