#include <gtest/gtest.h>

#include "ravu/native/linux/tests/kit_buttons/ops.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

std::string toast_window() {
  return ops_of(
      {kRootOp, create_op(1, 0, "column", "{}"), create_op(2, 1, "text", R"({"text":"Inbox"})"),
       create_op(3, 0, "toast", R"({"text":"Archived 3 conversations","action-label":"Undo"})",
                 R"("id":"toast","events":["action","dismiss"])", 1)});
}

TEST(ToastKind, UndoEmitsActionAndADismissedToastStaysAwayUntilTheTextChanges) {
  run_application([] {
    WindowDriver driver;
    driver.apply(toast_window());
    ASSERT_TRUE(driver.wait_shown());
    auto* node = driver.find("toast");
    ASSERT_TRUE(driver.wait_for([&] { return node->kind->agent_widget(*node) != nullptr; }));
    std::string name, label, role;
    auto* undo = node->kind->agent_entry(*node, 0, name, label, role);
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(name, "action");
    EXPECT_EQ(label, "Undo");
    gtk_widget_activate(undo);
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("action").size() == 1; }));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("dismiss").size() == 1; }));
    std::vector<std::string> order;
    for (const auto& event : driver.events()) {
      auto name = std::string(event.at("event").as_string());
      if (name == "action" || name == "dismiss") order.push_back(name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"action", "dismiss"}));

    // Refreshing with the same text brings nothing back; a new text does.
    driver.apply(ops_of({set_op(3, R"({"action-label":"Undo"})")}));
    EXPECT_FALSE(driver.wait_for([&] { return node->kind->agent_widget(*node) != nullptr; },
                                 std::chrono::milliseconds(300)));
    driver.apply(ops_of({set_op(3, R"({"text":"Moved to Later"})")}));
    EXPECT_TRUE(driver.wait_for([&] { return node->kind->agent_widget(*node) != nullptr; }));
  });
}

TEST(ToastKind, ANewTextReplacesTheToastSilentlyAndAnEmptyOneRemovesIt) {
  run_application([] {
    WindowDriver driver;
    driver.apply(toast_window());
    ASSERT_TRUE(driver.wait_shown());
    auto* node = driver.find("toast");
    ASSERT_TRUE(driver.wait_for([&] { return node->kind->agent_widget(*node) != nullptr; }));
    driver.apply(ops_of({set_op(3, R"({"text":"Sent"})")}));
    driver.apply(ops_of({set_op(3, R"({"text":""})")}));
    EXPECT_TRUE(driver.wait_for([&] { return node->kind->agent_widget(*node) == nullptr; }));
    EXPECT_TRUE(driver.events("dismiss").empty());
  });
}

}  // namespace
}  // namespace ravu::native::testing
