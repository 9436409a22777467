/*
 * Checks the read-only questions that widgets ask of the current design: metrics, role colours,
 * typography, components, class names, cursors and motion. The design is not passed to these
 * queries. A test installs one with use_native_design or use_custom_design, and the queries then
 * answer from that shared state. Order therefore matters, and several tests install a second
 * design, or drop the first, halfway through to see the answers change. The expected numbers and
 * colours of the custom cases come from the shared design fixture, so a change there shows up
 * here.
 */
#include "ravu/native/linux/style/queries.hpp"

#include <adwaita.h>
#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "ravu/native/linux/tests/style/design_fixture.hpp"
#include "ravu/native/linux/tests/support/display.hpp"

namespace ravu::native::style {
namespace {

namespace json = platform::json;

json::Value parse(std::string_view text) { return platform::must(json::parse(text)); }

class Queries : public ::testing::Test {
 protected:
  void SetUp() override { testing::ensure_display(); }
  // The design and the forced colour scheme both belong to the process, so either would leak into
  // the next test if it were not reset here.
  void TearDown() override {
    testing::forget_design();
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
  }
};

TEST_F(Queries, WithoutADesignEverythingTakesItsDefault) {
  EXPECT_EQ(metric("control.height"), 0);
  // The second argument is the value for an absent metric; left out, it is 0, as the line above
  // shows.
  EXPECT_EQ(metric("grid.gap", -1), -1);
  EXPECT_FALSE(custom_design());
  EXPECT_EQ(role_color("bg.app"), std::nullopt);
  EXPECT_EQ(component("button", "primary"), nullptr);
  EXPECT_EQ(line_height("body"), 0);
  EXPECT_FALSE(role_layout("body", "M"));
}

// Being absent and being unusable are different cases. With scale 2, "a" gives 6 * 2 = 12. "b" is
// present but is text, so it gives 0 and not the fallback 5. "c" is absent, so the fallback comes
// back as passed, 5 and not 10.
TEST_F(Queries, MetricsAreScaledAndATextValueCountsAsZero) {
  testing::use_native_design(parse(R"({"scale":2,"values":{"a":6,"b":"six"}})"));
  EXPECT_EQ(metric("a"), 12);
  EXPECT_EQ(metric("b", 5), 0);
  EXPECT_EQ(metric("c", 5), 5);
}

TEST_F(Queries, TypographySizesAreUnscaledButSpacingIsScaled) {
  auto design = testing::custom_design_fixture();
  // Changing the scale from outside shows which answers include it: role_size still reports 15 for
  // the heading, while the layout made for the same role carries a font of 15 * 2 = 30.
  design.at("metrics").as_object()["scale"] = 2;
  testing::use_custom_design(design);
  EXPECT_EQ(role_size("heading"), 15);
  EXPECT_DOUBLE_EQ(letter_spacing("heading"), -0.2);
  EXPECT_EQ(line_height("small"), 1);
  EXPECT_EQ(line_height("missing"), 0);
  double factor = line_height("body");
  EXPECT_GT(factor, 0.8);
  EXPECT_LT(factor, 1.8);
  auto layout = role_layout("heading", "Inbox");
  ASSERT_TRUE(layout);
  // The layout keeps ownership of this description, so it is not freed here and is valid only
  // while the layout lives.
  auto* font = pango_layout_get_font_description(layout.get());
  EXPECT_EQ(pango_font_description_get_size(font), 30 * PANGO_SCALE);
  EXPECT_EQ(pango_font_description_get_weight(font), 600);
  EXPECT_STREQ(pango_font_description_get_family(font), "Inter");
}

TEST_F(Queries, ComponentsAndTheirMetricsAndColours) {
  testing::use_custom_design(testing::custom_design_fixture());
  auto* primary = component("button", "primary");
  ASSERT_NE(primary, nullptr);
  // An empty or unknown variant gives null rather than some default variant, so callers have to
  // check before using the pointer.
  EXPECT_EQ(component("button", ""), nullptr);
  EXPECT_EQ(component("button", "nothing"), nullptr);
  EXPECT_EQ(component_metric(primary, "compact", "height"), 26);
  EXPECT_EQ(component_metric(primary, "small", "height"), 32);
  EXPECT_EQ(component_metric(primary, "", "padding-x"), 14);
  auto text = component_rgba(primary, "rest", "text");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->red, 1.0f);
  // A state without that colour gives an empty result; the "rest" colour is not substituted for
  // it.
  EXPECT_FALSE(component_rgba(primary, "hover", "text"));
  EXPECT_EQ(role_color("danger.text"), "#b3261e");
  // The fixture has no "bg.inset" of its own. The query resolves it to the panel colour, the same
  // value that the sheet writes for --ravu-bg-inset, so the two must keep the same default.
  EXPECT_EQ(role_color("bg.inset"), "#efede8");
}

TEST_F(Queries, ACustomSchemeOverridesTheDesktop) {
  auto design = testing::custom_design_fixture();
  design.at("appearance").as_object()["scheme"] = "dark";
  testing::use_custom_design(design);
  EXPECT_TRUE(dark());
  EXPECT_EQ(role_color("bg.app"), "#161513");
  design.at("appearance").as_object()["scheme"] = "system";
  testing::use_custom_design(design);
  adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_FORCE_DARK);
  // The desktop scheme changed after the design was installed, and the design is not installed
  // again. With "system", dark() has to follow the style manager by itself.
  EXPECT_TRUE(dark());
  adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_FORCE_LIGHT);
  EXPECT_FALSE(dark());
}

