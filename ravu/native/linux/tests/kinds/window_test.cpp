/*
 * Checks the window kind at two levels: table tests call its helpers for size classes and
 * decoration layouts directly, while the others build a real window and look at its widgets and
 * events. Those run inside run_application, where a WindowDriver takes JSON ops: a create op makes
 * the window as node 0, and a later set op or a resize changes it. Widget pointers read after the
 * create op are used again after the change, so these tests also rely on the window being updated
 * in place.
 */
#include "ravu/native/linux/kinds/window.hpp"

#include <gtest/gtest.h>

#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/tree.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

TEST(WindowKind, TheSizeClassIsTheFirstEntryWhoseLimitIsAboveTheWidth) {
  struct Case {
    const char* table;  // Null for the default.
    int width;
    const char* size_class;
  };
  // A width equal to a limit falls to the next entry: with "compact:600 medium:1000", 599 is
  // compact, 600 is medium, and 1000 is past both and so regular. The last two rows feed malformed
  // tables: a limit such as "+80x" still counts as above 60, while "abc" yields no limit above 0.
  const Case cases[] = {
      {nullptr, 719, "compact"},
      {nullptr, 720, "regular"},
      {"compact:600 medium:1000", 599, "compact"},
      {"compact:600 medium:1000", 600, "medium"},
      {"compact:600\tmedium:1000", 999, "medium"},
      {"compact:600 medium:1000", 1000, "regular"},
      {"skipped :50 narrow:+80x", 60, "narrow"},
      {"none:abc", 0, "regular"},
  };
  for (const auto& c : cases) {
    json::Object props;
    if (c.table != nullptr) props["size-classes"] = c.table;
    EXPECT_EQ(kinds::size_class_at(props, c.width), c.size_class) << c.table << " " << c.width;
  }
}

TEST(WindowKind, TheDecorationLayoutLosesWhatTheWindowCannotDo) {
  struct Case {
    const char* layout;
    kinds::LayoutEdits edits;
    const char* rewritten;
  };
  // The colon parts the two ends of the bar and has to survive each edit, so a bare "icon" gains
  // one when minimize is added. No stray comma may appear in an empty end, and a minimize that is
  // already there is not doubled.
  const Case cases[] = {
      {"icon, menu:minimize,maximize,close", {.drop_icon = true}, "menu:minimize,maximize,close"},
      {"icon:minimize,maximize,close",
       {.drop_maximize = true, .drop_minimize = true},
       "icon:close"},
      {"icon:close", {.add_minimize = true}, "icon:minimize,close"},
      {"icon:", {.add_minimize = true}, "icon:minimize"},
      {"icon", {.add_minimize = true}, "icon:minimize"},
      {"menu:minimize,close", {.add_minimize = true}, "menu:minimize,close"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kinds::rewrite_decoration_layout(c.layout, c.edits), c.rewritten) << c.layout;
  }
}

TEST(WindowKind, UnpaddedSidesGetTheirClassesAndLoseThemAgain) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of(
        {R"({"op":"create","node":0,"index":0,"kind":"window","props":{"padding":"none window"}})"}));
    auto* root_box = driver.state()->root->outer.get();
    EXPECT_TRUE(gtk_widget_has_css_class(root_box, "ravu-unpadded-top"));
    EXPECT_TRUE(gtk_widget_has_css_class(root_box, "ravu-unpadded-bottom"));
    EXPECT_FALSE(gtk_widget_has_css_class(root_box, "ravu-unpadded-left"));
    // The same node is set again so that classes put on by the first padding have to be taken off,
    // not just left unset.
    driver.apply(R"([{"op":"set","node":0,"props":{"padding":"none none window"}}])");
    for (const auto* side : {"ravu-unpadded-top", "ravu-unpadded-bottom"}) {
      EXPECT_FALSE(gtk_widget_has_css_class(root_box, side)) << "three tokens pad every side";
    }
  });
}

TEST(WindowKind, TheFirstPaintReportsTheSizeClassAndAResizeReportsAChange) {
  run_application([] {
    // The window starts 600 wide, below the 700 limit, hence compact. At 900 it is past 700 but
    // below 5000, hence wide.
    WindowDriver driver(600, 400);
    driver.apply(ops_of(
        {R"({"op":"create","node":0,"index":0,"kind":"window","props":{"size-classes":"compact:700 wide:5000"},"events":["size-class-change"]})",
         create_op(1, 0, "text", R"({"text":"sized"})")}));
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(driver.wait_for([&] { return !driver.events("size-class-change").empty(); }));
    EXPECT_EQ(json::write(*nodes::member(driver.events("size-class-change")[0], "value")),
              R"("compact")");
    gtk_window_set_default_size(driver.window(), 900, 400);
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("size-class-change").size() == 2; }));
    EXPECT_EQ(json::write(*nodes::member(driver.events("size-class-change")[1], "value")),
              R"("wide")");
  });
}

TEST(WindowKind, TheIconSlotClassesGoWhenTheBarNoLongerStartsWithTheIcon) {
  run_application([] {
    WindowDriver driver;
    auto* settings = gtk_widget_get_settings(GTK_WIDGET(driver.window()));
    // Set before the window is created, so that its bar starts with the icon and gets the slot
    // classes.
    g_object_set(settings, "gtk-decoration-layout", "icon:close", nullptr);
    driver.apply(ops_of(
        {R"({"op":"create","node":0,"index":0,"kind":"window","props":{"icon-width":"wide"}})"}));
    auto* bar = GTK_WIDGET(driver.state()->header_bar);
    EXPECT_TRUE(gtk_widget_has_css_class(bar, "ravu-icon-slot-wide"));
    driver.apply(R"([{"op":"set","node":0,"props":{"window-icon":false}}])");
    EXPECT_FALSE(gtk_widget_has_css_class(bar, "ravu-icon-slot"));
    EXPECT_FALSE(gtk_widget_has_css_class(bar, "ravu-icon-slot-wide"));
    // The first null is the value and the second ends the argument list. GtkSettings belongs to
    // the display and not to this window, so the layout must not be left behind.
    g_object_set(settings, "gtk-decoration-layout", nullptr, nullptr);
  });
}

}  // namespace
}  // namespace ravu::native::testing
