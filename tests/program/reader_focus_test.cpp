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

}  // namespace
}  // namespace zarno