// Dots in a role become hyphens, so "diff.add.text" ends in "diff-add-text". A name that is no
// role counts as a category only when the flag allows it: "teal" gives nothing with false and
// "ravu-fill-category-teal" with true. Upper case is refused either way, as for "Brand.Upper" and
// "Teal".
TEST_F(Queries, ColourClassesNameRolesOwnRolesAndCategories) {
  testing::use_custom_design(testing::custom_design_fixture());
  struct Case {
    const char* value;
    bool categories;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"bg.panel-2", false, "ravu-fill-bg-panel-2"},
      {"diff.add.text", true, "ravu-fill-diff-add-text"},
      {"brand", false, "ravu-fill-brand"},
      {"Brand.Upper", true, std::nullopt},
      {"teal", false, std::nullopt},
      {"teal", true, "ravu-fill-category-teal"},
      {"Teal", true, std::nullopt},
  };
  for (const auto& [value, categories, name] : cases)
    EXPECT_EQ(color_class("ravu-fill", value, categories), name) << value;
  testing::forget_design();
  // A role of the design's own stops resolving with the design: "brand" had a class in the cases
  // above and has none now.
  EXPECT_EQ(color_class("ravu-hover", "brand", false), std::nullopt);
}

// These names end up inside CSS class names. A trailing hyphen as in "x-" is accepted, while a
// leading digit or hyphen, a dot, a space and the non-ASCII bytes of "é" are not.
TEST_F(Queries, CategoryNamesAreLowerCaseAsciiStartingWithALetter) {
  for (auto name : {"a", "teal", "gap-2", "x-"}) EXPECT_TRUE(category_name(name)) << name;
  for (auto name : {"", "2x", "-a", "Teal", "tEal", "a.b", "a b", "é"})
    EXPECT_FALSE(category_name(name)) << name;
}

TEST_F(Queries, SpinnerGlyphsMustBeANonEmptyArray) {
  EXPECT_EQ(spinner_glyphs(), nullptr);
  auto design = testing::custom_design_fixture();
  testing::use_custom_design(design);
  ASSERT_NE(spinner_glyphs(), nullptr);
  EXPECT_EQ(spinner_glyphs()->size(), 1u);
  // An empty array and a plain string both count as no glyphs, so a caller that gets a non-null
  // pointer can rely on at least one entry.
  for (auto value : {"[]", R"("dots")"}) {
    design.at("appearance").at("style").as_object()["spinner"] = parse(value);
    testing::use_custom_design(design);
    EXPECT_EQ(spinner_glyphs(), nullptr) << value;
  }
}

