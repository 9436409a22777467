#include "ravu/native/linux/nodes/focus_rings.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/nodes/input.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"
#include "ravu/native/linux/tests/support/pointer.hpp"

namespace ravu::native::testing {
namespace {

// Longer than the toolkit keeps a window's rings after a key that moved the focus.
constexpr auto kPastTheToolkitsTimeout = std::chrono::milliseconds(4500);

TEST(FocusRings, StayWhileTheKeysAreInUseGoWithAPressAndComeBackWithAKey) {
  run_application([] {
    WindowDriver driver(400, 300);
    driver.apply(
        column_window({create_op(2, 1, "button", R"({"label":"First"})", R"("id":"first")"),
                       create_op(3, 1, "text-field", R"({"text":""})", R"("id":"name")", 1),
                       create_op(4, 1, "button", R"({"label":"Last"})", R"("id":"last")", 2)}));
    ASSERT_TRUE(driver.wait_shown());
    auto* window = driver.window();
    auto visible = [&] { return gtk_window_get_focus_visible(window) != FALSE; };
    // Whether the rings showed as each key or button was let go, after the window had taken its
    // press.
    std::vector<bool> at_release;
    auto* seen = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(seen, GTK_PHASE_CAPTURE);
    gtk_widget_add_controller(GTK_WIDGET(window), seen);
    auto watch = gtk::Connection::connect(
        seen, "event", [&](GtkEventControllerLegacy*, GdkEvent* event) -> gboolean {
          const auto type = gdk_event_get_event_type(event);
          if (type == GDK_KEY_RELEASE || type == GDK_BUTTON_RELEASE)
            at_release.push_back(visible());
          return false;
        });

    ASSERT_TRUE(driver.press_keys("Tab"));
    ASSERT_TRUE(driver.wait_for(visible));
    pump(kPastTheToolkitsTimeout);
    EXPECT_TRUE(visible()) << "a pause with the focus on a button";
    ASSERT_TRUE(driver.press_keys("Tab"));
    ASSERT_TRUE(
        driver.wait_for([&] { return nodes::holds_keyboard(driver.find("name")->inner.get()); }));
    ASSERT_TRUE(driver.press_keys("A d a"));
    pump(kPastTheToolkitsTimeout);
    EXPECT_TRUE(visible()) << "a name typed, then a pause";

    // A press of the pointer hides them; a lone modifier leaves them hidden; a key that moves
    // nothing brings them back.
    at_release.clear();
    ASSERT_TRUE(click_at(driver, driver.find("last")->inner.get(), 3, 3));
    ASSERT_TRUE(driver.press_keys("shift space"));
    ASSERT_TRUE(driver.wait_for([&] { return at_release.size() == 3; }));
    EXPECT_EQ(at_release, (std::vector<bool>{false, false, true}));
    pump(kPastTheToolkitsTimeout);
    EXPECT_TRUE(visible()) << "a key on a button, then a pause";
    watch.disconnect();
    gtk_widget_remove_controller(GTK_WIDGET(window), seen);
  });
}

}  // namespace
}  // namespace ravu::native::testing
