/*
 * Drives a GTK window of rows and checks which presses, focus moves and popovers come out of keys
 * and clicks. A test sends a batch of ops to a driver, waits for the window to show, then acts on
 * it and reads back the recorded events. The driver keeps events for the whole test, so the
 * expected counts are running totals. Ops and the "node" member of an event use the numbers given
 * at creation, while lookups and acts use the "id" strings.
 */
#include <gtest/gtest.h>

#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/kit_buttons/ops.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// The extra text is pasted straight after the events array, so it must be empty or begin with a
// comma. Row 4 has no press event and serves as the contrast to row 2.
std::string pressable_window(std::string_view extra_row) {
  return column_window({create_op(2, 1, "row", R"({"label":"Open thread"})",
                                  std::format(R"("id":"thread","events":["press"]{})", extra_row)),
                        create_op(3, 2, "text", R"({"text":"Lunch on Friday"})"),
                        create_op(4, 1, "row", "{}", R"("id":"plain")", 1),
                        create_op(5, 4, "text", R"({"text":"Not pressable"})")});
}

TEST(PressableRow, EachKeyAndPrimaryReleaseGivesOnePressAndASecondaryClickNone) {
  run_application([] {
    WindowDriver driver;
    driver.apply(pressable_window(""));
    ASSERT_TRUE(driver.wait_shown());
    auto* row = driver.find("thread")->outer.get();
    EXPECT_EQ(driver.find("thread")->kind->describe(*driver.find("thread")), "button");
    EXPECT_EQ(driver.find("plain")->kind->describe(*driver.find("plain")), "");
    gtk_widget_grab_focus(row);
    // Three different activation keys, one press from each, make 3; the click further down brings
    // the total to 4.
    ASSERT_TRUE(driver.press_keys("space Return KP_Enter"));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("press").size() == 3; }));
    // A refused act returns its reason as text, and nullopt means that it was carried out.
    EXPECT_EQ(driver.act("plain", "click"), "plain does not know the act click");
    EXPECT_EQ(driver.act("plain", "context-click"), "ref 'plain' has no long press");
    EXPECT_EQ(driver.act("thread", "click"), std::nullopt);
    EXPECT_EQ(driver.events("press").size(), 4u);
  });
}

TEST(PressableRow, ADisabledRowIsInsensitiveAndSilent) {
  run_application([] {
    WindowDriver driver;
    driver.apply(pressable_window(""));
    ASSERT_TRUE(driver.wait_shown());
    driver.apply(ops_of({set_op(2, R"({"enabled":false})")}));
    auto* row = driver.find("thread")->outer.get();
    EXPECT_FALSE(gtk_widget_is_sensitive(row));
    // The insensitive row has to refuse the act itself, besides sending no press.
    EXPECT_NE(driver.act("thread", "click"), std::nullopt);
    EXPECT_TRUE(driver.events("press").empty());
    driver.apply(ops_of({set_op(2, R"({"enabled":true})")}));
    EXPECT_TRUE(gtk_widget_is_sensitive(row));
  });
}

TEST(PressableRow, AContextPopoverOpensOnContextClickWithoutALongPressEvent) {
  run_application([] {
    WindowDriver driver;
    auto ops = pressable_window("");
    // Drops the closing bracket of the op array so that two more ops can be appended before it is
    // closed again.
    ops.pop_back();
    ops += "," + create_op(6, 2, "context-popover", "{}", "", 1) + "," +
           create_op(7, 6, "button", R"({"label":"Archive"})",
                     R"("id":"archive","events":["press"])") +
           "]";
    driver.apply(ops);
    ASSERT_TRUE(driver.wait_shown());
    // The popover has no id of its own, so it is reached as the parent of the button inside it.
    auto* popover = driver.find("archive")->parent->outer.get();
    EXPECT_EQ(driver.act("thread", "context-click"), std::nullopt);
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_mapped(popover); }));
    EXPECT_TRUE(driver.events("long-press").empty());
    // A press inside the context popover closes it.
    EXPECT_EQ(driver.act("archive", "click"), std::nullopt);
    EXPECT_TRUE(driver.wait_for([&] { return !gtk_widget_get_visible(popover); }));
  });
}

// Choices whose arrows choose: Down and Up press the neighbour and take the keyboard there, and
// stop at the ends; a pressable row without it leaves the arrows to the focus.
TEST(PressableRow, TheArrowsOfAChoicePressItsNeighbourAndStopAtTheEnds) {
  run_application([] {
    WindowDriver driver;
    driver.apply(column_window(
        {create_op(2, 1, "row", R"({"arrows":"choose"})", R"("id":"first","events":["press"])"),
         create_op(3, 1, "row", R"({"arrows":"choose"})", R"("id":"second","events":["press"])", 1),
         create_op(4, 1, "row", "{}", R"("id":"plain","events":["press"])", 2)}));
    ASSERT_TRUE(driver.wait_shown());
    // Node numbers of all presses so far, oldest first; a missing or non-numeric node becomes 0,
    // which matches no row here.
    const auto pressed = [&] {
      std::vector<std::uint32_t> nodes;
      for (const auto& event : driver.events("press")) {
        nodes.push_back(nodes::as_u32(nodes::member(event, "node")).value_or(0));
      }
      return nodes;
    };
    auto* first = driver.find("first")->outer.get();
    auto* second = driver.find("second")->outer.get();
    gtk_widget_grab_focus(first);
    // Up on the first row must do nothing, so Down alone accounts for the one press, on node 3.
    ASSERT_TRUE(driver.press_keys("Up Down"));
    ASSERT_TRUE(driver.wait_for([&] { return pressed().size() == 1; }));
    EXPECT_EQ(pressed(), std::vector<std::uint32_t>{3});
    EXPECT_TRUE(gtk_widget_has_focus(second));
    // The plain row after it is no choice: Down stays, and Up goes back.
    ASSERT_TRUE(driver.press_keys("Down Up"));
    ASSERT_TRUE(driver.wait_for([&] { return pressed().size() == 2; }));
    EXPECT_EQ(pressed(), (std::vector<std::uint32_t>{3, 2}));
    EXPECT_TRUE(gtk_widget_has_focus(first));
  });
}

}  // namespace
}  // namespace ravu::native::testing
