/*
 * Checks that a row's node with "hide-below" is mounted by comparing the list's width with a
 * design value. In a window 500 wide the date stays unmounted while "width.wide" is 600, and is
 * mounted once the value is 300.
 */
#include <gtest/gtest.h>

#include "ravu/native/linux/nodes/tree.hpp"
#include "ravu/native/linux/tests/kit_lists/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

std::string design_op(int wide) {
  return std::format(
      R"({{"op":"design","mode":"native","metrics":{{"values":{{"width.wide":{}}}}}}})", wide);
}

TEST(ListBreakpoints, ANodeWiderThanItsListIsMountedOnceTheListIsWideEnough) {
  run_application([] {
    WindowDriver driver(500, 300);
    driver.apply(ops_of(
        {design_op(600), kRootOp,
         create_op(
             1, 0, "list", "{}",
             R"("id":"inbox","template":[{"node":2,"index":0,"kind":"item","props":{},"template":[{"node":3,"index":0,"kind":"text","id":"subject","props":{"text":"Lunch"}},{"node":4,"index":1,"kind":"text","id":"date","props":{"text":"Tuesday","hide-below":"wide"}}]}])"),
         insert_op(0, "a", "{}")}));
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(driver.wait_for([&] { return driver.find("inbox/a/subject") != nullptr; }));
    auto* date = driver.find("inbox/a/date");
    ASSERT_NE(date, nullptr);
    EXPECT_TRUE(driver.wait_for([&] {
      return nodes::find_node(*driver.state(), 1)->inner &&
             gtk_widget_get_width(nodes::find_node(*driver.state(), 1)->inner.get()) > 0;
    }));
    // An absence can't be waited for, so the list gets 50 ms in which a wrong mount would show.
    pump(std::chrono::milliseconds(50));
    EXPECT_FALSE(driver.find("inbox/a/date")->mounted);

    // Only the threshold changes and the window keeps its size, so the rows must be judged again
    // without a new width to prompt it.
    driver.apply(ops_of({design_op(300)}));
    EXPECT_TRUE(driver.wait_for([&] { return driver.find("inbox/a/date")->mounted; }));
  });
}

}  // namespace
}  // namespace ravu::native::testing