TEST_F(Queries, ThePressCursorIsSetOnlyWhenItChanges) {
  // A new widget carries a floating reference and goes through share, whereas the text tag further
  // down is created with a full reference and goes through adopt.
  auto widget = gtk::Ref<GtkWidget>::share(gtk_button_new());
  press_cursor(widget.get(), true, false);
  EXPECT_EQ(gtk_widget_get_cursor(widget.get()), nullptr);
  press_cursor(widget.get(), false, true);
  auto* pointer = gtk_widget_get_cursor(widget.get());
  ASSERT_NE(pointer, nullptr);
  EXPECT_STREQ(gdk_cursor_get_name(pointer), "pointer");
  press_cursor(widget.get(), false, true);
  // Comparing the pointers shows that the same cursor object stayed in place; an equal but newly
  // made cursor would fail.
  EXPECT_EQ(gtk_widget_get_cursor(widget.get()), pointer);
  press_cursor(widget.get(), false, false);
  EXPECT_EQ(gtk_widget_get_cursor(widget.get()), nullptr);
  // The fixture asks for the pointer over everything pressable.
  testing::use_custom_design(testing::custom_design_fixture());
  press_cursor(widget.get(), true, false);
  EXPECT_NE(gtk_widget_get_cursor(widget.get()), nullptr);
}

// The same widget is used for both designs, so apply_design_classes must also remove the class of
// the previous design and not just add the new one. "ravu-accent" comes with a native design that
// has an accent, "ravu-custom" with a custom one.
TEST_F(Queries, DesignClassesFollowTheDocuments) {
  auto widget = gtk::Ref<GtkWidget>::share(gtk_label_new(""));
  testing::use_native_design(parse(R"({"values":{}})"),
                             parse(R"({"light":"#112233ff","dark":"#112233ff"})"));
  apply_design_classes(widget.get());
  EXPECT_TRUE(gtk_widget_has_css_class(widget.get(), "ravu-accent"));
  EXPECT_FALSE(gtk_widget_has_css_class(widget.get(), "ravu-custom"));
  testing::use_custom_design(testing::custom_design_fixture());
  apply_design_classes(widget.get());
  EXPECT_FALSE(gtk_widget_has_css_class(widget.get(), "ravu-accent"));
  EXPECT_TRUE(gtk_widget_has_css_class(widget.get(), "ravu-custom"));
}

TEST_F(Queries, CodeTagsTakeTheMonospaceRoleOrPlainMonospace) {
  auto tag = gtk::Ref<GtkTextTag>::adopt(gtk_text_tag_new(nullptr));
  style_code_tag(tag.get());
  gchar* family = nullptr;
  // Starts as TRUE so that the FALSE expected below must have been written by g_object_get.
  gboolean size_set = TRUE;
  g_object_get(tag.get(), "family", &family, "size-set", &size_set, nullptr);
  EXPECT_STREQ(family, "monospace");
  EXPECT_FALSE(size_set);
  // g_object_get hands out a new copy of the string, so it is freed before the variable is filled
  // a second time.
  g_free(family);
  testing::use_custom_design(testing::custom_design_fixture());
  style_code_tag(tag.get());
  g_object_get(tag.get(), "family", &family, "size-set", &size_set, nullptr);
  // Pango gets the generic name "monospace" where the sheet writes "ui-monospace", and the quotes
  // inside the Menlo name stay as they are instead of being escaped as in CSS.
  EXPECT_STREQ(family, "monospace,Menlo \"Bold\"");
  EXPECT_TRUE(size_set);
  g_free(family);
}

// The expected values include the small error of the bisection: the midpoint is 0.49999991, and an
// exact 0.5 would miss the 1e-8 tolerance. Inputs outside 0 to 1 land on the ends, so -1 gives 0
// and 2 gives 1, yet an input of exactly 0 still gives a value above 0.
TEST_F(Queries, TheEaseInOutCurveMatchesItsBisection) {
  EXPECT_NEAR(motion_ease_in_out(0.25), 0.12916194, 1e-8);
  EXPECT_NEAR(motion_ease_in_out(0.5), 0.49999991, 1e-8);
  EXPECT_NEAR(motion_ease_in_out(0.75), 0.87083806, 1e-8);
  EXPECT_NEAR(motion_ease_in_out(-1), 0, 1e-12);
  EXPECT_NEAR(motion_ease_in_out(2), 1, 1e-12);
  EXPECT_GT(motion_ease_in_out(0), 0);
}

}  // namespace
}  // namespace ravu::native::style
