/*
 * Draws a small mail inbox in a real window, once under the forced light scheme and once under the
 * forced dark one, and judges each result by its mean brightness. One function builds the whole
 * view as a batch of operations, and the test applies that batch to a fresh window in each pass.
 * The picture only has to be written successfully; it is compared with no reference image.
 */
#include <gtest/gtest.h>

#include "platform/tests/support/temp_dir.hpp"
#include "ravu/native/linux/tests/kit_lists/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// An inbox of sectioned rows with unread dots, a heading in a section header, a footer below the
// rows and a swap of a time and an action in each row.
std::string inbox_view() {
  // The design operation comes first because later ones use its values by name: a gap of "row"
  // goes with gap.row, 8, and a swap width of "time" with width.time, 64. Rows of one day are
  // inserted next to each other, so a and b fall under "Today" and c under "Earlier".
  return ops_of(
      {R"({"op":"design","mode":"native","metrics":{"values":{"gap.section":12,"gap.control":8,"gap.row":8,"unread.size":8,"width.time":64}}})",
       R"({"op":"create","node":0,"index":0,"kind":"window","props":{"title":"Zarno"}})",
       create_op(
           1, 0, "list",
           R"({"section":{"field":"day"},"separators":true,"empty-text":"No mail","label":"Inbox"})",
           R"("id":"inbox","template":[{"node":2,"index":0,"kind":"item","props":{"unread":{"field":"unread"},"gap":"row"},"template":[{"node":3,"index":0,"kind":"column","props":{"grow":1},"template":[{"node":4,"index":0,"kind":"text","props":{"text":{"field":"from"},"style":"heading"}},{"node":5,"index":1,"kind":"text","props":{"text":{"field":"subject"},"tone":"secondary"}}]},{"node":6,"index":1,"kind":"swap","props":{"width":"time"},"template":[{"node":7,"index":0,"kind":"text","props":{"text":{"field":"time"},"numeric":true,"tone":"muted"}},{"node":8,"index":1,"kind":"text","props":{"text":"Archive"}}]}]}])"),
       create_op(20, 1, "heading", R"({"section":"Today"})", "", 1),
       create_op(21, 20, "text", R"({"text":"2 new","tone":"accent"})"),
       create_op(22, 1, "footer", "{}", "", 2),
       create_op(23, 22, "text", R"({"text":"That is all for now","tone":"muted"})"),
       insert_op(
           0, "a",
           R"({"from":"Ada Lovelace","subject":"Notes on the engine","time":"09:41","day":"Today","unread":true})"),
       insert_op(
           1, "b",
           R"({"from":"Grace Hopper","subject":"Compilers, again","time":"08:02","day":"Today","unread":false})"),
       insert_op(
           2, "c",
           R"({"from":"Edsger Dijkstra","subject":"On the cruelty of teaching","time":"Mon","day":"Earlier","unread":false})")});
}

TEST(ListScreenshot, AnInboxDrawsItsRowsInLightAndDark) {
  run_application([] {
    platform::TempDir directory;
    auto* manager = adw_style_manager_get_default();
    for (auto [scheme, name] : {std::pair{ADW_COLOR_SCHEME_FORCE_LIGHT, "light"},
                                std::pair{ADW_COLOR_SCHEME_FORCE_DARK, "dark"}}) {
      // The scheme is set before the window is made, so nothing is first drawn in the other look.
      adw_style_manager_set_color_scheme(manager, scheme);
      WindowDriver driver(420, 320);
      driver.apply(inbox_view());
      ASSERT_TRUE(driver.wait_shown());
      ASSERT_TRUE(driver.wait_for([&] { return driver.find("inbox/a") != nullptr; }));
      // Finding the row shows that its node exists, not that it has been painted, hence the extra
      // time before the picture.
      pump(std::chrono::milliseconds(100));
      auto path = (directory / std::format("inbox-{}.png", name)).string();
      ASSERT_TRUE(driver.screenshot(path));
      auto luminance = mean_luminance(GTK_WIDGET(driver.window()));
      // With the outer bounds below, a light window must lie between 0.5 and 0.99 and a dark one
      // between 0.01 and 0.5, so a blank white or black window fails.
      if (scheme == ADW_COLOR_SCHEME_FORCE_LIGHT) {
        EXPECT_GT(luminance, 0.5);
      } else {
        EXPECT_LT(luminance, 0.5);
      }
      // Glyphs are drawn: the window is not one flat colour.
      EXPECT_GT(luminance, 0.01);
      EXPECT_LT(luminance, 0.99);
    }
    // The style manager is shared by the whole process, so the forced scheme would otherwise carry
    // over into later tests.
    adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_DEFAULT);
  });
}

}  // namespace
}  // namespace ravu::native::testing
