/*
 * Opens and closes a hundred windows in one application, each filled with a small tree and changed
 * once, then checks that no window is still registered. Each round's driver goes at the end of its
 * loop body, so the windows follow one another rather than pile up.
 */
#include <gtest/gtest.h>

#include "ravu/native/linux/nodes/tree.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// A small window of every kind here: a header row, a growing list column, a shortcut.
std::string tree_ops() {
  return ops_of(
      {R"({"op":"create","node":0,"index":0,"kind":"window","props":{"title":"Mail"},"events":["size-class-change","focus"]})",
       create_op(1, 0, "column", R"({"gap":"row"})", R"("id":"main")"),
       create_op(2, 1, "row", R"({"gap":"control","justify":"end"})"),
       create_op(3, 2, "text", R"({"text":"Inbox","style":"title","tone":"accent"})",
                 R"("id":"title","events":["press"])"),
       create_op(4, 2, "text", R"({"text":"12","numeric":true,"grow":1})", "", 1),
       create_op(5, 1, "text",
                 R"({"text":"A long subject that has to wrap","truncate":true,"tooltip":"t"})", "",
                 1),
       create_op(6, 0, "shortcut", R"({"keys":"primary+k"})", "", 1)});
}

TEST(Lifecycle, OpeningAndClosingWindowsWithTreesAHundredTimesLeavesNothingBehind) {
  run_application([] {
    for (int round = 0; round < 100; ++round) {
      // Every tenth round, from 0 to 90, also waits until its window is shown, so both shown
      // windows and ones closed without that wait are covered.
      WindowDriver driver(360, 240, static_cast<std::uint64_t>(round + 1), round % 10 == 0);
      driver.apply(tree_ops());
      driver.apply(R"([{"op":"set","node":3,"props":{"tone":"danger","text":"Archive"}}])");
      if (round % 10 == 0) {
        ASSERT_TRUE(driver.wait_shown());
      }
    }
    // Work that closing a window left to the main loop gets time to finish before the registry is
    // read.
    pump(std::chrono::milliseconds(50));
    EXPECT_TRUE(registered_windows().empty());
  });
}

}  // namespace
}  // namespace ravu::native::testing
