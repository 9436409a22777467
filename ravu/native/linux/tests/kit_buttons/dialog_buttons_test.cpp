#include <adwaita.h>
#include <gtest/gtest.h>

#include "ravu/native/linux/tests/kit_buttons/ops.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

TEST(DialogButtons, EnterOnADangerDialogCancelsAndTheNextDialogShowsInTurn) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of(
        {kRootOp, create_op(1, 0, "column", "{}"),
         create_op(2, 1, "button", R"({"label":"Inbox"})", R"("id":"inbox")"),
         create_op(
             3, 0, "dialog",
             R"({"open":true,"title":"Delete 3 conversations?","confirm-label":"Delete","confirm-tone":"danger"})",
             R"("id":"delete","events":["confirm","cancel"])", 1),
         create_op(4, 0, "dialog",
                   R"({"open":true,"title":"Send later?","confirm-label":"Schedule"})",
                   R"("id":"schedule","events":["confirm","cancel"])", 2)}));
    ASSERT_TRUE(driver.wait_shown());
    auto* state = driver.state();
    auto* danger = driver.find("delete");
    ASSERT_EQ(state->presented_dialog, danger);
    auto* cancel = adw_dialog_get_default_widget(ADW_DIALOG(danger->inner.get()));
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_has_focus(cancel); }));
    ASSERT_TRUE(driver.press_keys("Return"));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("cancel").size() == 1; }));
    EXPECT_TRUE(driver.events("confirm").empty());

    driver.apply(ops_of({set_op(3, R"({"open":false})")}));
    ASSERT_TRUE(
        driver.wait_for([&] { return state->presented_dialog == driver.find("schedule"); }));
    auto* schedule = driver.find("schedule");
    EXPECT_TRUE(driver.wait_for([&] { return gtk_widget_get_mapped(schedule->inner.get()); }));
    EXPECT_TRUE(driver.wait_for([&] { return !gtk_widget_get_mapped(danger->inner.get()); }));
    // The next dialog, too, opens with the focus on its default button, and keeps it.
    auto* confirm = adw_dialog_get_default_widget(ADW_DIALOG(schedule->inner.get()));
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_has_focus(confirm); }));
    driver.wait_for([] { return false; }, std::chrono::milliseconds(400));
    EXPECT_TRUE(gtk_widget_has_focus(confirm));
    ASSERT_TRUE(driver.press_keys("Return"));
    EXPECT_TRUE(driver.wait_for([&] { return driver.events("confirm").size() == 1; }));
    EXPECT_EQ(driver.events("cancel").size(), 1u);
  });
}

// In a dialog, Enter on a switch answers as in a field: it confirms and leaves the switch as it
// was; Space switches it. A dialog whose confirm cannot be used takes Enter and does nothing.
TEST(DialogButtons, EnterOnASwitchConfirmsTheDialogAndSpaceSwitchesIt) {
  run_application([] {
    WindowDriver driver;
    driver.apply(
        ops_of({kRootOp,
                create_op(1, 0, "dialog",
                          R"({"open":true,"title":"Edit identity","confirm-label":"Save"})",
                          R"("id":"identity","events":["confirm","cancel"])"),
                create_op(2, 1, "switch", R"({"label":"Default address","checked":false})",
                          R"("id":"default","events":["toggle"])")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* toggle = driver.find("default")->inner.get();
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_mapped(toggle); }));
    gtk_widget_grab_focus(toggle);
    ASSERT_TRUE(driver.press_keys("space"));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("toggle").size() == 1; }));
    EXPECT_TRUE(driver.read("default").checked);
    ASSERT_TRUE(driver.press_keys("Return"));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("confirm").size() == 1; }));
    EXPECT_TRUE(driver.read("default").checked);
    EXPECT_EQ(driver.events("toggle").size(), 1u);

    driver.apply(ops_of({set_op(1, R"({"confirm-enabled":false})")}));
    ASSERT_TRUE(driver.press_keys("Return"));
    pump(std::chrono::milliseconds(200));
    EXPECT_EQ(driver.events("confirm").size(), 1u);
    EXPECT_TRUE(driver.read("default").checked);
  });
}

}  // namespace
}  // namespace ravu::native::testing
