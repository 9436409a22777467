// Where the keyboard goes in the reader and around it, in the real program with real keys: off the
// note, off a control that greys out, and back to the list after a search. The focus is read off
// the real accessibility tree, as a screen reader follows it.

#include <chrono>
#include <format>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "tests/program/accessible_tree.hpp"
#include "tests/program/desktop.hpp"

namespace zarno {
namespace {

using namespace std::chrono_literals;

// The object with the keyboard focus, and whether it lies wholly within the window's height.
struct Focus {
  std::string said;  // "role: name", empty when nothing has the focus
  bool in_sight = false;
};
Focus focus_of(Desktop& desktop) {
  const auto size = desktop.size();
  for (const auto& object : accessible_tree(desktop)) {
    if (!object.focused) continue;
    return {.said = std::format("{}: {}", object.role, object.name),
            .in_sight = size && object.y >= 0 && object.y + object.height <= size->second};
  }
  return {};
}

// Tab out of the note of a conversation open as a page goes on down the page, to what follows the
// note in sight, whether the note was changed (and "Save note", passed on the way, goes with the
// save) or not; never back up to the page's back arrow, where Enter would close the thread.
TEST(ReaderFocus, TabOutOfTheNoteGoesOnDownThePageInSight) {
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.settle();
  desktop.keys("Return");
  ASSERT_TRUE(Desktop::wait_for([&] { return focus_of(desktop).said.starts_with("button: Back"); }))
      << focus_of(desktop).said;
  for (const bool typed : {true, false}) {
    desktop.keys("n");
    ASSERT_TRUE(Desktop::wait_for([&] { return focus_of(desktop).said.starts_with("text"); }))
        << focus_of(desktop).said;
    if (typed) desktop.type("Ask Ada");
    desktop.keys("Tab");
    std::this_thread::sleep_for(2s);  // the note is saved and the thread drawn again
    const auto now = focus_of(desktop);
    EXPECT_FALSE(now.said.empty()) << typed;
    EXPECT_FALSE(now.said.starts_with("button: Back")) << typed;
    EXPECT_FALSE(now.said.starts_with("text")) << typed << " " << now.said;
    EXPECT_TRUE(now.in_sight) << typed << " " << now.said;
  }
  // Enter then answers the thread instead of closing it.
  desktop.keys("Return");
  EXPECT_FALSE(desktop.window("^Reply$", 15s).empty()) << focus_of(desktop).said;
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

// Leaving a search over a long list, or clearing its words, shows the list at once, as it was,
// the cursor on the row it was on: no "Loading", no jump to the top.
TEST(ReaderFocus, LeavingASearchShowsTheLongListAtOnceWithItsCursorOnTheSameRow) {
  Desktop desktop({.scale = 20000, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.settle();
  desktop.keys("j j j j j");
  desktop.settle();
  const auto row = focus_of(desktop).said;
  ASSERT_TRUE(row.starts_with("list item: ")) << row;
  const auto name = row.substr(std::string_view("list item: ").size());
  // The list's own search field, closed or emptied first, and a search of the palette.
  struct Search {
    const char* open;
    const char* run;
    const char* leave;
  };
  for (const auto& [open, run, leave] :
       {Search{"slash", "", "ctrl+f"}, Search{"slash", "", "ctrl+a BackSpace ctrl+f"},
        Search{"ctrl+k", "Return", "Escape"}}) {
    desktop.keys(open);
    std::this_thread::sleep_for(1s);
    desktop.type("nothingmatchesthis");
    if (*run != 0) desktop.keys(run);
    ASSERT_TRUE(Desktop::wait_for([&] { return !shown_texts(desktop).contains(name); })) << open;
    desktop.settle();
    desktop.keys(leave, 100ms);
    // The rows come back from the list kept, with nothing to wait for in between.
    bool loading = false;
    EXPECT_TRUE(Desktop::wait_for([&] {
      const auto shown = shown_texts(desktop);
      loading = loading || shown.contains("Loading");
      return shown.contains(name);
    })) << open
        << " " << leave;
    EXPECT_FALSE(loading) << open << " " << leave;
    desktop.settle();
    EXPECT_EQ(focus_of(desktop).said, row) << open << " " << leave;
  }
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

}  // namespace
}  // namespace zarno
