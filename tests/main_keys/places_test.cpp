/*
 * Covers the palette from the places it finds to the rows it draws, and the marks that decide
 * which views have new mail. A workflow, a space and the typed text go into `places`, whose keys
 * are compared in order; `palette_rows` then sets those places between the search row and the
 * actions, and `lit_row` picks the one to highlight. `parse_key` turns a key back into the place
 * it names, so the key prefixes tie these steps together. The last two tests follow
 * `advance_marks` and `new_mail`, which share marks stored under "workspace/view".
 */
#include "src/main_view/palette/places.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zarno::main_view::palette {
namespace {

using model::ViewPalette;

// Leaving out `space` puts the view in "main", while passing nullopt explicitly gives it no space
// at all, which makes it belong to each of them.
model::WorkflowViewResponse view(std::string name, std::string label, ViewPalette palette,
                                 std::optional<std::string> space = "main") {
  return {.name = std::move(name),
          .label = std::move(label),
          .icon = "inbox",
          .palette = palette,
          .space = std::move(space)};
}

// Two tiles of the main space, a listed view, a hidden one, a tile of another space and the
// Requests view that belongs to every space.
model::WorkflowResponse workflow() {
  return {.views = {view("inbox", "Inbox", ViewPalette::tile),
                    view("receipts", "Receipts", ViewPalette::more),
                    view("archive", "Archive", ViewPalette::hidden),
                    view("news", "News", ViewPalette::tile, "reading"),
                    view("requests", "Requests", ViewPalette::tile, std::nullopt),
                    view("paper", "Paper", ViewPalette::tile)},
          .spaces = {{"main", "Main"}, {"reading", "Reading"}, {"work", "Work"}}};
}

const std::vector<server::api::MemberOf> kMembers = {{"ws-0000001", "Home"},
                                                     {"ws-0000002", "Shop"}};

// Reduces places to their keys, so a comparison checks which places were found and in what order,
// but not their labels.
std::vector<std::string> keys(const std::vector<text::Place>& places) {
  std::vector<std::string> result;
  for (const auto& place : places) result.push_back(place.key);
  return result;
}

TEST(PalettePlaces, TilesBelongToTheSpaceOrToEvery) {
  const auto flow = workflow();
  // The tiles keep the workflow's order, so Requests stands between Inbox and Paper. Receipts and
  // Archive are in the same space but are not tiles.
  EXPECT_EQ(tiles(&flow, "main"), (std::vector<std::string>{"inbox", "requests", "paper"}));
  EXPECT_EQ(tiles(&flow, "reading"), (std::vector<std::string>{"news", "requests"}));
  EXPECT_TRUE(tiles(nullptr, "main").empty());
}

TEST(PalettePlaces, AnEmptyTextListsEveryPlaceInOrder) {
  const auto flow = workflow();
  // The current space "reading" and the current workspace "ws-0000002" are left out of the result,
  // since they lead nowhere new. Receipts is missing too, because it belongs to "main".
  const auto found = places({.workflow = &flow,
                             .space = "reading",
                             .can_write = true,
                             .memberships = kMembers,
                             .membership = "ws-0000002"});
  EXPECT_EQ(keys(found), (std::vector<std::string>{
                             "view:news",
                             "view:requests",
                             "more:state:later -tag:role:trash -tag:role:junk",
                             "more:tag:is:pinned -tag:role:trash -tag:role:junk",
                             "more:is:file",
                             "more:tag:dir:sent",
                             "more:is:draft",
                             "more:is:screened-out",
                             "more:-tag:role:trash -tag:role:junk",
                             "more:tag:role:trash",
                             "space:main",
                             "space:work",
                             "workspace:ws-0000001",
                             "settings",
                             "layout",
                         }));
  // Two tiles and eight "more:" places come first, so index 10 is the first space. Two spaces
  // follow before the first workspace at index 12.
  EXPECT_EQ(found[10].label, "Space: Main");
  EXPECT_EQ(found[12].label, "Workspace: Home");
}

TEST(PalettePlaces, ElsewhereFollowsTheStartSpaceAndTheTypedText) {
  const auto flow = workflow();
  // The blank before the word and its capitals don't hinder the match. The start space "work"
  // comes ahead of "reading", although the workflow lists them the other way round. No current
  // membership is set, so both workspaces appear.
  PlaceSource source{.workflow = &flow,
                     .space = "main",
                     .typed = " SPACE",
                     .can_write = true,
                     .start_space = "work",
                     .memberships = kMembers};
  // "Workspace: " holds the word too.
  EXPECT_EQ(keys(places(source)),
            (std::vector<std::string>{"space:work", "space:reading", "workspace:ws-0000001",
                                      "workspace:ws-0000002"}));

  // "Space: Reading" no longer matches, while both workspaces do through the prefix "Workspace: "
  // in their labels.
  source.typed = "work";
  EXPECT_EQ(keys(places(source)), (std::vector<std::string>{"space:work", "workspace:ws-0000001",
                                                            "workspace:ws-0000002"}));

  // On the phone the same text finds nothing, so spaces and workspaces are not offered there.
  source.phone = true;
  EXPECT_TRUE(places(source).empty());
}

TEST(PalettePlaces, ReadersGetNoDraftsAndHiddenViewsNeverShow) {
  const auto flow = workflow();
  EXPECT_TRUE(places({.workflow = &flow, .space = "main", .typed = "dra", .phone = true}).empty());
  // Differs from the call above in `can_write` alone, which shows that it is write access that
  // brings Drafts in.
  EXPECT_EQ(
      keys(places(
          {.workflow = &flow, .space = "main", .typed = "dra", .phone = true, .can_write = true})),
      (std::vector<std::string>{"more:is:draft"}));
  EXPECT_TRUE(places({.workflow = &flow, .space = "main", .typed = "arch"}).empty());
  // One membership and the current space are never listed.
  EXPECT_TRUE(places({.workflow = &flow, .space = "main", .typed = "Main"}).empty());
}

TEST(PalettePlaces, GlyphsTonesAndTints) {
  EXPECT_EQ(glyph("trash"), "trash");
  // Glyph names are matched with their case, so "Inbox" falls back to "all" just as an empty name
  // does.
  EXPECT_EQ(glyph("Inbox"), "all");
  EXPECT_EQ(glyph(""), "all");
  EXPECT_EQ(tone("inbox"), "accent");
  EXPECT_EQ(tone("requests"), "faint");
  EXPECT_EQ(tone("mine"), "danger");
  struct Case {
    std::string_view tone, label, tint;
  };
  // Tone and label decide together. "Later" is blue under "accent" but amber under "faint" or no
  // tone, and "danger" gives coral for "Mine" but slate for "Pinned". With no tone, "Sent" gets no
  // tint.
  const Case cases[] = {
      {"accent", "Later", "blue"},   {"warn", "Pinned", "orange"}, {"faint", "Later", "amber"},
      {"danger", "Pinned", "slate"}, {"danger", "Mine", "coral"},  {"", "Later", "amber"},
      {"", "Sent", "none"},          {"success", "x", "green"},    {"faint", "x", "slate"},
  };
  for (const auto& c : cases) EXPECT_EQ(tint(c.tone, c.label), c.tint) << c.tone << c.label;
}

TEST(PalettePlaces, KeysNameTheirPlaces) {
  EXPECT_EQ(std::get<ToView>(*parse_key("view:inbox")).name, "inbox");
  // Nothing after the colon is still a valid key: it names the empty query.
  EXPECT_EQ(std::get<ToQuery>(*parse_key("more:")).query, "");
  EXPECT_EQ(std::get<ToSpace>(*parse_key("space:work")).name, "work");
  EXPECT_EQ(std::get<ToWorkspace>(*parse_key("workspace:w")).id, "w");
  EXPECT_TRUE(std::holds_alternative<ToSettings>(*parse_key("settings")));
  EXPECT_TRUE(std::holds_alternative<ToLayout>(*parse_key("layout")));
  EXPECT_TRUE(std::holds_alternative<ToSearch>(*parse_key("search")));
  EXPECT_TRUE(std::holds_alternative<ToWrite>(*parse_key("write")));
  EXPECT_TRUE(std::holds_alternative<ToCheck>(*parse_key("check")));
  // Near misses must fail: a prefix without its colon, a capital letter, a plural prefix, an
  // unknown prefix and the empty key.
  for (const auto* key : {"view", "", "Settings", "workspace", "inbox:x", "views:"}) {
    EXPECT_FALSE(parse_key(key)) << key;
  }
}

// The rows stand as the palette draws them: the search while something is typed, the places, and
// every action whatever the text, each once, though the typing matched the settings.
TEST(PalettePlaces, RowsAreThePlacesBetweenTheSearchAndEveryAction) {
  const auto flow = workflow();
  const auto typed = places({.workflow = &flow, .space = "main", .typed = "se", .can_write = true});
  // Guards the premise of the test. If "se" stopped matching the settings, the cases below would
  // no longer show that a matched action is listed once.
  ASSERT_TRUE(std::ranges::contains(keys(typed), "settings"));
  std::vector<std::string> shown;
  // Strips the actions from the matches, leaving the rows expected between the search and the
  // action block.
  for (const auto& place : typed) {
    if (!is_action(place)) shown.push_back(place.key);
  }
  ASSERT_FALSE(shown.empty());
  struct Case {
    bool searching, can_write, phone;
    std::vector<std::string> before, after;
  };
  // The search row needs typed text and a screen other than the phone. `write` needs write access,
  // and the phone drops both it and `layout`.
  const Case cases[] = {
      {true, true, false, {"search"}, {"write", "check", "settings", "layout"}},
      {false, true, false, {}, {"write", "check", "settings", "layout"}},
      {true, false, false, {"search"}, {"check", "settings", "layout"}},
      {true, true, true, {}, {"check", "settings"}},
  };
  for (const auto& c : cases) {
    auto expected = c.before;
    std::ranges::copy(shown, std::back_inserter(expected));
    std::ranges::copy(c.after, std::back_inserter(expected));
    EXPECT_EQ(keys(palette_rows(typed, c.searching, c.can_write, c.phone)), expected)
        << c.searching << c.can_write << c.phone;
  }
}

// The row stepped to stays lit while it is drawn; else the lit place's row is, and with neither
// no row is.
TEST(PalettePlaces, TheLitRowIsTheSteppedOneElseTheLitPlace) {
  const std::vector<text::Place> rows = {
      {"search", "", ""}, {"view:inbox", "Inbox", ""}, {"write", "", ""}, {"settings", "", ""}};
  const text::Place inbox{"view:inbox", "Inbox", ""};
  // The result is an index into the rows: "write" stands at 2 and wins over the lit Inbox at 1.
  EXPECT_EQ(lit_row(rows, "write", inbox), 2U);
  EXPECT_EQ(lit_row(rows, "search", std::nullopt), 0U);
  // A stepped key that is no longer drawn gives way to the lit place, found at index 1.
  EXPECT_EQ(lit_row(rows, "view:gone", inbox), 1U);
  EXPECT_EQ(lit_row(rows, std::nullopt, inbox), 1U);
  EXPECT_FALSE(lit_row(rows, "view:gone", std::nullopt));
  // A lit place that has no row among those drawn lights nothing.
  EXPECT_FALSE(lit_row(rows, std::nullopt, text::Place{"more:is:file", "All Files", ""}));
}

TEST(PalettePlaces, CardsRoundTheirEndsAndSpareTheCurrentRow) {
  using Styles = std::vector<CardStyle>;
  // A lone card is both first and last, so one radius serves all its corners.
  EXPECT_EQ(card_styles(1, std::nullopt), (Styles{{"", "phone-panel"}}));
  // The first card rounds its first two corners and the last card its other two. With row 1
  // current, the lines above rows 1 and 2 would both touch it, so neither is drawn.
  EXPECT_EQ(card_styles(3, 1), (Styles{{"", "phone-panel phone-panel none none"},
                                       {"", "none"},
                                       {"", "none none phone-panel phone-panel"}}));
  // With row 0 current, the line above row 1 would touch it and is left out, while the one above
  // row 2 is kept.
  EXPECT_EQ(card_styles(3, 0), (Styles{{"", "phone-panel phone-panel none none"},
                                       {"", "none"},
                                       {"top", "none none phone-panel phone-panel"}}));
  EXPECT_TRUE(card_styles(0, std::nullopt).empty());
}

TEST(ShownMarks, OnlyTheViewShownMovesItsMarkForward) {
  const std::vector<std::string> names = {"inbox", "paper"};
  Counts counts = {{"inbox", {.total = 4, .unread = 1, .latest = 200, .latest_unread = 150}},
                   {"paper", {.total = 2, .unread = 2, .latest = 90, .latest_unread = 90}}};
  Marks marks = {{"ws/inbox", 100}};

  // Inbox moves from 100 to its latest, 200. Paper has newer mail than its missing mark too, but
  // it isn't the view shown and gets none.
  EXPECT_TRUE(advance_marks(marks, "ws", names, counts, "inbox", ""));
  EXPECT_EQ(marks, (Marks{{"ws/inbox", 200}}));
  // The return value tells whether a mark changed, so the same call repeated gives false.
  EXPECT_FALSE(advance_marks(marks, "ws", names, counts, "inbox", ""));
  // A query narrows what is on screen, so it must not count the whole view as seen.
  EXPECT_FALSE(advance_marks(marks, "ws", names, counts, "paper", "from:ann"));
  // The latest mail may become older, here 50 against a mark of 200. The mark stays, or mail
  // already seen would look new again.
  counts["inbox"].latest = 50;
  EXPECT_FALSE(advance_marks(marks, "ws", names, counts, "inbox", ""));
  EXPECT_EQ(marks.at("ws/inbox"), 200);
  // Marks are kept per workspace, so the first visit under "other" adds a mark beside those of
  // "ws".
  EXPECT_TRUE(advance_marks(marks, "other", names, counts, "paper", ""));
  EXPECT_EQ(marks.at("other/paper"), 90);
}

TEST(ShownMarks, NewMailIsPastTheMarkOrUnreadWithoutDates) {
  const std::vector<std::string> names = {"inbox", "paper", "news", "requests", "quiet"};
  const Counts counts = {
      {"inbox", {.unread = 1, .latest = 200, .latest_unread = 150}},
      {"paper", {.unread = 1, .latest = 200, .latest_unread = 150}},
      {"news", {.unread = 3}},
      {"requests", {.total = 2}},
      {"quiet", {.latest = 300}},
  };
  const Marks marks = {{"ws/inbox", 150}, {"ws/paper", 149}};
  // Inbox has unread mail at 150 and a mark at 150, so it isn't past the mark; Paper's mark of 149
  // is one short, so it is. News has no dates and counts by its unread mail, and Quiet has a late
  // date but nothing unread. Requests comes in through the two waiting, given as the last
  // argument.
  EXPECT_EQ(new_mail(marks, "ws", names, counts, 2),
            (std::set<std::string>{"paper", "news", "requests"}));
  EXPECT_EQ(new_mail(marks, "ws", names, counts, 0), (std::set<std::string>{"paper", "news"}));
  // Without a count for Requests, even five waiting don't bring it in.
  EXPECT_TRUE(new_mail(marks, "ws", names, {}, 5).empty());
}

}  // namespace
}  // namespace zarno::main_view::palette
