// The head of the main window in the real program against the demo service: what it says, at the
// widths a person gives the window. Read off the real accessibility tree.

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/program/accessible_tree.hpp"
#include "tests/program/desktop.hpp"

namespace zarno {
namespace {

using namespace std::chrono_literals;

// With a second space, whose switcher joins the head, a wide window still says how the mail
// stands beside the views, as it does with one space.
TEST(Head, TheStatusWordsShowBesideTheSpaceSwitcher) {
  Desktop desktop({.session_bus = true});
  ASSERT_EQ(desktop.request("POST", "/spaces", R"({"label":"Work"})").status, 200);
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.resize(1270, 900);
  desktop.settle();
  const auto says = [&] {
    return std::ranges::any_of(accessible_tree(desktop), [](const Accessible& object) {
      return object.role == "label" && object.name == "Mail is up to date" && object.width > 0;
    });
  };
  EXPECT_TRUE(Desktop::wait_for(says)) << shown_texts(desktop);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

}  // namespace
}  // namespace zarno
