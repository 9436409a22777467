// The command palette, driven with real keys in the real program against the demo service: the
// arrows step the lit place, Enter goes there, and the palette's own rows leave it.

#include <algorithm>
#include <array>
#include <chrono>
#include <format>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "tests/program/accessible_tree.hpp"
#include "tests/program/desktop.hpp"

namespace zarno {
namespace {

using namespace std::chrono_literals;

// The names of the palette's controls and rows that a screen reader can reach.
std::vector<std::string> reachable_names(const std::vector<Accessible>& tree) {
  std::vector<std::string> names;
  for (const auto& object : tree) {
    if (object.focusable && object.width > 0) names.push_back(object.name);
  }
  return names;
}

// What a screen reader finds, a role and name a line, for a failure's message.
std::string described(Desktop& desktop) {
  std::string out;
  for (const auto& object : accessible_tree(desktop)) {
    if (!object.name.empty()) out += std::format("{}: {}\n", object.role, object.name);
  }
  return out;
}

// Whether the window shows the list of that title: a screen reader finds the title, or a list of
// that name, and not only the rail's button that leads there.
bool shows_list(Desktop& desktop, std::string_view title) {
  return Desktop::wait_for(
      [&] {
        const auto tree = accessible_tree(desktop);
        return std::ranges::any_of(tree, [&](const Accessible& object) {
          return object.name == title && (object.role == "label" || object.role == "list");
        });
      },
      10s);
}

// Whether the window took the size, then settled in it.
bool resized(Desktop& desktop, int width, int height) {
  const bool sized = Desktop::wait_for(
      [&] {
        desktop.resize(width, height);
        std::this_thread::sleep_for(500ms);
        return desktop.size() == std::pair(width, height);
      },
      15s);
  if (sized) desktop.settle();
  return sized;
}

// Opens the palette and types the text into it.
void type_in_palette(Desktop& desktop, std::string_view text) {
  desktop.keys("ctrl+k");
  std::this_thread::sleep_for(1s);
  desktop.type(text);
  std::this_thread::sleep_for(500ms);
}

// Emptied of everything else, the palette lists the four tiles, then Later, Pinned, All Files,
// Sent, Drafts, Declined, Everything and Trash, and last its four actions, from Write a message to
// Settings and Layout. The
// arrows move the lit place, past either end it stays at the end, and the typing stays in the
// field; Enter goes to the lit place. Settings is drawn once, as an action, and the actions are
// named by their words alone.
TEST(Palette, TheArrowsStepTheLitPlaceAndEnterGoesThere) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();

  desktop.keys("ctrl+k");
  std::this_thread::sleep_for(1500ms);
  const auto names = reachable_names(accessible_tree(desktop));
  EXPECT_EQ(std::ranges::count_if(
                names, [](std::string_view name) { return name.starts_with("Settings"); }),
            1)
      << "the action, and no place";
  for (const auto* action : {"Write a message", "Layout"}) {
    EXPECT_TRUE(std::ranges::contains(names, action)) << action;
  }
  for (const auto& name : names) {
    EXPECT_FALSE(name.starts_with("Write a message ") || name.starts_with("Settings ") ||
                 name.starts_with("Layout "))
        << name;
  }

  std::string keys;
  for (int i = 0; i < 20; ++i) keys += "Down ";
  desktop.keys(keys + "Up Up Up Up Up Up Up", 40ms);
  std::this_thread::sleep_for(500ms);
  desktop.keys("Return");
  EXPECT_TRUE(shows_list(desktop, "Drafts")) << described(desktop);

  // From Drafts: the first Down lights the place after it, the next one the place after that.
  desktop.keys("ctrl+k");
  std::this_thread::sleep_for(1s);
  desktop.keys("Down Down Return", 100ms);
  EXPECT_TRUE(shows_list(desktop, "Everything")) << described(desktop);

