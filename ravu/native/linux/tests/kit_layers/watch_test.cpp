/*
 * Tests the watches behind the "visible" and "hover" events and the count of placement changes
 * kept for a frame clock. The trees are a long scrolled feed, a list with a row template, and
 * small columns; scrolling, hiding, replacing a row or moving the pointer then has to give an
 * exact sequence of reports. Events pile up in the driver until clear_events(), so a test either
 * clears them between steps or counts on from the earlier ones. Reports that must come from within
 * a GTK call are checked without waiting.
 */
#include <gtest/gtest.h>

#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/tests/kit_layers/layers.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// A growing scroll node with a column of 40 rows of text, node 10 + i for row i; rows 0 and 39
// listen for "visible".
std::string long_feed() {
  // The array is left open here: each pass of the loop adds its operations with a leading comma,
  // and the return adds the closing bracket.
  std::string ops = std::format(R"([{},{},{})", kRootOp,
                                create_op(1, 0, "scroll", R"({"grow":true})", R"("id":"feed")"),
                                create_op(2, 1, "column", "{}"));
  // Row i is node 10 + i and its text node 100 + i, so the rows take 10 to 49 and the texts 100 to
  // 139 and no number is used twice.
  for (int i = 0; i < 40; ++i) {
    bool watched = i == 0 || i == 39;
    ops +=
        "," + create_op(10 + i, 2, "row", "{}",
                        watched ? std::format(R"("id":"row{}","events":["visible"])", i) : "", i);
    ops += "," + create_op(100 + i, 10 + i, "text", std::format(R"({{"text":"Line {}"}})", i));
  }
  return ops + "]";
}

// The "visible" reports as (node, value) pairs, in order.
std::vector<std::pair<std::int64_t, bool>> visible_reports(WindowDriver& driver) {
  // Reduced to pairs so that a whole sequence, order included, can be compared with one literal.
  std::vector<std::pair<std::int64_t, bool>> out;
  for (const auto& event : driver.events("visible")) {
    out.emplace_back(event.at("node").to_number<std::int64_t>(), event.at("value").as_bool());
  }
  return out;
}

GtkAdjustment* vertical(WindowDriver& driver) {
  // The cast relies on the feed's inner widget being the scrolled window itself.
  return gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(driver.find("feed")->inner.get()));
}

TEST(VisibilityWatch, ARowReportsOnceWhenItScrollsOutAndOnceWhenItComesBack) {
  run_application([] {
    WindowDriver driver(300, 200);
    driver.apply(long_feed());
    ASSERT_TRUE(driver.wait_shown());
    using Reports = std::vector<std::pair<std::int64_t, bool>>;
    // Exactly one report is expected: row 39 starts off screen and does not announce that it is
    // hidden.
    ASSERT_TRUE(driver.wait_for([&] { return visible_reports(driver) == Reports{{10, true}}; }));
    driver.clear_events();
    auto* adjustment = vertical(driver);
    // GTK limits the value to the upper bound less the page size, so asking for the upper bound
    // scrolls to the very end: 600 with an upper bound of 800 and a page of 200.
    gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment));
    ASSERT_TRUE(driver.wait_for([&] { return visible_reports(driver).size() == 2; }));
    EXPECT_EQ(visible_reports(driver), (Reports{{10, false}, {49, true}}));
    driver.clear_events();
    gtk_adjustment_set_value(adjustment, 0);
    ASSERT_TRUE(driver.wait_for([&] { return visible_reports(driver).size() == 2; }));
    // Row 0 is reported first in both directions, once with false and once with true, so the order
    // here does not depend on the value.
    EXPECT_EQ(visible_reports(driver), (Reports{{10, true}, {49, false}}));
    // At rest nothing more is reported.
    driver.wait_for([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(visible_reports(driver).size(), 2u);
  });
}

TEST(VisibilityWatch, ARowHiddenByItsParentReportsAtUnmapAndAgainWhenShown) {
  run_application([] {
    WindowDriver driver(300, 200);
    driver.apply(ops_of({kRootOp, create_op(1, 0, "column", "{}"),
                         create_op(2, 1, "row", "{}", R"("id":"r","events":["visible"])"),
                         create_op(3, 2, "text", R"({"text":"Shown"})"),
                         create_op(4, 1, "row", "{}", R"("id":"flat","events":["visible"])", 1)}));
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("visible").size() == 1; }));
    // An empty row has no height, and so is never on screen.
    EXPECT_EQ(driver.events("visible")[0].at("node").to_number<int>(), 2);
    driver.clear_events();
    // Hides the column around the row and not the row itself, so the row is unmapped while its own
    // visible flag stays set.
    gtk_widget_set_visible(driver.find("r")->parent->outer.get(), false);
    // Checked without a wait: the report has to come during the call that hides the parent.
    ASSERT_EQ(driver.events("visible").size(), 1u);
    EXPECT_FALSE(driver.events("visible")[0].at("value").as_bool());
    gtk_widget_set_visible(driver.find("r")->parent->outer.get(), true);
    // Coming back needs a new layout, so this report is waited for. The events were not cleared,
    // which puts it at index 1.
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("visible").size() == 2; }));
    EXPECT_TRUE(driver.events("visible")[1].at("value").as_bool());
  });
}

// A list of rows that each watch their visibility: node 2 shows the row's "name", node 4 is
// empty and so has no height.
std::string watched_list() {
  // Nodes 2, 3 and 4 belong to the template and repeat in every list row, so only the key tells
  // the reports of two rows apart.
  return create_op(
      1, 0, "list", "{}",
      R"("id":"people","template":[{"node":2,"index":0,"kind":"row","props":{},"events":["visible"],"template":[{"node":3,"index":0,"kind":"text","props":{"text":{"field":"name"}}}]},{"node":4,"index":1,"kind":"row","props":{},"events":["visible"]}])");
}

