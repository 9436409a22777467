#include "ravu/native/linux/kinds/timeline.hpp"

#include <string>

#include <gtest/gtest.h>

#include "ravu/native/linux/tests/kit_buttons/ops.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

using namespace std::chrono_literals;

// A thread's life: sent, read and a reply due; the first two can be pressed.
constexpr const char* kMarks =
    R"({"label":"Thread","summary":"Sent, read, reply due","marks":[{"key":"sent","at":0.1,"name":"Sent","pressable":true,"tip":"Sent at 9:00"},{"key":"read","at":0.5,"name":"Read","pressable":true},{"key":"due","at":0.9,"tip":"Reply due"}],"labels":[{"key":"mon","text":"Mon","at":0,"tick":true}]})";

GtkWidget* open(WindowDriver& driver, std::string_view props) {
  driver.apply(ops_of({kRootOp, create_op(1, 0, "column", "{}"),
                       create_op(2, 1, "timeline", props, R"("id":"life","events":["press"])")}));
  EXPECT_TRUE(driver.wait_shown());
  return driver.find("life")->inner.get();
}

TEST(TimelineKind, TheFirstUpdateSwapsAtOnceAndNewDataAnimatesByKey) {
  run_application([] {
    WindowDriver driver(480, 320);
    auto* widget = open(driver, kMarks);
    EXPECT_FALSE(kinds::timeline_transitioning(widget));
    EXPECT_EQ(gtk_widget_get_height(widget), 160);
    EXPECT_EQ(driver.read("life").value, "Sent, read, reply due");
    // The same props again restart nothing.
    driver.apply(ops_of({set_op(2, kMarks)}));
    EXPECT_FALSE(kinds::timeline_transitioning(widget));
    driver.apply(ops_of({set_op(2, R"({"marks":[{"key":"read","at":0.7,"pressable":true}]})")}));
    EXPECT_TRUE(kinds::timeline_transitioning(widget));
    ASSERT_TRUE(driver.wait_for([&] { return !kinds::timeline_transitioning(widget); }));
    ASSERT_EQ(kinds::timeline_current(widget)->marks.size(), 1U);
    EXPECT_DOUBLE_EQ(kinds::timeline_current(widget)->marks[0].at, 0.7);
  });
}

TEST(TimelineKind, OnlyAPulseChangeStartsThePulseWithoutATransition) {
  run_application([] {
    WindowDriver driver(480, 320);
    auto* widget = open(driver, R"({"marks":[{"key":"a","at":0.5}]})");
    EXPECT_FALSE(kinds::timeline_pulsing(widget));
    driver.apply(ops_of({set_op(2, R"({"marks":[{"key":"a","at":0.5,"pulse":true}]})")}));
    EXPECT_TRUE(kinds::timeline_pulsing(widget));
    EXPECT_FALSE(kinds::timeline_transitioning(widget));
    auto* settings = gtk_widget_get_settings(widget);
    g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
    driver.apply(ops_of({set_op(2, R"({"marks":[{"key":"a","at":0.2,"pulse":true}]})")}));
    EXPECT_FALSE(kinds::timeline_transitioning(widget));
    pump(50ms);
    EXPECT_FALSE(kinds::timeline_pulsing(widget));
    g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
  });
}

TEST(TimelineKind, HoverFindsTippedMarksAndADataChangeClearsIt) {
  run_application([] {
    WindowDriver driver(480, 320);
    auto* widget = open(driver, kMarks);
    double width = gtk_widget_get_width(widget);
    double axis_y = std::floor(0.6 * gtk_widget_get_height(widget));
    double due = 24 + 0.9 * (width - 48);
    kinds::timeline_point(widget, due + 3, axis_y);
    EXPECT_EQ(kinds::timeline_hovered(widget), 2);
    kinds::timeline_point(widget, due, axis_y + 30);
    EXPECT_EQ(kinds::timeline_hovered(widget), -1);
    kinds::timeline_point(widget, due, axis_y);
    driver.apply(ops_of({set_op(2, R"({"marks":[{"key":"due","at":0.8,"tip":"Reply due"}]})")}));
    EXPECT_EQ(kinds::timeline_hovered(widget), -1);
    // While the transition runs nothing is hit.
    kinds::timeline_point(widget, 24 + 0.8 * (width - 48), axis_y);
    EXPECT_EQ(kinds::timeline_hovered(widget), -1);
  });
}

TEST(TimelineKind, TheKeyboardWalksPressableMarksAndPressesThem) {
  run_application([] {
    WindowDriver driver(480, 320);
    auto* widget = open(driver, kMarks);
    gtk_widget_grab_focus(widget);
    EXPECT_EQ(kinds::timeline_focused(widget), 0);
    ASSERT_TRUE(driver.press_keys("Right"));
    ASSERT_TRUE(driver.wait_for([&] { return kinds::timeline_focused(widget) == 1; }));
    ASSERT_TRUE(driver.press_keys("Return"));
    ASSERT_TRUE(driver.wait_for([&] { return !driver.events("press").empty(); }));
    EXPECT_EQ(driver.events("press")[0].at("value").as_string(), "read");
    // The focused mark keeps the focus by its key when it moves to another index.
    driver.apply(ops_of({set_op(
        2,
        R"({"marks":[{"key":"new","at":0.05},{"key":"sent","at":0.1,"pressable":true},{"key":"read","at":0.5,"pressable":true}]})")}));
    EXPECT_EQ(kinds::timeline_focused(widget), 2);
    // When it goes while focused, the first pressable mark takes the focus.
    driver.apply(ops_of({set_op(2, R"({"marks":[{"key":"sent","at":0.1,"pressable":true}]})")}));
    EXPECT_EQ(kinds::timeline_focused(widget), 0);
    // Without pressable marks the timeline gives the focus up.
    driver.apply(ops_of({set_op(2, R"({"marks":[{"key":"due","at":0.9}]})")}));
    EXPECT_FALSE(gtk_widget_get_focusable(widget));
    EXPECT_FALSE(gtk_widget_has_focus(widget));
  });
}

TEST(TimelineKind, SelectPressesAPressableMarkAndNamesWhatItCannot) {
  run_application([] {
    WindowDriver driver(480, 320);
    open(driver, kMarks);
    json::Object sent, due, bad;
    sent["values"] = json::Array{"sent"};
    due["values"] = json::Array{"due"};
    bad["values"] = json::Array{"sent", "read"};
    EXPECT_EQ(driver.act("life", "select", sent), std::nullopt);
    ASSERT_EQ(driver.events("press").size(), 1U);
    EXPECT_EQ(driver.events("press")[0].at("value").as_string(), "sent");
    EXPECT_EQ(driver.act("life", "select", due), "mark 'due' is not pressable");
    EXPECT_EQ(driver.act("life", "select", bad), "no mark ''");
  });
}

}  // namespace
}  // namespace ravu::native::testing