  // Letters typed after the arrows go to the field, and light the first place they match.
  desktop.keys("ctrl+k");
  std::this_thread::sleep_for(1s);
  desktop.keys("Up Up", 100ms);
  desktop.type("sen");
  std::this_thread::sleep_for(500ms);
  desktop.keys("Return");
  EXPECT_TRUE(shows_list(desktop, "Sent")) << described(desktop);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// In the smallest window the palette fits: its places scroll, and its key hints show under them,
// within the window.
TEST(Palette, InTheSmallestWindowItsKeyHintsShowUnderItsPlaces) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_TRUE(resized(desktop, 640, 480));
  type_in_palette(desktop, "inb");
  desktop.settle();
  const auto tree = accessible_tree(desktop);
  const auto hints = find(tree, "label", "↑↓ move · ↵ open · esc close");
  ASSERT_LT(hints, tree.size()) << described(desktop);
  const auto& hint = tree[hints];
  const auto places = std::ranges::find(tree, "Commands and places", &Accessible::name);
  ASSERT_NE(places, tree.end()) << described(desktop);
  // Under the places that scroll, not among them where the scrolling hides it, and in the window.
  EXPECT_FALSE(within(tree, hints, static_cast<std::size_t>(places - tree.begin())));
  EXPECT_GE(hint.y, places->y + places->height)
      << "the places end at " << places->y + places->height;
  EXPECT_GT(hint.height, 0);
  EXPECT_LE(hint.y + hint.height, 480) << "the hints at " << hint.y;
  EXPECT_GE(places->x, 0);
  EXPECT_LE(places->x + places->width, 640) << "the places from " << places->x;
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// In the smallest window every place the arrows step to shows whole within the palette's places,
// which scroll to it, down to the last and back up to the first.
TEST(Palette, InTheSmallestWindowTheLitPlaceShowsWhole) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_TRUE(resized(desktop, 640, 480));
  desktop.keys("ctrl+k");
  std::this_thread::sleep_for(1s);
  std::vector<std::string> lit;
  for (int step = 0; step < 24; ++step) {
    desktop.keys(step < 12 ? "Down" : "Up");
    std::this_thread::sleep_for(300ms);
    desktop.settle();
    const auto tree = accessible_tree(desktop);
    const auto places = std::ranges::find(tree, "Commands and places", &Accessible::name);
    ASSERT_NE(places, tree.end()) << described(desktop);
    const auto at = static_cast<std::size_t>(places - tree.begin());
    for (std::size_t i = 0; i < tree.size(); ++i) {
      const auto& row = tree[i];
      if (row.role != "list item" || !row.selected || !within(tree, i, at)) continue;
      if (lit.empty() || lit.back() != row.name) lit.push_back(row.name);
      EXPECT_GE(row.y, places->y) << row.name << " at step " << step;
      EXPECT_LE(row.y + row.height, places->y + places->height) << row.name << " at step " << step;
    }
  }
  // Down from the place shown to Trash, and back up to the first tile.
  std::string steps;
  for (const auto& name : lit) steps += name + "; ";
  EXPECT_GE(lit.size(), 12U) << steps;
  EXPECT_TRUE(lit.back().starts_with("Inbox")) << steps;
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The palette's row of that name within its places, other than the words drawn in it.
const Accessible* action_in_places(const std::vector<Accessible>& tree, std::string_view name) {
  const auto places = std::ranges::find(tree, "Commands and places", &Accessible::name);
  if (places == tree.end()) return nullptr;
  const auto found = std::ranges::find_if(tree, [&](const Accessible& object) {
    return object.name == name && object.role != "label" &&
           within(tree, static_cast<std::size_t>(&object - tree.data()),
                  static_cast<std::size_t>(places - tree.begin()));
  });
  return found == tree.end() ? nullptr : &*found;
}

// Whether the layout's "Split" choice is the chosen one.
bool split_chosen(Desktop& desktop) {
  const auto tree = accessible_tree(desktop);
  return std::ranges::any_of(
      tree, [](const Accessible& object) { return object.name == "Split" && object.checked; });
}

// In the smallest window the arrows reach the palette's actions past the last place, down to
// Layout, its last row, and each lit one shows whole within the places, which scroll to it as
// they do to a place. Enter on Layout flips the layout and leaves the palette open.
TEST(Palette, InTheSmallestWindowTheArrowsReachEveryActionWhole) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_TRUE(resized(desktop, 640, 480));
  desktop.keys("ctrl+k");
  std::this_thread::sleep_for(1s);
  const auto shows_whole = [&](std::string_view name) {
    std::this_thread::sleep_for(500ms);
    desktop.settle();
    const auto tree = accessible_tree(desktop);
    const auto places = std::ranges::find(tree, "Commands and places", &Accessible::name);
    const auto* action = action_in_places(tree, name);
    ASSERT_NE(places, tree.end()) << described(desktop);
    ASSERT_NE(action, nullptr) << described(desktop);
    EXPECT_GE(action->y, places->y) << name;
    EXPECT_LE(action->y + action->height, places->y + places->height)
        << name << ": the places end at " << places->y + places->height;
  };
  for (int step = 0; step < 20; ++step) desktop.keys("Down", 40ms);
  shows_whole("Layout");
  const bool split = split_chosen(desktop);
  desktop.keys("Return");
  EXPECT_TRUE(Desktop::wait_for([&] { return split_chosen(desktop) != split; }, 5s))
      << described(desktop);
  desktop.keys("Up");
  shows_whole("Settings");
  desktop.keys("Return");
  EXPECT_FALSE(desktop.window("^Settings$", 10s).empty()) << "Enter on the lit Settings";
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// With a name typed, the arrows go on from the places it matches to every action, and up from the
// first match to the search of all mail; each lit row shows whole in the smallest window. Enter
// runs the lit one: the action that writes a message, or the search.
TEST(Palette, WithANameTypedTheArrowsReachTheSearchAndEveryAction) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_TRUE(resized(desktop, 640, 480));
  // Whether the row, or for the search its words, stands whole within the places.
  const auto shows_whole = [&](std::string_view name, std::string_view role) {
    std::this_thread::sleep_for(500ms);
    desktop.settle();
    const auto tree = accessible_tree(desktop);
    const auto places = std::ranges::find(tree, "Commands and places", &Accessible::name);
    ASSERT_NE(places, tree.end()) << described(desktop);
    const auto* row = role.empty() ? action_in_places(tree, name) : &tree[find(tree, role, name)];
    ASSERT_TRUE(row != nullptr && row < tree.data() + tree.size()) << described(desktop);
    EXPECT_GE(row->y, places->y) << name;
    EXPECT_LE(row->y + row->height, places->y + places->height)
        << name << ": the places end at " << places->y + places->height;
  };
  type_in_palette(desktop, "re");
  for (int step = 0; step < 30; ++step) desktop.keys("Down", 40ms);
  shows_whole("Layout", "");
  desktop.keys("Up Up Up", 100ms);
  shows_whole("Write a message", "");
  desktop.keys("Return");
  ASSERT_FALSE(desktop.window("^New message$").empty()) << "Enter on the lit Write a message";
  std::this_thread::sleep_for(2s);
  desktop.keys("Escape");
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 1s).empty(); }, 4s));

  type_in_palette(desktop, "re");
  desktop.keys("Up");
  shows_whole("Search all mail for “re”", "label");
  desktop.keys("Return");
  EXPECT_TRUE(Desktop::wait_for(
      [&] {
        const auto tree = accessible_tree(desktop);
        return std::ranges::contains(tree, "All mail", &Accessible::name) &&
               !std::ranges::contains(tree, "Commands and places", &Accessible::name);
      },
      10s))
      << "Enter on the lit search; " << described(desktop);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// How many bands of rows a picture `width` wide draws filled with a blue, the colour the lit row
