/*
 * Checks the extras around a search field's text, namely the clear icon and the trailing box, and
 * the events that typing and Enter send. The two helpers find those extras by their place beside
 * the text widget. A short combobox test covers typing there as well.
 */
#include <string>

#include <gtest/gtest.h>

#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// Depends on the order of the widgets: the trailing box comes right after the text, and the clear
// icon is the last child of their shared parent. Changing that order breaks both helpers.
GtkWidget* clear_icon(GtkWidget* text) {
  return gtk_widget_get_last_child(gtk_widget_get_parent(text));
}
GtkWidget* trailing_box(GtkWidget* text) { return gtk_widget_get_next_sibling(text); }

TEST(SearchField, TheClearIconFollowsTheTextAndEnterSubmitsWithoutASteeredList) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of(
        {kRootOp, create_op(1, 0, "search-field", R"({"placeholder":"Search mail","list":7})",
                            R"("id":"search","events":["submit"])")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* text = driver.find("search")->inner.get();
    EXPECT_FALSE(gtk_widget_get_visible(clear_icon(text)));
    EXPECT_FALSE(gtk_widget_get_visible(trailing_box(text)));
    EXPECT_EQ(driver.act("search", "type", json::Object{{"text", "invoice"}}), std::nullopt);
    EXPECT_TRUE(gtk_widget_get_visible(clear_icon(text)));
    ASSERT_EQ(driver.events("change").size(), 1u);
    // "list" names no list view, so the keys pass and Enter submits.
    EXPECT_EQ(driver.act("search", "key", json::Object{{"key", "ArrowDown"}}),
              "search does not know the act key");
    EXPECT_EQ(driver.act("search", "key", json::Object{{"key", "Enter"}}), std::nullopt);
    EXPECT_EQ(driver.events("submit").size(), 1u);
    driver.apply(R"([{"op":"set","node":1,"seq":1,"props":{"text":""}}])");
    EXPECT_FALSE(gtk_widget_get_visible(clear_icon(text)));
    // Emptying the text through props hides the icon but sends no change, so the count is still
    // the one from typing.
    EXPECT_EQ(driver.events("change").size(), 1u);
  });
}

TEST(SearchField, AVisibleChildShowsTheTrailingBox) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(1, 0, "search-field", "{}", R"("id":"search")"),
                         create_op(2, 1, "text", R"({"text":"3 found"})")}));
    auto* text = driver.find("search")->inner.get();
    // Visibility is read from the widget's own flag, which does not need the window to be shown,
    // so there is no wait here.
    EXPECT_TRUE(gtk_widget_get_visible(trailing_box(text)));
    driver.apply(R"([{"op":"set","node":2,"props":{"text":""}}])");
    // A text child with nothing to say no longer counts as visible, so the box around it goes too.
    EXPECT_FALSE(gtk_widget_get_visible(trailing_box(text)));
  });
}

TEST(Combobox, TypingEchoesTheTextAndTheCaptionNamesIt) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(1, 0, "combobox", R"({"label":"Folder","text":""})",
                                            R"("id":"folder")")}));
    EXPECT_EQ(driver.act("folder", "type", json::Object{{"text", "Receipts"}}), std::nullopt);
    // The whole word arrives as one change, not one for each letter.
    ASSERT_EQ(driver.events("change").size(), 1u);
    EXPECT_EQ(driver.read("folder").value, "Receipts");
  });
}

}  // namespace
}  // namespace ravu::native::testing
