/*
 * Tests the "native" node, which shows a widget supplied by a registered factory. The fixture
 * registers two factories for each test: one counts its calls, the other returns a widget that
 * already has a parent. The tests drive a window through JSON operations and check that the
 * supplied widget is kept across remounts, when it takes the pointer and the focus, and that
 * creation fails for a widget or kind the host cannot use.
 */
#include <gtest/gtest.h>

#include "ravu/core/ui/native_view.hpp"
#include "ravu/native/linux/tests/kit_layers/layers.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// File-level state, because the factories are plain functions that capture nothing from the
// running test.
int made = 0;
// Borrowed from the test that sets it, and read by parented_view, so it must be set before a
// "parented" node is created.
GtkWidget* kept_parent = nullptr;

// A text entry of the application, counting how often it is made.
void* entry_view(std::int32_t, const char*, const char*, const char*) {
  ++made;
  return gtk_entry_new();
}

// A widget that already sits in a box, which the host cannot take.
void* parented_view(std::int32_t, const char*, const char*, const char*) {
  auto* entry = gtk_entry_new();
  // The box takes over the new entry's floating reference, so the pointer returned below belongs
  // to the box and not to the caller.
  gtk_box_append(GTK_BOX(kept_parent), entry);
  return entry;
}

class NativeView : public ::testing::Test {
 protected:
  void SetUp() override {
    made = 0;
    native_view::register_factory("entry", entry_view);
    native_view::register_factory("parented", parented_view);
  }
  void TearDown() override {
    native_view::register_factory("entry", nullptr);
    native_view::register_factory("parented", nullptr);
  }
};

// A column with a button, a shown "when" holding the native node, and a last button; inside a
// scroll node when `scrolled`.
std::string with_view(bool scrolled) {
  // Each parent is created before its children. The column hangs from the scroll node 9 or
  // straight from the root 0, depending on `scrolled`.
  std::vector<std::string> ops{kRootOp};
  if (scrolled) ops.push_back(create_op(9, 0, "scroll", R"({"grow":true})"));
  ops.push_back(create_op(1, scrolled ? 9 : 0, "column", "{}"));
  ops.push_back(create_op(2, 1, "button", R"({"label":"Before"})", R"("id":"before")"));
  ops.push_back(create_op(3, 1, "when", R"({"shown":true})", "", 1));
  ops.push_back(create_op(4, 3, "native", R"({"kind":"entry"})", R"("id":"view")"));
  ops.push_back(create_op(5, 1, "button", R"({"label":"After"})", R"("id":"after")", 2));
  std::string out = "[";
  // The string starts as "[", of size 1, so only the first operation goes without a comma: "[a",
  // then "[a,b".
  for (const auto& op : ops) out += (out.size() > 1 ? "," : "") + op;
  return out + "]";
}

GtkWidget* entry_of(WindowDriver& driver) {
  // The node's outer widget is a host around the supplied one, so the factory's widget is its
  // first child.
  return gtk_widget_get_first_child(driver.find("view")->outer.get());
}

TEST_F(NativeView, ARemountedNodeShowsTheSameWidgetWithItsTextWithoutAskingAgain) {
  run_application([] {
    WindowDriver driver(400, 300);
    driver.apply(with_view(false));
    ASSERT_TRUE(driver.wait_shown());
    auto* entry = entry_of(driver);
    ASSERT_TRUE(GTK_IS_ENTRY(entry));
    gtk_editable_set_text(GTK_EDITABLE(entry), "typed");
    // Outside a scrolled window the widget keeps its own targetability.
    EXPECT_TRUE(gtk_widget_get_can_target(entry));
    driver.apply(R"([{"op":"set","node":3,"props":{"shown":false}}])");
    driver.apply(R"([{"op":"set","node":3,"props":{"shown":true}}])");
    // The same address alone could come from a new widget in freed memory; the typed text and the
    // single factory call rule that out.
    EXPECT_EQ(entry_of(driver), entry);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "typed");
    EXPECT_EQ(made, 1);
  });
}

TEST_F(NativeView, InsideAScrollerItTakesThePointerOnlyWhileFocusedAndControlTabLeavesIt) {
  run_application([] {
    WindowDriver driver(400, 300);
    driver.apply(with_view(true));
    ASSERT_TRUE(driver.wait_shown());
    auto* entry = entry_of(driver);
    EXPECT_FALSE(gtk_widget_get_can_target(entry));
    // The first press focuses the widget without reaching it.
    ASSERT_TRUE(click_at(driver, entry, 5, 5));
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_can_target(entry); }));
    // A press elsewhere takes the focus, and the pointer, away again.
    ASSERT_TRUE(click_at(driver, driver.find("before")->inner.get(), 3, 3));
    ASSERT_TRUE(driver.wait_for([&] { return !gtk_widget_get_can_target(entry); }));

    // The focus is given to the host here, not to the entry, and the entry must become targetable
    // all the same.
    gtk_widget_grab_focus(driver.find("view")->outer.get());
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_can_target(entry); }));
    ASSERT_TRUE(driver.press_keys("ctrl+Tab"));
    auto* root = GTK_ROOT(driver.window());
    EXPECT_TRUE(driver.wait_for([&] {
      auto* focus = gtk_root_get_focus(root);
      return focus != nullptr && !gtk_widget_is_ancestor(focus, driver.find("view")->outer.get()) &&
             focus != entry;
    }));
  });
}

TEST_F(NativeView, AnUnknownKindOrAWidgetThatHasAParentIsNotShown) {
  run_application([] {
    WindowDriver driver(400, 300);
    // The fixture registers no factory for "map", so creating the node has to fail.
    EXPECT_EQ(
        driver.apply_failing(ops_of({kRootOp, create_op(1, 0, "native", R"({"kind":"map"})")})),
        "could not create node");
    // The box must live through the failing apply below, since the factory appends to it through
    // the bare pointer.
    auto holder = gtk::Ref<GtkWidget>::share(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    kept_parent = holder.get();
    // Cleared so that the message looked for below can only come from the second window.
    clear_log();
    WindowDriver second(400, 300);
    EXPECT_EQ(
        second.apply_failing(ops_of(
            {kRootOp, create_op(1, 0, "native", R"({"kind":"parented"})", R"("id":"owned")")})),
        "could not create node");
    EXPECT_TRUE(logged_contains("native view owned must be unparented"));
  });
}

}  // namespace
}  // namespace ravu::native::testing
