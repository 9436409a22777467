/*
 * Checks the helpers that append pieces of CSS text for components: colours, fills, boxes, shadows
 * and selectors. Each takes a small JSON value or a name and adds to a string that the caller
 * owns, and the tests compare that text to the character, down to the three decimals of lengths.
 * The custom design fixture is installed first because elevations are looked up in it by name.
 * Rejected colours are also seen through the log, which the tests share and clear.
 */
#include "ravu/native/linux/style/rules.hpp"

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "ravu/native/linux/style/colours.hpp"
#include "ravu/native/linux/tests/style/design_fixture.hpp"
#include "ravu/native/linux/tests/support/display.hpp"

namespace ravu::native::style {
namespace {

namespace json = platform::json;

json::Value parse(std::string_view text) { return platform::must(json::parse(text)); }

class Rules : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ensure_display();
    testing::use_custom_design(testing::custom_design_fixture());
    // Cleared after the design is installed, so that anything logged by the installation is not
    // taken for a warning of the test.
    testing::clear_log();
  }
  void TearDown() override {
    // The default direction is global to GTK and one test turns it to right-to-left; resetting it
    // here works even when that test fails early.
    gtk_widget_set_default_direction(GTK_TEXT_DIR_LTR);
    testing::forget_design();
  }

  std::string fill(std::string_view value) {
    std::string out;
    auto document = parse(value);
    append_component_fill(out, &document);
    return out;
  }
};

constexpr const char* kWarning = "ravu native-ui: a component colour is not #rrggbbaa";

// A colour can be missing in two ways. No usable entry for the light scheme (null, absent, or a
// value that is no object) gives nothing silently. An entry that is there but malformed, such as
// six digits or a fallback of "blue", gives nothing and warns. Upper-case digits come out in lower
// case, and a system accent resolves to its fallback here.
TEST_F(Rules, ComponentColoursAreWrittenAsEightHexDigits) {
  struct Case {
    const char* colour;
    std::optional<std::string> written;
    bool warns;
  };
  const Case cases[] = {
      {R"({"light":"#11223344","dark":"#55667788"})", "#11223344", false},
      {R"({"light":"#ABCDEFFF"})", "#abcdefff", false},
      {R"({"light":null})", std::nullopt, false},
      {R"({"dark":"#000000ff"})", std::nullopt, false},
      {R"("#11223344")", std::nullopt, false},
      {R"({"light":"#112233"})", std::nullopt, true},
      {R"({"light":{"system":"accent","fallback":"#0a0b0cff"}})", "#0a0b0cff", false},
      {R"({"light":{"system":"accent","fallback":"blue"}})", std::nullopt, true},
      {R"({"light":{"shade":3}})", std::nullopt, true},
  };
  for (const auto& [colour, written, warns] : cases) {
    // Without this, a warning from one case would still be in the log for the cases after it.
    testing::clear_log();
    auto value = parse(colour);
    EXPECT_EQ(component_color(&value), written) << colour;
    EXPECT_EQ(testing::logged_contains(kWarning), warns) << colour;
  }
}

// Both background properties are written in each form, so a fill also replaces an image or colour
// set by an earlier rule. One stop collapses to a solid colour; from two on, positions become
// percentages, 1 giving 100.000%.
TEST_F(Rules, FillsAreSolidColoursOrGradientsOfTwoStopsOrMore) {
  EXPECT_EQ(fill(R"({"light":"#112233"})"), "background-color:transparent;background-image:none;");
  EXPECT_TRUE(testing::logged_contains(kWarning));
  EXPECT_EQ(fill(R"({"gradient":[{"color":{"light":"#102030ff"}}]})"),
            "background-color:#102030ff;background-image:none;");
  EXPECT_EQ(fill(R"({"gradient":[{"position":0,"color":{"light":"#000000ff"}},
                                 {"position":1,"color":{"light":"#ffffffff"}}]})"),
            "background-color:transparent;background-image:linear-gradient(to bottom,"
            "#000000ff 0.000%,#ffffffff 100.000%);");
  EXPECT_EQ(fill(R"({"gradient":"up"})"), "background-color:transparent;background-image:none;");
  gtk_widget_set_default_direction(GTK_TEXT_DIR_RTL);
  // "across" follows the reading direction, hence "to left" here. The empty second stop becomes
  // transparent at 0.000%.
  EXPECT_TRUE(fill(R"({"across":true,"gradient":[{"color":{"light":"#000000ff"}},{}]})")
                  .starts_with("background-color:transparent;background-image:linear-gradient("
                               "to left,#000000ff 0.000%,transparent 0.000%)"));
}

TEST_F(Rules, AStringRadiusIsFullyRounded) {
  std::string out;
  auto component = parse(R"({"height":32,"padding-y":20,"radius":"anything"})");
  append_component_box(out, &component);
  // CSS min-height leaves out the padding, so the height loses it at both ends: 32 - 2 * 20 = -8,
  // which is held at 0.
  EXPECT_EQ(out, "min-height:0.000px;padding:20.000px 0.000px;border-radius:9999px;");
}

// The edge comes first as an inset ring of 1px, followed by the layers of the elevation. The
// result tells whether anything was added: "flat" without an edge returns false and leaves the
// text empty, as the exact comparison at the end confirms.
TEST_F(Rules, ShadowListsJoinTheEdgeAndTheResolvedLayersOfAnElevation) {
  std::string out;
  EXPECT_TRUE(append_shadow_list(out, "#010203ff", "raised"));
  EXPECT_EQ(out,
            "inset 0 0 0 1px #010203ff,0.000px 1.000px 2.000px 0.000px #0000001a,"
            "0.000px 8.000px 24.000px -4.000px #00000014");
  out.clear();
  EXPECT_FALSE(append_shadow_list(out, std::nullopt, "flat"));
  append_component_shadow(out, std::nullopt, "missing");
  EXPECT_EQ(out, "box-shadow:none;");
}

// Two patterns with two suffixes give four selectors, grouped by pattern. A pattern may leave out
// {v}, as the second does.
TEST_F(Rules, SelectorsExpandEveryPatternWithEverySuffix) {
  std::string out;
  append_component_selector(out, {"a.{v}{s}", "b{s}>c"}, "primary", ":hover", {">x", " y"});
  EXPECT_EQ(out, "a.primary:hover>x,a.primary:hover y,b:hover>c>x,b:hover>c y");
}

}  // namespace
}  // namespace ravu::native::style
