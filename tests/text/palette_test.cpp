/*
 * Checks which places a palette offers for a typed text and which one of them is lit. palette_hits
 * joins the views, the saved searches and the settings into one ordered list of places, and
 * palette_lit then picks from whatever list it is handed, so the tests can pass it full, shortened
 * or empty lists. query_terms is checked apart from these, on the plain words of a query. The
 * fixtures are shared and their order matters, since several expectations refer to them by index.
 */
#include "src/text/palette.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zarno::text {
namespace {

using model::ViewPalette;

model::WorkflowViewResponse view(std::string name, std::string label, ViewPalette palette) {
  return {.name = std::move(name), .label = std::move(label), .icon = "inbox", .palette = palette};
}

// The receipts view comes first here but is offered after the tile views, which shows that
// palette_hits orders by palette kind and keeps the given order within a kind. The hidden view is
// not offered at all.
const std::vector<model::WorkflowViewResponse> kViews = {
    view("receipts", "Receipts", ViewPalette::more),
    view("inbox", "Inbox", ViewPalette::tile),
    view("archive", "Archive", ViewPalette::hidden),
    view("soon", "Read LATER", ViewPalette::tile),
};

// Expectations use the positions 0, 1 and 6, and the glyph list below runs parallel to this one,
// so a list added or moved here needs both adjusted.
const std::vector<Search> kLists = {
    {"Later", "state:later -tag:role:trash -tag:role:junk"},
    {"Pinned", "tag:is:pinned -tag:role:trash -tag:role:junk"},
    {"All Files", "is:file"},
    {"Sent", "tag:dir:sent"},
    {"Drafts", "is:draft"},
    {"Declined", "is:screened-out"},
    {"Everything", "-tag:role:trash -tag:role:junk"},
    {"Trash", "tag:role:trash"},
};

std::vector<std::string> keys(const std::vector<Place>& places) {
  std::vector<std::string> result;
  for (const auto& place : places) result.push_back(place.key);
  return result;
}

TEST(PaletteHits, OffersEverythingInOrderForAnEmptyText) {
  const auto places = palette_hits(kViews, kLists, "");
  // Twelve places in all: three views, eight lists, then the settings.
  EXPECT_EQ(keys(places), (std::vector<std::string>{
                              "view:inbox", "view:soon", "view:receipts", "more:" + kLists[0].query,
                              "more:" + kLists[1].query, "more:is:file", "more:tag:dir:sent",
                              "more:is:draft", "more:is:screened-out", "more:" + kLists[6].query,
                              "more:tag:role:trash", "settings"}));
  const std::vector<std::string> glyphs = {"later", "pin",    "file", "send",
                                           "draft", "shield", "all",  "trash"};
  for (std::size_t i = 0; i < kLists.size(); ++i) {
    // The three views come first, so list i is found at place 3 + i. Its glyph follows from its
    // query or label, as a Search carries no icon here.
    EXPECT_EQ(places[3 + i].glyph, glyphs[i]) << kLists[i].label;
    EXPECT_EQ(places[3 + i].label, kLists[i].label);
  }
  EXPECT_EQ(places.front(), (Place{"view:inbox", "Inbox", "inbox"}));
  EXPECT_EQ(places.back(), (Place{"settings", "Settings", "settings"}));
}

TEST(PaletteHits, MatchesTheTrimmedTextInAnyCase) {
  // The typed text must occur whole within a label: "tings x" finds nothing although "tings" is
  // part of Settings. "LATER" matches both "Read LATER" and "Later", "arch" does not bring back
  // the hidden view, and blanks alone count as no text.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"  LATER ", {"view:soon", "more:" + kLists[0].query}},
      {"Settings", {"settings"}},
      {"set", {"settings"}},
      {"tings x", {}},
      {"rec", {"view:receipts"}},
      {"arch", {}},
      {"   ", keys(palette_hits(kViews, kLists, ""))},
  };
  for (const auto& [typed, expected] : cases) {
    EXPECT_EQ(keys(palette_hits(kViews, kLists, typed)), expected) << typed;
  }
  // A typed query offers every place, not only those whose label holds it.
  EXPECT_EQ(palette_hits(kViews, kLists, "from:ann"), palette_hits(kViews, kLists, ""));
}

TEST(PaletteLit, FollowsTheStepThenTheTypingThenTheScreen) {
  const auto places = palette_hits(kViews, kLists, "");
  const auto later = "more:" + kLists[0].query;
  // Reduces the lit place to its key, so that a case can be compared with a plain text or with
  // nothing.
  const auto lit_key = [&](std::span<const Place> shown, std::string_view typed,
                           std::string_view current, std::string_view more,
                           std::optional<std::size_t> step) -> std::optional<std::string> {
    const auto lit = palette_lit(shown, typed, current, more, step);
    if (!lit) return std::nullopt;
    return lit->key;
  };
  // A step counts from zero and beats the current screen: 2 is the third place. Past the end of
  // the shown places, as with 7 of 5, nothing is lit.
  EXPECT_EQ(lit_key(places, "", "inbox", "", 2), "view:receipts");
  EXPECT_EQ(lit_key(std::span(places).first(5), "", "inbox", "", 7), std::nullopt);
  // A typed query lights nothing by itself, but the next case shows that a step still does.
  EXPECT_EQ(lit_key(places, "from:ann", "inbox", "", std::nullopt), std::nullopt);
  EXPECT_EQ(lit_key(places, "from:ann", "inbox", "", 0), "view:inbox");
  // Plain typing lights the first place it is given without matching again, so the caller must
  // pass the list already narrowed by palette_hits.
  EXPECT_EQ(lit_key(places, "rec", "inbox", "", std::nullopt), "view:inbox");
  EXPECT_EQ(lit_key({}, "rec", "inbox", "", std::nullopt), std::nullopt);
  EXPECT_EQ(lit_key(places, " ", "inbox", "", std::nullopt), "view:inbox");
  EXPECT_EQ(lit_key(places, "", "inbox", kLists[0].query, std::nullopt), later);
  // The open list is not among the places shown for "sent", and no other place is lit in its
  // stead.
  EXPECT_EQ(
      lit_key(palette_hits(kViews, kLists, "sent"), "", "inbox", kLists[0].query, std::nullopt),
      std::nullopt);
  EXPECT_EQ(lit_key(places, "", "gone", "", std::nullopt), std::nullopt);
}

TEST(QueryTerms, KeepsPlainWordsOnly) {
  // Terms with a colon or a leading minus are dropped. The kept words hold their case and are not
  // merged, so "invoice" and "Invoice" both remain.
  EXPECT_EQ(query_terms("invoice  from:ann -draft 2024 Invoice"),
            (std::vector<std::string_view>{"invoice", "2024", "Invoice"}));
  EXPECT_EQ(query_terms(""), std::vector<std::string_view>{});
  EXPECT_EQ(query_terms(" has:attachment\t-x "), std::vector<std::string_view>{});
}

}  // namespace
}  // namespace zarno::text
