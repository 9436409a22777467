/*
 * Checks the key help: how a row's key text splits into caps, which rows a member sees, and the
 * order that fills two columns.
 */
#include "src/main_view/overlays/key_help.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zarno::main_view::dialogs {
namespace {

// Puts a bar before caps flagged as `alternative`, so a separator cannot be mistaken for a key
// with the same text.
std::vector<std::string> texts(const std::vector<KeyCap>& caps) {
  std::vector<std::string> result;
  for (const auto& cap : caps) result.push_back(cap.alternative ? "|" + cap.key : cap.key);
  return result;
}

TEST(KeyHelp, CapsSplitAlternativesAndKeys) {
  using Texts = std::vector<std::string>;
  // Two spaces part alternatives and one space parts keys pressed in turn, so `g s  g d` gives g,
  // s, a separator, g, d.
  EXPECT_EQ(texts(caps("g s  g d  g f  g e")),
            (Texts{"g", "s", "|·", "g", "d", "|·", "g", "f", "|·", "g", "e"}));
  EXPECT_EQ(texts(caps("↑ ↓  j k")), (Texts{"↑", "↓", "|·", "j", "k"}));
  EXPECT_EQ(texts(caps("1–n")), (Texts{"1–n"}));
  EXPECT_EQ(texts(caps(bindings().front().keys)), (Texts{"/", "|·", "Ctrl+F"}));
}

TEST(KeyHelp, ReadersSeeOnlyTheRowsThatChangeNoMail) {
  const auto all = shown_bindings(true);
  ASSERT_EQ(all.size(), 24U);
  EXPECT_EQ(all[1].keys, "Ctrl+K");
  EXPECT_EQ(all[21].keys, "Ctrl+↵");

  // A reader gets 11 of the 24 rows. Navigation, search and help stay.
  const auto readers = shown_bindings(false);
  std::vector<std::string> keys;
  for (const auto& row : readers) keys.push_back(row.keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"/  Ctrl+F", "Ctrl+K", "1–n", "s", "⇧S", "↑ ↓  j k",
                                            "↵", "o  ⇧S", ",", "?", "esc"}));
}

TEST(KeyHelp, TwoColumnsReadDownThenAcross) {
  const auto order = [](std::size_t n) {
    std::string across;
    for (const auto at : down_then_across(n)) across += std::to_string(at) + " ";
    return across;
  };
  // With 11 rows the left column takes 0 to 5 and the right 6 to 10, so the odd row, 5, comes last
  // with nothing beside it.
  EXPECT_EQ(order(11), "0 6 1 7 2 8 3 9 4 10 5 ");
  EXPECT_EQ(order(4), "0 2 1 3 ");
  EXPECT_EQ(order(1), "0 ");
  EXPECT_EQ(order(0), "");
  EXPECT_EQ(down_then_across(24).size(), 24U);
}

}  // namespace
}  // namespace zarno::main_view::dialogs
