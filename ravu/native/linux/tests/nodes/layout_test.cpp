/*
 * Checks how a node's props turn into CSS classes, tooltip text, expand flags and icon strings.
 * Most tests apply props, read the result from the GTK widget, then change the props on the same
 * widget and look for leftovers of the first state. The plain styling test needs just a display
 * and the icon test no widget, while the others send ops through a WindowDriver.
 */
#include "ravu/native/linux/nodes/layout.hpp"

#include <gtest/gtest.h>

#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/tree.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// The names are sorted so that a comparison does not depend on the order in which classes were
// added. GTK hands over a null-terminated array that the caller frees, so each name is copied out
// first.
std::vector<std::string> classes(GtkWidget* widget) {
  std::vector<std::string> out;
  char** names = gtk_widget_get_css_classes(widget);
  for (char** at = names; *at != nullptr; ++at) out.emplace_back(*at);
  g_strfreev(names);
  std::ranges::sort(out);
  return out;
}

// The tooltip text that a query would show.
std::string tooltip_of(GtkWidget* widget) {
  // Stored text alone does not count: with the widget's has-tooltip flag off, the answer is "none"
  // as well.
  const auto* text = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "ravu-tooltip"));
  return text == nullptr || !gtk_widget_get_has_tooltip(widget) ? "none" : text;
}

TEST(Styling, ARestyledWidgetKeepsNothingOfItsEarlierToneTypeOrEmphasis) {
  ensure_display();
  auto label = gtk::Ref<GtkWidget>::share(gtk_label_new(""));
  // One label is styled three times, and each expected list is complete, so a class left from an
  // earlier call would fail the comparison.
  nodes::style_widget(
      label.get(), json::Object{{"style", "heading"}, {"tone", "danger"}, {"emphasis", "primary"}},
      std::nullopt);
  EXPECT_EQ(classes(label.get()),
            (std::vector<std::string>{"error", "ravu-primary", "ravu-tone-danger", "ravu-toned",
                                      "ravu-type-heading", "suggested-action"}));
  // These props name no style, so the type comes from the last argument, "body". The heading,
  // danger and primary classes all have to go.
  nodes::style_widget(label.get(), json::Object{{"tone", "warn"}}, "body");
  EXPECT_EQ(classes(label.get()), (std::vector<std::string>{"ravu-tone-warn", "ravu-toned",
                                                            "ravu-type-body", "warning"}));
  // The tone "loud" gets no tone class of its own, and ravu-toned from the call before must go
  // too.
  nodes::style_widget(label.get(), json::Object{{"tone", "loud"}, {"style", "tile"}}, std::nullopt);
  EXPECT_EQ(classes(label.get()),
            (std::vector<std::string>{"accent", "ravu-tile", "ravu-type-tile"}));
}

TEST(Styling, AStyledTextGetsThePlatformTypeOutsideWindowTitles) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of(
        {kRootOp, create_op(1, 0, "text", R"({"text":"Hi","style":"heading"})", R"("id":"hi")")}));
    auto* label = driver.find("hi")->inner.get();
    EXPECT_TRUE(gtk_widget_has_css_class(label, "ravu-type-heading"));
    EXPECT_TRUE(gtk_widget_has_css_class(label, "heading"));
    // Each type puts two classes on the label, its ravu-type one and the platform's own, and a
    // change of style has to swap both.
    driver.apply(R"([{"op":"set","node":1,"props":{"style":"caption"}}])");
    EXPECT_FALSE(gtk_widget_has_css_class(label, "ravu-type-heading"));
    EXPECT_FALSE(gtk_widget_has_css_class(label, "heading"));
    EXPECT_TRUE(gtk_widget_has_css_class(label, "ravu-type-caption"));
    EXPECT_TRUE(gtk_widget_has_css_class(label, "caption"));
    driver.apply(R"([{"op":"set","node":1,"props":{"style":"body"}}])");
    EXPECT_FALSE(gtk_widget_has_css_class(label, "caption"));
  });
}