// is filled with: a band is at least `tall` lines that each hold a run of one blue at least
// `wide` pixels long. Text, rings and the dimmed window behind make no such band.
int blue_bands(const std::string& pixels, int width, int wide, int tall) {
  const int height = static_cast<int>(pixels.size() / 3 / width);
  int bands = 0, lines = 0;
  for (int y = 0; y < height; ++y) {
    bool filled = false;
    int run = 0;
    for (int x = 0; x < width && !filled; ++x) {
      const auto i = (static_cast<std::size_t>(y) * width + x) * 3;
      const bool blue =
          static_cast<unsigned char>(pixels[i + 2]) > static_cast<unsigned char>(pixels[i]) + 12;
      const bool same = x > 0 && std::equal(&pixels[i], &pixels[i + 3], &pixels[i - 3]);
      run = !blue ? 0 : (same ? run + 1 : 1);
      filled = run >= wide;
    }
    lines = filled ? lines + 1 : 0;
    if (lines == tall) ++bands;
  }
  return bands;
}

// One row looks lit at a time: once the arrows leave the place shown, its row is drawn as the
// rows that are not lit.
TEST(Palette, OnlyTheLitRowLooksLit) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_TRUE(resized(desktop, 1280, 860));
  desktop.keys("ctrl+k");
  std::this_thread::sleep_for(1s);
  desktop.keys("Down Down", 40ms);
  std::this_thread::sleep_for(500ms);
  desktop.settle();
  // The palette floats over the window: the screen's picture holds it.
  EXPECT_EQ(blue_bands(desktop.pixels(""), 1600, 400, 12), 1);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Opened again after the arrows took its places to their end, the palette shows its first
