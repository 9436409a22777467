/*
 * Checks the status page and the expander through their GTK widgets, their reported text and
 * state, and the events they send. The expander tests separate three sources of change: a set op
 * from the program, an act standing for the user, and a direct call on the widget. The keyboard
 * test moves real focus, so it needs a shown window and waits after each key press.
 */
#include <utility>

#include <adwaita.h>
#include <gtest/gtest.h>

#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

TEST(Status, AnErrorMessageIsShownAsPlainText) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of(
        {kRootOp,
         create_op(
             1, 0, "status",
             R"({"title":"Sync failed","tone":"danger","text":"Tom & Jerry <a href='x'>here</a>"})",
             R"("id":"status")")}));
    auto* node = driver.find("status");
    auto* page = ADW_STATUS_PAGE(node->inner.get());
    // The page's description is read as Pango markup, so the text is escaped on its way in.
    // Without that the ampersand would be a markup error and the link would become live.
    EXPECT_STREQ(adw_status_page_get_description(page),
                 "Tom &amp; Jerry &lt;a href=&apos;x&apos;&gt;here&lt;/a&gt;");
    // The node's own text joins title and message with a full stop and keeps the characters as
    // sent; escaping belongs only to the widget.
    EXPECT_EQ(node->kind_text, "Sync failed. Tom & Jerry <a href='x'>here</a>");
  });
}

TEST(Expander, OnlyUserTogglesEchoAndTheSubtitleShowsWhileCollapsed) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp,
                         create_op(1, 0, "expander", R"({"title":"Older","subtitle":"3 more"})",
                                   R"("id":"older","events":["toggle"])"),
                         create_op(2, 0, "expander", R"({"title":"Always","collapsible":false})",
                                   R"("id":"always")", 1)}));
    ASSERT_TRUE(driver.wait_shown());
    auto* older = driver.find("older");
    auto* expander = GTK_EXPANDER(older->inner.get());
    // The label widget holds the title and the subtitle, with the subtitle last.
    auto* subtitle = gtk_widget_get_last_child(gtk_expander_get_label_widget(expander));
    EXPECT_TRUE(gtk_widget_get_visible(subtitle));
    driver.apply(R"([{"op":"set","node":1,"props":{"expanded":true},"seq":1}])");
    EXPECT_TRUE(gtk_expander_get_expanded(expander));
    EXPECT_FALSE(gtk_widget_get_visible(subtitle));
    // The set op opened the expander without a toggle event; echoing it would tell the program
    // about its own change.
    EXPECT_TRUE(driver.events("toggle").empty());

    // The expander is open at this point, so the click closes it: one event with the value false,
    // and the subtitle comes back.
    EXPECT_EQ(driver.act("older", "click"), std::nullopt);
    auto toggles = driver.events("toggle");
    ASSERT_EQ(toggles.size(), 1u);
    EXPECT_EQ(toggles[0]["value"], false);
    EXPECT_EQ(driver.read("older").expanded, false);
    EXPECT_TRUE(gtk_widget_get_visible(subtitle));

    auto* always = GTK_EXPANDER(driver.find("always")->inner.get());
    EXPECT_TRUE(gtk_expander_get_expanded(always));
    EXPECT_FALSE(gtk_widget_get_focusable(GTK_WIDGET(always)));
    // Even a direct call on the widget does not stick: the expander is open again by the time the
    // call returns.
    gtk_expander_set_expanded(always, false);
    EXPECT_TRUE(gtk_expander_get_expanded(always));
    // No value at all is reported, rather than true, because there is no state that a user could
    // change.
    EXPECT_EQ(driver.read("always").expanded, std::nullopt);
    auto* node = driver.find("always");
    // The kind's act is called directly here because the test needs the handled flag, which
    // driver.act does not return. No error and no handling means the click is left for others to
    // deal with.
    nodes::Act act{.ref = "always", .node = node, .target = node->inner, .reply = {}};
    bool handled = false;
    EXPECT_EQ(node->kind->act(act, "click", {}, handled), std::nullopt);
    EXPECT_FALSE(handled);
  });
}

// An expander that cannot be collapsed takes no stop of its own: Tab goes from what comes before
// it into its content and on past it, and Shift+Tab back the same way.
TEST(Expander, TabGoesThroughOneThatCannotCollapse) {
  run_application([] {
    WindowDriver driver(400, 300);
    driver.apply(ops_of(
        {kRootOp, create_op(1, 0, "column", "{}"),
         create_op(2, 1, "text", R"({"text":"before","selectable":true})", R"("id":"before")"),
         create_op(3, 1, "expander", R"({"title":"Always","collapsible":false})",
                   R"("id":"always")", 1),
         create_op(4, 3, "text", R"({"text":"inside","selectable":true})", R"("id":"inside")"),
         create_op(5, 1, "text", R"({"text":"after","selectable":true})", R"("id":"after")", 2)}));
    ASSERT_TRUE(driver.wait_shown());
    // The node is looked up on each call, so the lambda works from the id and holds no widget
    // between key presses.
    auto focus_of = [&](const char* id) { return driver.find(id)->inner.get(); };
    gtk_widget_grab_focus(focus_of("before"));
    // The steps depend on each other: each starts from the focus the last one left, so a failed
    // key press ends the test at once.
    for (const auto& [keys, id] :
         {std::pair("Tab", "inside"), std::pair("Tab", "after"), std::pair("shift+Tab", "inside"),
          std::pair("shift+Tab", "before")}) {
      // Focus may arrive only after the main loop has run, so the check waits for it instead of
      // reading it straight after the key.
      ASSERT_TRUE(driver.press_keys(keys));
      EXPECT_TRUE(driver.wait_for([&] { return gtk_widget_has_focus(focus_of(id)); }))
          << keys << " to " << id;
    }
  });
}

}  // namespace
}  // namespace ravu::native::testing