// The key also serves as the name shown, and each person goes in at the top of the list.
std::string insert_person(std::string_view key) {
  return std::format(R"({{"op":"insert","node":1,"index":0,"key":"{}","row":{{"name":"{}"}}}})",
                     key, key);
}

// The "visible" reports as node:key=value, in order.
std::vector<std::string> keyed_reports(WindowDriver& driver) {
  std::vector<std::string> out;
  for (const auto& event : driver.events("visible")) {
    // Gives strings such as "2:ada=true". An event without a key gives "2:=true", so a missing key
    // shows up in the comparison.
    out.push_back(std::format("{}:{}={}", event.at("node").to_number<int>(),
                              nodes::get_string(event, "key").value_or(""),
                              event.at("value").as_bool()));
  }
  return out;
}

TEST(VisibilityWatch, AListRowTakenByAnotherKeyReportsTheOldKeyGoneThenTheNewOneShown) {
  run_application([] {
    WindowDriver driver(300, 200);
    driver.apply(ops_of({kRootOp, watched_list(), insert_person("ada")}));
    ASSERT_TRUE(driver.wait_shown());
    using Reports = std::vector<std::string>;
    ASSERT_TRUE(driver.wait_for([&] { return keyed_reports(driver) == Reports{"2:ada=true"}; }));
    driver.clear_events();
    // The removal and the insertion go in one batch, so the list can hand ada's row to grace with
    // no empty state between them.
    driver.apply(ops_of({R"({"op":"remove","node":1,"key":"ada"})", insert_person("grace")}));
    // Waiting for two or more, not exactly two, lets a surplus report show up in the comparison
    // below instead of as a timeout.
    ASSERT_TRUE(driver.wait_for([&] { return keyed_reports(driver).size() >= 2; }));
    EXPECT_EQ(keyed_reports(driver), (Reports{"2:ada=false", "2:grace=true"}));
    // The empty row of each list row has no height and is never reported on screen.
    driver.wait_for([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(keyed_reports(driver).size(), 2u);
  });
}

TEST(HoverWatch, ARowReportsEnteringAndLeavingOnceWithTheKeysItHadAtEnter) {
  run_application([] {
    WindowDriver driver(300, 200);
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "column", R"({"gap":"none"})"),
                create_op(2, 1, "row", R"({"height":"none"})", R"("id":"a","events":["hover"])"),
                create_op(3, 2, "text", R"({"text":"First part"})", R"("id":"a1")"),
                create_op(4, 2, "text", R"({"text":"second part"})", R"("id":"a2")", 1),
                create_op(5, 1, "row", "{}", R"("id":"b","events":["hover"])", 1),
                create_op(6, 5, "text", R"({"text":"Other row"})")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* a1 = driver.find("a1")->outer.get();
    auto* a2 = driver.find("a2")->outer.get();
    auto* b = driver.find("b")->outer.get();
    // The pointer positions are relative to these widgets, so they need their layout first.
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_width(a2) > 0; }));
    ASSERT_TRUE(pointer_to(driver, a1, 2, 2));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("hover").size() == 1; }));
    // Both texts lie in row "a", so moving from one to the other must report nothing. After the
    // move to "b" the total is three: "a" entered, "a" left, "b" entered. A report for the inner
    // move would break that count.
    ASSERT_TRUE(pointer_to(driver, a2, 2, 2));
    ASSERT_TRUE(pointer_to(driver, b, 2, 2));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("hover").size() == 3; }));
    auto hovers = driver.events("hover");
    EXPECT_EQ(hovers[0].at("node").to_number<int>(), 2);
    EXPECT_TRUE(hovers[0].at("value").as_bool());
    EXPECT_EQ(hovers[1].at("node").to_number<int>(), 2);
    EXPECT_FALSE(hovers[1].at("value").as_bool());
    EXPECT_EQ(hovers[2].at("node").to_number<int>(), 5);
    EXPECT_TRUE(hovers[2].at("value").as_bool());
    // Unmapped while hovered, the row reports that the pointer has gone.
    gtk_widget_set_visible(b, false);
    // No wait here either: the report has to be made while the row is being unmapped.
    ASSERT_EQ(driver.events("hover").size(), 4u);
    EXPECT_FALSE(driver.events("hover")[3].at("value").as_bool());
  });
}

TEST(PlacementWatch, EachScrolledWindowCountsItsMovesOnceHoweverManyWatchIt) {
  run_application([] {
    WindowDriver driver(300, 200);
    driver.apply(long_feed());
    ASSERT_TRUE(driver.wait_shown());
    // A widget has a frame clock only once it is in a realized window, so this comes after
    // wait_shown().
    auto* clock = gtk_widget_get_frame_clock(driver.find("feed")->inner.get());
    ASSERT_NE(clock, nullptr);
    // Both watched rows have asked already; a third watcher connects nothing more.
    nodes::placement_watch(driver.find("row0")->outer.get());
    auto before = nodes::placements(clock);
    // Setting the value signals the change at once, so the count can be read on the next line. It
    // goes up by one for the scroll, not by one for each watcher.
    gtk_adjustment_set_value(vertical(driver), 50);
    EXPECT_EQ(nodes::placements(clock), before + 1);

    // A label in no window has no frame clock, so reporting its move must leave this count as it
    // is. The floating reference is sunk so that the test owns the label and can release it at the
    // end.
    auto* loose = gtk_label_new("not shown");
    g_object_ref_sink(loose);
    nodes::placement_moved(loose);
    EXPECT_EQ(nodes::placements(clock), before + 1);
    g_object_unref(loose);
  });
}

}  // namespace
}  // namespace ravu::native::testing
