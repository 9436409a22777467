/*
 * Checks how a segmented control maps its entries onto an AdwToggleGroup: selection by key, the
 * disabled state, and how labels appear inside and outside a toolbar. The tests send ops through a
 * driver, then compare the state of the Libadwaita widget with the "select" events recorded. The
 * entries are shared, and their labels hold markup characters on purpose, so text wrongly read as
 * markup would show up.
 */
#include <adwaita.h>
#include <gtest/gtest.h>

#include "ravu/native/linux/tests/kit_buttons/ops.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// A bare member without outer braces, so that the patterns using it can add "selected" beside it
// in the same object.
constexpr const char* kEntries =
    R"("entries":[{"key":"all","label":"All"},{"key":"unread","label":"Unread & flagged"},{"key":"sent","label":"<b>Sent</b>","icon":{"platform":"mail-send-symbolic"}}])";

// In the pattern the doubled braces give the object's own, so "all" yields
// {"entries":[...],"selected":"all"}. The selection is pasted unescaped and must not contain
// quotes.
std::string segmented_window(std::string_view parent_kind, std::string_view selected) {
  return ops_of(
      {kRootOp, create_op(1, 0, parent_kind, "{}"),
       create_op(2, 1, "segmented", std::format(R"({{{},"selected":"{}"}})", kEntries, selected),
                 R"("id":"filter","events":["select"])")});
}

TEST(SegmentedKind, TheUserPicksAToggleAndAnUnknownSelectionLeavesNoneActive) {
  run_application([] {
    WindowDriver driver;
    // No entry has the key "nothing": the three toggles are still built, but none is active and no
    // event is sent.
    driver.apply(segmented_window("row", "nothing"));
    ASSERT_TRUE(driver.wait_shown());
    auto* group = ADW_TOGGLE_GROUP(driver.find("filter")->inner.get());
    EXPECT_EQ(adw_toggle_group_get_n_toggles(group), 3u);
    EXPECT_EQ(adw_toggle_group_get_active_name(group), nullptr);
    EXPECT_TRUE(driver.events("select").empty());

    EXPECT_EQ(driver.act("filter", "select", {{"values", json::Array{"sent"}}}), std::nullopt);
    auto events = driver.events("select");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].at("value").as_string(), "sent");
    EXPECT_EQ(driver.read("filter").value, "sent");

    // An unknown key and a second value are both refused with a reason, as the control holds one
    // selection at a time.
    EXPECT_EQ(driver.act("filter", "select", {{"values", json::Array{"spam"}}}),
              "select has no option with value 'spam'");
    EXPECT_EQ(driver.act("filter", "select", {{"values", json::Array{"all", "sent"}}}),
              "select takes one value");
  });
}

TEST(SegmentedKind, ADisabledControlIsInsensitiveAndSilent) {
  run_application([] {
    WindowDriver driver;
    driver.apply(segmented_window("row", "all"));
    ASSERT_TRUE(driver.wait_shown());
    driver.apply(ops_of({set_op(2, R"({"enabled":false})")}));
    auto* group = driver.find("filter")->inner.get();
    EXPECT_FALSE(gtk_widget_is_sensitive(group));
    // Changes the group directly, past the driver's act. An insensitive widget can still be
    // changed from code, so this shows that such a change sends no event either.
    adw_toggle_group_set_active_name(ADW_TOGGLE_GROUP(group), "unread");
    EXPECT_TRUE(driver.events("select").empty());
  });
}

TEST(SegmentedKind, InAToolbarAnIconEntryShowsItsLabelAsAPlainTooltip) {
  run_application([] {
    WindowDriver driver;
    // Node 3 is created before node 2 because it is the parent of the segmented control.
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "toolbar", "{}"), create_op(3, 1, "end", "{}"),
                create_op(2, 3, "segmented", std::format(R"({{{},"selected":"all"}})", kEntries),
                          R"("id":"filter")")}));
    auto* group = ADW_TOGGLE_GROUP(driver.find("filter")->inner.get());
    auto* sent = adw_toggle_group_get_toggle(group, 2);
    EXPECT_STREQ(adw_toggle_get_label(sent), "");
    // Libadwaita reads a toggle's tooltip as Pango markup, so the label has to be escaped for the
    // user to see its angle brackets as typed.
    EXPECT_STREQ(adw_toggle_get_tooltip(sent), "&lt;b&gt;Sent&lt;/b&gt;");
  });
}

TEST(SegmentedKind, OutsideToolbarsEntriesShowTheirLabelsAsPlainText) {
  run_application([] {
    WindowDriver driver;
    driver.apply(segmented_window("column", "all"));
    auto* group = ADW_TOGGLE_GROUP(driver.find("filter")->inner.get());
    auto* sent = adw_toggle_group_get_toggle(group, 2);
    // Here the label is expected unescaped, unlike the tooltip in the toolbar; escaping it would
    // put the entities on screen.
    EXPECT_STREQ(adw_toggle_get_label(sent), "<b>Sent</b>");
    EXPECT_STREQ(adw_toggle_get_icon_name(sent), "mail-send-symbolic");
    EXPECT_STREQ(adw_toggle_get_tooltip(sent), "");
    EXPECT_STREQ(adw_toggle_group_get_active_name(group), "all");
    EXPECT_STREQ(adw_toggle_get_label(adw_toggle_group_get_toggle(group, 1)), "Unread & flagged");
    // Relabelling keeps the toggles.
    driver.apply(ops_of({set_op(
        2,
        R"({"entries":[{"key":"all","label":"Everything"},{"key":"unread","label":"Unread"},{"key":"sent","label":"Sent"}]})")}));
    // Compares pointers: the keys and their order are unchanged, so the third toggle must be the
    // same object with a new label, not a rebuilt one.
    EXPECT_EQ(adw_toggle_group_get_toggle(group, 2), sent);
    EXPECT_STREQ(adw_toggle_get_label(sent), "Sent");
  });
}

}  // namespace
}  // namespace ravu::native::testing
