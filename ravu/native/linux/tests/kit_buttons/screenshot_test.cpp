/*
 * Builds one window holding many button variants and other controls, and saves a picture of it in
 * the light and the dark scheme. The test checks that the window shows and that the picture is
 * taken; it compares no pixels. The popover is created closed and opened by a second batch once
 * the window is up, so it is open over its anchor when the picture is taken.
 */
#include <cstdlib>
#include <format>

#include <adwaita.h>
#include <gtest/gtest.h>

#include "ravu/native/linux/tests/kit_buttons/ops.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// Buttons, a segmented control, a pressable row, a toast and an open popover in one view.
std::string controls_view() {
  // An icon object pasted as it is into the props of nodes 7 and 8. Those props are std::format
  // patterns, so their own braces are doubled and the single pair marks where the icon goes.
  constexpr const char* mail = R"({"platform":"mail-unread-symbolic","codepoint":57344})";
  // Parents come before their children in the batch, and popover 17 comes after button 11, which
  // its anchor names.
  return ops_of(
      {R"({"op":"design","mode":"native","metrics":{"values":{"gap.section":16,"gap.control":8,"gap.row":8,"control.gap":6,"unread.size":8,"icon.small":16,"popover.window-top":12}}})",
       kRootOp,
       create_op(1, 0, "column", R"({"gap":"section"})"),
       create_op(2, 1, "row", R"({"gap":"control"})"),
       create_op(3, 2, "button", R"({"label":"Reply"})", R"("id":"reply")"),
       create_op(4, 2, "button", R"({"label":"Send","emphasis":"primary"})", "", 1),
       create_op(5, 2, "button", R"({"label":"Delete","emphasis":"danger"})", "", 2),
       create_op(6, 2, "button", R"({"label":"Bold","pressed":true})", "", 3),
       create_op(
           7, 2, "button",
           std::format(R"({{"label":"Unread","presentation":"icon","dot":"accent","icon":{}}})",
                       mail),
           "", 4),
       create_op(8, 2, "button", std::format(R"({{"label":"Inbox","count":"12","icon":{}}})", mail),
                 "", 5),
       create_op(9, 1, "row", R"({"gap":"control"})", "", 1),
       create_op(10, 9, "button", R"({"label":"Checking","busy":true})"),
       create_op(11, 9, "button", R"({"label":"Move to","disclosure":true,"emphasis":"plain"})", "",
                 1),
       create_op(
           12, 1, "segmented",
           R"({"entries":[{"key":"all","label":"All"},{"key":"unread","label":"Unread"},{"key":"flagged","label":"Flagged"}],"selected":"unread"})",
           "", 2),
       create_op(13, 1, "row", R"({"gap":"control","label":"Open thread"})",
                 R"("events":["press"])", 3),
       create_op(14, 13, "text", R"({"text":"Ada Lovelace","style":"heading","grow":1})"),
       create_op(15, 13, "text", R"({"text":"Notes on the engine","tone":"muted"})", "", 1),
       create_op(16, 0, "toast", R"({"text":"Archived 3 conversations","action-label":"Undo"})",
                 R"("events":["action"])", 1),
       create_op(17, 0, "popover", R"({"anchor":11,"open":false})", "", 2),
       create_op(18, 17, "text", R"({"text":"Archive, Later, Spam"})")});
}

// The controls in both schemes; kept for a person to look at when RAVU_TEST_SCREENSHOTS names a
// folder.
TEST(KitButtonsScreenshot, LookInLightAndDark) {
  using namespace std::chrono_literals;
  const ScreenshotFolder folder;
  for (std::string_view scheme : {"light", "dark"}) {
    // The lambda holds the scheme and the folder by reference, so it has to run before this turn
    // of the loop ends.
    run_application([&] {
      // The forced schemes override the desktop's preference, so the picture does not depend on
      // the machine's setting. It is set before the window exists, which lets the window be drawn
      // in it from the start.
      adw_style_manager_set_color_scheme(
          adw_style_manager_get_default(),
          scheme == "dark" ? ADW_COLOR_SCHEME_FORCE_DARK : ADW_COLOR_SCHEME_FORCE_LIGHT);
      WindowDriver driver(640, 420);
      driver.apply(controls_view());
      ASSERT_TRUE(driver.wait_shown());
      gtk_widget_grab_focus(driver.find("reply")->inner.get());
      driver.apply(ops_of({set_op(17, R"({"open":true})", R"("seq":1)")}));
      // No condition is waited for here; the fixed half second gives the popover time to open and
      // be drawn.
      pump(500ms);
      // The two turns write buttons-light.png and buttons-dark.png, so neither overwrites the
      // other.
      EXPECT_TRUE(driver.screenshot(folder / std::format("buttons-{}.png", scheme)));
    });
  }
}

}  // namespace
}  // namespace ravu::native::testing
