/*
 * Checks the ready-made row values that the overlays and the palette draw. The first two tests
 * cover the choices of a time limit and the help lines, including how these are numbered for two
 * columns. The last one feeds `destination` with shared `RowFacts` and compares a counted tile,
 * the Requests tile and a place that is no tile.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/main_view/overlays/overlay_rows.hpp"
#include "src/main_view/palette/destinations.hpp"

namespace zarno::main_view {
namespace {

TEST(OverlayRows, TheChosenOptionIsOnAndFilled) {
  const auto rows = dialogs::until_rows(Until::week);
  ASSERT_EQ(rows.size(), 5U);
  EXPECT_EQ(rows[3].key, "week");
  EXPECT_EQ(rows[3].glyph, UntilGlyph::week);
  EXPECT_TRUE(rows[3].on);
  EXPECT_EQ(rows[3].fill, "accent.select");
  EXPECT_FALSE(rows[0].on);
  EXPECT_EQ(rows[0].fill, "bg.panel");
  // With nothing chosen no row is on; there is no default choice.
  for (const auto& row : dialogs::until_rows(std::nullopt)) EXPECT_FALSE(row.on) << row.key;
}

TEST(OverlayRows, HelpLinesAreNumberedBeforeTheyAreLaidOut) {
  const auto rows = dialogs::help_rows(false);
  ASSERT_EQ(rows.size(), 11U);
  EXPECT_EQ(rows[0].at, "0");
  EXPECT_EQ(rows[1].at, "6");
  EXPECT_EQ(rows[10].at, "5");
  const auto& slash = rows[0].caps;
  ASSERT_EQ(slash.size(), 3U);
  EXPECT_EQ(slash[1].at, "1");
  EXPECT_TRUE(slash[1].or_);
  EXPECT_EQ(slash[2].key, "Ctrl+F");
  EXPECT_EQ(dialogs::help_rows(true)[1].what, "the private note");
  // One column keeps the lines in their own order.
  EXPECT_EQ(dialogs::help_rows(true, 1)[1].what, "jump to a view");
}

TEST(PlaceRows, TilesShowTheirCountsAndOtherPlacesTheirLabel) {
  // The position in this list gives a tile its number, so Inbox is "1".
  const std::vector<std::string> tiles = {"inbox", "requests"};
  const palette::Counts counts = {{"inbox", {.total = 40, .unread = 12}},
                                  {"requests", {.total = 3}}};
  const std::set<std::string> fresh = {"inbox"};
  const palette::RowFacts facts{.tiles = tiles,
                                .counts = counts,
                                .requests_waiting = 3,
                                .current = "view:inbox",
                                .fresh = fresh};

  const auto inbox = palette::destination({"view:inbox", "Inbox", "inbox"}, facts);
  EXPECT_EQ(inbox.number, "1");
  EXPECT_EQ(inbox.count, "/ 40");
  EXPECT_EQ(inbox.unread_shown, "12");
  EXPECT_EQ(inbox.pill, "Inbox  12");
  EXPECT_EQ(inbox.spoken, "Inbox, 12 unread");
  EXPECT_EQ(inbox.dot, "accent");
  EXPECT_EQ(inbox.badge, "accent");
  EXPECT_EQ(inbox.tint, Tint::blue);
  EXPECT_TRUE(inbox.current);
  EXPECT_EQ(inbox.lit_fill, "accent.select");

  const auto requests = palette::destination({"view:requests", "Requests", "shield"}, facts);
  // Requests has no unread count set, yet shows 3: it reports those waiting, and its texts say so
  // instead of "unread".
  EXPECT_EQ(requests.unread_shown, "3");
  EXPECT_EQ(requests.pill, "3 requests");
  EXPECT_EQ(requests.spoken, "Requests, 3 waiting");
  EXPECT_EQ(requests.glyph, Glyph::shield);
  EXPECT_FALSE(requests.current);

  const auto later = palette::destination({"more:state:later", "Later", "later"}, facts);
  EXPECT_EQ(later.number, "");
  EXPECT_EQ(later.pill, "Later");
  EXPECT_EQ(later.spoken, "Later");
  EXPECT_EQ(later.tint, Tint::none);
  // The copy differs from `facts` in the phone flag alone. Later has no tint on the desktop and is
  // amber on the phone, while the Inbox tile above is blue without the flag.
  auto phone = facts;
  phone.phone = true;
  EXPECT_EQ(palette::destination({"more:state:later", "Later", "later"}, phone).tint, Tint::amber);
}

}  // namespace
}  // namespace zarno::main_view
