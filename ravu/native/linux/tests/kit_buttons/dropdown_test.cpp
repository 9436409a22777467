/*
 * Drives a drop-down through batches of JSON ops and checks the GTK widget that results. The tests
 * read the list model, its sections and the selected position straight from GTK, and read the
 * "select" events back from the driver. Positions count the placeholder while there is one, so the
 * same row can stand at different positions within a single test.
 */
#include <format>

#include <gtest/gtest.h>

#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/kit_buttons/ops.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// A bare member without outer braces, so that it can be spliced into a larger props object. It is
// passed to std::format as an argument, which keeps its own braces from being read as format
// fields.
constexpr const char* kRows =
    R"("entries":[{"key":"a","label":"Work","group":"g"},{"key":"b","label":"Home","group":"g"},{"key":"c","label":"Other"}])";

std::string dropdown_window(std::string_view selected) {
  return ops_of(
      {kRootOp, create_op(1, 0, "row", "{}"),
       create_op(2, 1, "dropdown",
                 std::format(R"({{{},"selected":"{}","placeholder":"Pick one"}})", kRows, selected),
                 R"("id":"account","events":["select"])")});
}

TEST(DropdownKind, APlaceholderStandsFirstOnlyWhileSelectedNamesNoRow) {
  run_application([] {
    WindowDriver driver;
    driver.apply(dropdown_window("x"));
    auto* dropdown = GTK_DROP_DOWN(driver.find("account")->inner.get());
    auto* model = gtk_drop_down_get_model(dropdown);
    // "x" matches none of the keys a, b and c, so the model holds the placeholder and three rows:
    // 0 placeholder, 1 Work, 2 Home, 3 Other. Position 2 below is therefore "b".
    ASSERT_EQ(g_list_model_get_n_items(model), 4u);
    EXPECT_EQ(gtk_drop_down_get_selected(dropdown), 0u);
    // Choosing the placeholder is undone silently; choosing a row echoes its key.
    gtk_drop_down_set_selected(dropdown, 0);
    gtk_drop_down_set_selected(dropdown, 2);
    auto events = driver.events("select");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(json::write(*nodes::member(events[0], "value")), R"("b")");

    // Naming a real row takes the placeholder out, which moves "b" from position 2 to 1. Selecting
    // position 1 again changes nothing, so the event count stays at one.
    driver.apply(ops_of({set_op(2, R"({"selected":"b"})", R"("seq":1)")}));
    EXPECT_EQ(g_list_model_get_n_items(model), 3u);
    EXPECT_EQ(gtk_drop_down_get_selected(dropdown), 1u);
    gtk_drop_down_set_selected(dropdown, 1);
    EXPECT_EQ(driver.events("select").size(), 1u);
  });
}

TEST(DropdownKind, GroupsMakeSectionsAndSelectActsCheckTheirValues) {
  run_application([] {
    WindowDriver driver;
    driver.apply(dropdown_window("c"));
    auto* dropdown = GTK_DROP_DOWN(driver.find("account")->inner.get());
    auto* sections = GTK_SECTION_MODEL(gtk_drop_down_get_model(dropdown));
    guint start = 0, end = 0;
    // With "c" selected there is no placeholder to shift the rows. Position 1 lies in the section
    // [0, 2) of group "g", and the ungrouped "c" gets [2, 3) for itself.
    gtk_section_model_get_section(sections, 1, &start, &end);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 2u);
    gtk_section_model_get_section(sections, 2, &start, &end);
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, 3u);
    EXPECT_NE(gtk_drop_down_get_header_factory(dropdown), nullptr);

    EXPECT_EQ(driver.act("account", "select", {{"values", json::Array{"a", "b"}}}),
              "select takes one value");
    EXPECT_EQ(driver.act("account", "select", {{"values", json::Array{"z"}}}),
              "select has no option with value 'z'");
    EXPECT_EQ(driver.act("account", "select", {{"values", json::Array{"a"}}}), std::nullopt);
    // The two refused acts left no event behind; the one counted here comes from choosing "a".
    EXPECT_EQ(driver.events("select").size(), 1u);
  });
}

TEST(DropdownKind, TheLineFormPutsItsCaptionBesideThePicker) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of(
        {kRootOp,
         create_op(
             1, 0, "dropdown",
             std::format(R"({{{},"selected":"a","label":"Account","presentation":"line"}})", kRows),
             R"("id":"account")")}));
    auto* node = driver.find("account");
    auto* outer = node->outer.get();
    EXPECT_TRUE(gtk_widget_has_css_class(outer, "ravu-line"));
    EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(outer)), GTK_ORIENTATION_HORIZONTAL);
    auto* caption = gtk_widget_get_first_child(outer);
    ASSERT_TRUE(GTK_IS_LABEL(caption));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(caption)), "Account");
    EXPECT_EQ(gtk_widget_get_next_sibling(caption), node->inner.get());

    driver.apply(ops_of({set_op(1, R"({"label":""})", R"("seq":1)")}));
    EXPECT_FALSE(gtk_widget_get_visible(caption));
  });
}

}  // namespace
}  // namespace ravu::native::testing