TEST(CommonProps, TheAcceleratorJoinsTheTooltipOrTheLabel) {
  struct Case {
    const char* props;
    const char* tooltip;
  };
  // The cases cover a tooltip joined by its accelerator, an empty tooltip replaced by the label,
  // an accelerator standing alone, and a tooltip without an accelerator.
  const Case cases[] = {
      {R"({"text":"x","tooltip":"Archive","accelerator":"primary+e"})", "Archive (Ctrl+E)"},
      {R"({"text":"x","tooltip":"","label":"Reply","accelerator":"shift+r"})", "Reply (Shift+R)"},
      {R"({"text":"x","accelerator":"primary+slash"})", "Ctrl+/"},
      {R"({"text":"x","tooltip":"Plain"})", "Plain"},
  };
  run_application([&] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp}));
    // Each case uses two node numbers, a row and the text inside it, and names the text after the
    // row. The fourth case is therefore row 7 with text node 8, called "t7", which the last step
    // addresses by both.
    int node = 1;
    for (const auto& c : cases) {
      driver.apply(ops_of({create_op(node, 0, "row", "{}"),
                           create_op(node + 1, node, "text", c.props,
                                     R"("id":"t)" + std::to_string(node) + "\"")}));
      auto* text = driver.find("t" + std::to_string(node));
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(tooltip_of(text->outer.get()), c.tooltip) << c.props;
      node += 2;
    }
    // Node 8 has neither label nor accelerator to fall back on, so emptying its tooltip turns the
    // flag off.
    driver.apply(R"([{"op":"set","node":8,"props":{"tooltip":""}}])");
    EXPECT_FALSE(gtk_widget_get_has_tooltip(driver.find("t7")->outer.get()));
  });
}

TEST(CommonProps, AGrowingChildExpandsAlongItsOwnersAxisAndStopsCleanly) {
  run_application([] {
    WindowDriver driver;
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "column", "{}"),
                create_op(2, 1, "text", R"({"text":"body","grow":true})", R"("id":"body")"),
                create_op(3, 0, "row", "{}", "", 1),
                create_op(4, 3, "text", R"({"text":"side","grow":2})", R"("id":"side")")}));
    auto* body = driver.find("body")->outer.get();
    EXPECT_TRUE(gtk_widget_get_vexpand(body));
    EXPECT_FALSE(gtk_widget_get_hexpand(body));
    auto* side = driver.find("side")->outer.get();
    EXPECT_TRUE(gtk_widget_get_hexpand(side));
    EXPECT_FALSE(gtk_widget_get_vexpand(side));

    driver.apply(R"([{"op":"set","node":2,"props":{"grow":false}}])");
    EXPECT_FALSE(gtk_widget_has_css_class(body, "ravu-grow"));
    // The set flags matter as well as the values: while one is on, the widget's own value
    // overrides what its children ask for. Clearing it gives the widget back its default
    // behaviour.
    EXPECT_FALSE(gtk_widget_get_vexpand_set(body));
    EXPECT_FALSE(gtk_widget_get_hexpand_set(body));
  });
}

TEST(Icons, AChoiceNameGivesItsIconAndACodePointBeyondUnicodeNoGlyph) {
  nodes::Node node;
  node.kind = nodes::find_kind("text");
  // 1114112 is 0x110000, one past the last Unicode code point, 0x10FFFF. Its glyph must come out
  // empty while the platform name is kept.
  node.props = json::Object{{"icon", "archive"},
                            {"bad", json::Object{{"platform", "x"}, {"codepoint", 1114112}}}};
  auto parsed = json::parse(
      R"([{"case":"trash"},{"case":"archive","icon":{"platform":"folder-symbolic","codepoint":57344}}])");
  // The prop "archive" is looked up among these cases and takes the icon of the second. Its code
  // point 57344 is 0xE000, which in UTF-8 is the bytes EE 80 80 expected below.
  node.choices = *parsed;
  auto icon = nodes::icon_strings(nodes::icon_value(node, "icon"));
  EXPECT_EQ(icon.platform, "folder-symbolic");
  EXPECT_EQ(icon.glyph, "\xee\x80\x80");
  auto bad = nodes::icon_strings(nodes::icon_value(node, "bad"));
  EXPECT_EQ(bad.platform, "x");
  EXPECT_EQ(bad.glyph, "");
}

}  // namespace
}  // namespace ravu::native::testing