// heading whole at the top, under no fade: nothing lies above it.
TEST(Palette, OpenedAgainItsFirstHeadingShowsWhole) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_TRUE(resized(desktop, 640, 480));
  desktop.keys("ctrl+k");
  std::this_thread::sleep_for(1s);
  for (int step = 0; step < 20; ++step) desktop.keys("Down", 40ms);
  std::this_thread::sleep_for(500ms);
  desktop.keys("Escape");
  std::this_thread::sleep_for(500ms);
  desktop.keys("ctrl+k");
  std::this_thread::sleep_for(1s);
  desktop.settle();
  const auto tree = accessible_tree(desktop);
  const auto places = std::ranges::find(tree, "Commands and places", &Accessible::name);
  ASSERT_NE(places, tree.end()) << described(desktop);
  const auto heading = find(tree, "label", "Go to");
  ASSERT_LT(heading, tree.size()) << described(desktop);
  EXPECT_GE(tree[heading].y, places->y) << "the places begin at " << places->y;
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Typed into in the smallest window, the palette shows its places from their top, its Search
// heading whole above the search of what was typed: "trash" typed letter by letter, whose first
// letter keeps fewer places than were shown, both at once on opening and after the arrows took
// the places to their end.
TEST(Palette, TypedIntoItShowsItsPlacesFromTheTop) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_TRUE(resized(desktop, 640, 480));
  for (const int downs : {0, 20}) {
    desktop.keys("ctrl+k");
    std::this_thread::sleep_for(1s);
    for (int step = 0; step < downs; ++step) desktop.keys("Down", 40ms);
    for (const char letter : std::string_view("trash")) desktop.keys(std::string(1, letter), 150ms);
    std::this_thread::sleep_for(500ms);
    desktop.settle();
    const auto tree = accessible_tree(desktop);
    const auto places = std::ranges::find(tree, "Commands and places", &Accessible::name);
    ASSERT_NE(places, tree.end()) << described(desktop);
    const auto at = static_cast<std::size_t>(places - tree.begin());
    const auto heading = std::ranges::find_if(tree, [&](const Accessible& object) {
      return object.name == "Search" && object.role == "label" &&
             within(tree, static_cast<std::size_t>(&object - tree.data()), at);
    });
    ASSERT_NE(heading, tree.end()) << described(desktop);
    EXPECT_GE(heading->y, places->y)
        << "after " << downs << " steps down the places begin at " << places->y;
    desktop.keys("Escape");
    std::this_thread::sleep_for(500ms);
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// In a wide window the palette is wide enough for the search of what was typed to stand on one
// line, as high as an action's words.
TEST(Palette, InAWideWindowItsSearchStandsOnOneLine) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  ASSERT_TRUE(resized(desktop, 1280, 900));
  type_in_palette(desktop, "signatures");
  desktop.settle();
  const auto tree = accessible_tree(desktop);
  const auto search = find(tree, "label", "Search all mail for “signatures”");
  const auto action = find(tree, "label", "Check mail");
  ASSERT_LT(search, tree.size()) << described(desktop);
  ASSERT_LT(action, tree.size()) << described(desktop);
  EXPECT_GT(tree[action].height, 0);
  EXPECT_EQ(tree[search].height, tree[action].height)
      << "the search is " << tree[search].width << " wide";
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The first letters of Settings typed at once after Ctrl+K light the Settings action, not the
// search of all mail for them: Enter opens the settings.
TEST(Palette, TheStartOfSettingsTypedAtOnceOpensTheSettings) {
  Desktop desktop({.window_manager = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.keys("ctrl+k shift+s e t t", 30ms);
  std::this_thread::sleep_for(500ms);
  desktop.keys("Return");
  EXPECT_FALSE(desktop.window("^Settings$", 10s).empty()) << "Enter searched all mail";
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// The palette's tiles show their number keys, and a digit typed into it goes there as the key
// does outside it: 3 opens the third tile, Records, rather than searching for "3". After other
// letters a digit is part of the search.
TEST(Palette, ATilesDigitTypedIntoItGoesToThatTile) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  type_in_palette(desktop, "3");
  EXPECT_TRUE(Desktop::wait_for([&] { return !shown_texts(desktop).contains("Jump to a view"); }))
      << "the palette stayed open";
  EXPECT_FALSE(shown_texts(desktop).contains("Search all mail for “3”"));
  EXPECT_TRUE(Desktop::wait_for([&] {
    return std::ranges::any_of(accessible_tree(desktop), [](const Accessible& object) {
      return object.role == "list" && object.name == "Records";
    });
  })) << described(desktop);
  type_in_palette(desktop, "q3");
  EXPECT_TRUE(Desktop::wait_for(
      [&] { return shown_texts(desktop).contains("Search all mail for “q3”"); }, 5s))
      << described(desktop);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Ctrl+K pressed again while the palette is open starts it afresh: what was typed goes, and Enter
// then goes to the place being shown instead of the place the old text lit.
TEST(Palette, CtrlKAgainEmptiesWhatWasTyped) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.keys("g s");
  ASSERT_TRUE(shows_list(desktop, "Sent")) << described(desktop);
  type_in_palette(desktop, "pin");
  ASSERT_TRUE(Desktop::wait_for(
      [&] { return shown_texts(desktop).contains("Search all mail for “pin”"); }, 5s))
      << described(desktop);
  desktop.keys("ctrl+k");
  EXPECT_TRUE(Desktop::wait_for(
      [&] { return !shown_texts(desktop).contains("Search all mail for “pin”"); }, 5s))
      << "the typed text stayed";
  desktop.keys("Return");
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(shows_list(desktop, "Sent")) << described(desktop);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Check mail pressed in the palette leaves the keyboard in the palette while the check runs: what
// is typed next goes to its field, as before the press.
TEST(Palette, TheKeysStayInThePaletteAfterCheckMail) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  type_in_palette(desktop, "zzz");
  desktop.keys("Tab Tab Tab", 200ms);
  std::this_thread::sleep_for(500ms);
  ASSERT_EQ(focused(desktop), "button: Check mail") << described(desktop);
  desktop.keys("Return");
  std::this_thread::sleep_for(2s);
  desktop.type("ab");
  EXPECT_TRUE(Desktop::wait_for([&] { return shown_texts(desktop).contains("ab”"); }, 5s))
      << "the letters went nowhere; the focus: " << focused(desktop);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A message written from the palette's own row closes at its first Escape: the palette does not
// stay open behind it, keeping the keys meant for the new window.
TEST(Palette, AMessageWrittenFromThePaletteClosesAtTheFirstEscape) {
  Desktop desktop({.window_manager = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();

  // A click on the row that writes a message, in the palette over the middle of the window.
  desktop.keys("ctrl+k");
  std::this_thread::sleep_for(1s);
  desktop.type("zzqq");
  std::this_thread::sleep_for(1s);
  desktop.click(380, 224);
  ASSERT_FALSE(desktop.window("^New message$").empty()) << desktop.errors();
  std::this_thread::sleep_for(2s);
  desktop.keys("Escape");
  EXPECT_TRUE(Desktop::wait_for([&] { return desktop.window("^New message$", 1s).empty(); }, 4s))
      << "the first Escape left the new message open";
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// A search of all mail started from the palette shows the scope switch with both its halves: the
// list the search came from, and all mail, as when the search opens with /.
TEST(Palette, SearchingAllMailFromThePaletteNamesTheListItCameFrom) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.keys("g i");
  ASSERT_TRUE(shows_list(desktop, "Inbox")) << described(desktop);
  type_in_palette(desktop, "carpenter");
  desktop.keys("Return");
  // The halves of the switch are the two controls under one parent.
  const auto halves = [&] {
    const auto tree = accessible_tree(desktop);
    std::vector<std::string> names;
    const auto all = std::ranges::find(tree, "All mail", &Accessible::name);
    if (all == tree.end()) return names;
    for (const auto& object : tree) {
      if (object.parent == all->parent && object.role == all->role) names.push_back(object.name);
    }
    return names;
  };
  EXPECT_TRUE(Desktop::wait_for(
      [&] { return halves() == std::vector<std::string>{"Inbox", "All mail"}; }, 10s))
      << described(desktop);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Escape from a search of all mail run from the palette over a built-in list brings that list
// back with its cursor on the row it was on, as leaving a search typed after / does.
TEST(Palette, EscapeFromItsSearchPutsTheCursorBackOnItsRow) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  type_in_palette(desktop, "later");
  desktop.keys("Return");
  ASSERT_TRUE(shows_list(desktop, "Later")) << described(desktop);
  desktop.settle();
  desktop.keys("j j j", 100ms);
  desktop.settle();
  const auto row = focused(desktop);
  ASSERT_TRUE(row.starts_with("list item: ")) << row;
  const auto name = row.substr(std::string_view("list item: ").size());
  type_in_palette(desktop, "nothingmatchesthis");
  desktop.keys("Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return !shown_texts(desktop).contains(name); }, 10s))
      << described(desktop);
  desktop.settle();
  desktop.keys("Escape");
  EXPECT_TRUE(Desktop::wait_for([&] { return focused(desktop) == row; }, 10s))
      << "the cursor on " << focused(desktop) << ", not " << row;
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

}  // namespace
}  // namespace zarno
