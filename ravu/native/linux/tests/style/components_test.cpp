/*
 * Builds the whole style sheet from a design document and looks for exact pieces of CSS text in
 * it. Each test starts from a fresh copy of the custom fixture design, may edit its components,
 * and calls sheet(), which puts the copy in force, builds the text and has GTK's parser check it.
 * The design in force is shared by the whole process, so it is forgotten after each test. Expected
 * strings carry the sheet's own number format, three decimals and px, so a change of format breaks
 * them as surely as a change of value.
 */
#include <format>
#include <initializer_list>
#include <utility>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "ravu/native/linux/style/sheet.hpp"
#include "ravu/native/linux/tests/style/design_fixture.hpp"
#include "ravu/native/linux/tests/support/display.hpp"

namespace ravu::native::style {
namespace {

namespace json = platform::json;
using testing::holds;

json::Value parse(std::string_view text) { return platform::must(json::parse(text)); }

class Components : public ::testing::Test {
 protected:
  // The display comes first because sheet() hands its text to a GTK parser. The fixture is parsed
  // anew, so one test's edits never reach the next.
  void SetUp() override {
    testing::ensure_display();
    design_ = testing::custom_design_fixture();
  }
  void TearDown() override { testing::forget_design(); }

  // Gives a reference into design_, so an edit through it counts from the next sheet() call and
  // leaves text already built as it was.
  json::Object& components() {
    return design_.at("appearance").at("style").at("components").as_object();
  }
  json::Object& metrics() { return design_.at("metrics").at("values").as_object(); }
  // The design is copied into force on each call, so a test that edits design_ must call this
  // again. Parser errors fail the test but do not stop it, and the text still comes back for the
  // other expectations.
  std::string sheet() {
    testing::use_custom_design(design_);
    auto text = build_sheet();
    EXPECT_EQ(testing::css_errors(text), std::vector<std::string>{});
    return text;
  }

  json::Value design_;
};

TEST_F(Components, ButtonSizesFallBackToTheVariantsOwnMetrics) {
  auto text = sheet();
  // "primary" is a pill with a compact size and no small one.
  EXPECT_TRUE(holds(text,
                    ".ravu-custom button.ravu-button-primary{min-height:20.000px;"
                    "padding:6.000px 14.000px;border-radius:9999px;}"));
  // With no small size, the small class repeats the variant's own 20px and 6px 14px.
  EXPECT_TRUE(holds(text,
                    ".ravu-custom button.ravu-button-primary.ravu-small{min-height:20.000px;"
                    "padding:6.000px 14.000px;border-radius:9999px;}"));
  // Compact has its own numbers: 18px of content and 4px of padding above and below make 26px,
  // against 20 + 2 * 6 = 32px for the plain button.
  EXPECT_TRUE(holds(text,
                    ".ravu-custom button.ravu-button-primary.ravu-compact{min-height:18.000px;"
                    "padding:4.000px 10.000px;"));
  EXPECT_TRUE(holds(text,
                    ".ravu-custom button.ravu-button-primary.ravu-small.image-button"
                    "{min-width:20.000px;padding-left:0;padding-right:0;}"));
  EXPECT_TRUE(holds(text, "headerbar.ravu-custom button.ravu-button-primary{min-height:30.000px;"));
  // Only the end of a rule is matched here, which pins the text colour and the icon property
  // together as its last declarations.
  EXPECT_TRUE(holds(text, "#00000014;color:#ffffffff;--ravu-button-icon:#ffffffff;}"));
  // One rule colours the icons from the property. The :not(popover) part keeps icons inside a
  // popover attached to the button from taking the button's colour.
  EXPECT_TRUE(holds(text,
                    ".ravu-custom button.ravu-button-primary>.ravu-lucide,"
                    ".ravu-custom button.ravu-button-primary>:not(popover) .ravu-lucide,"
                    ".ravu-custom button.ravu-button-primary>image,"
                    ".ravu-custom button.ravu-button-primary>:not(popover) image"
                    "{color:var(--ravu-button-icon);}"));
  EXPECT_TRUE(holds(text,
                    ".ravu-custom button.ravu-button-default:disabled{background-color:"
                    "#efede8ff;background-image:none;box-shadow:none;filter:none;"
                    "opacity:var(--ravu-opacity-disabled);}"));
  EXPECT_TRUE(holds(text,
                    ".ravu-custom button.ravu-button-primary:focus-visible{outline:2.000px "
                    "solid #3b6fd8aa;outline-offset:1.000px;}"));
}

TEST_F(Components, IconsTakeTheirWidgetsStateColourByInheritance) {
  // This replaces the whole button family, so rail is the only variant left. Rest, hover and
  // pressed share one icon colour and selected differs, which is what makes the order of the
  // states matter.
  components()["button"] = parse(R"({"rail":{"height":32,"padding-y":6,
      "rest":{"icon":{"light":"#111111ff"}},"hover":{"icon":{"light":"#111111ff"}},
      "selected":{"icon":{"light":"#2222ddff"}},"pressed":{"icon":{"light":"#111111ff"}}}})");
  auto text = sheet();
  // A state sets the colour only where the states before it give another one: pressed and
  // selected at once must stay the pressed colour.
  for (const auto& [suffix, declared] : std::initializer_list<std::pair<const char*, const char*>>{
           {"", "--ravu-button-icon:#111111ff;"},
           {":hover", ""},
           {":checked", "--ravu-button-icon:#2222ddff;"},
           {":active", "--ravu-button-icon:#111111ff;"}}) {
    // The closing brace is part of the match, so the empty entry for :hover proves that no icon
    // colour is declared there. :active has the rest colour too, yet must repeat it because
    // :checked, coming before it, changed the property.
    EXPECT_TRUE(holds(text, std::format(".ravu-custom button.ravu-button-rail{}{{background-color:"
                                        "transparent;background-image:none;box-shadow:none;{}}}",
                                        suffix, declared)))
        << suffix;
  }
  EXPECT_TRUE(holds(text,
                    ".ravu-custom button.ravu-button-rail>.ravu-lucide,"
                    ".ravu-custom button.ravu-button-rail>:not(popover) .ravu-lucide,"
                    ".ravu-custom button.ravu-button-rail>image,"
                    ".ravu-custom button.ravu-button-rail>:not(popover) image"
                    "{color:var(--ravu-button-icon);}"));
  // No state may have an icon rule of its own; the shared rule above follows the property instead.
  EXPECT_FALSE(holds(text, "ravu-button-rail:checked>"));
}

TEST_F(Components, RowIconsInheritOnlyWhereARestColourAlwaysApplies) {
  // Without a rest colour the selected rows colour their icons themselves.
  auto text = sheet();
  EXPECT_TRUE(holds(text,
                    ".ravu-custom .ravu-list listview>row:selected :not(.ravu-toned)>.ravu-lucide,"
                    ".ravu-custom .ravu-list listview>row:selected :not(.ravu-toned)>image"
                    "{color:#3b6fd8ff;}"));
  // With no rest colour a plain row would leave the property unset, so nothing may read it.
  EXPECT_FALSE(holds(text, "--ravu-row-icon"));

  auto& rows = components()["row"].as_object();
  // A rest colour for the list switches its rows to the property. The dense variant gets a
  // selected colour only, to show that it can lean on the list's rest colour.
  rows["list"].as_object()["rest"].as_object()["icon"] = parse(R"({"light":"#444444ff"})");
  rows["dense"].as_object()["selected"] = parse(R"({"icon":{"light":"#2222ddff"}})");
  text = sheet();
  EXPECT_TRUE(holds(text,
                    ".ravu-custom .ravu-list listview>row:selected{background-color:#3b6fd826;"
                    "background-image:none;box-shadow:none;--ravu-row-icon:#3b6fd8ff;}"));
  EXPECT_TRUE(holds(text,
                    ".ravu-custom .ravu-list listview>row :not(.ravu-toned)>.ravu-lucide,"
                    ".ravu-custom .ravu-list listview>row :not(.ravu-toned)>image"
                    "{color:var(--ravu-row-icon);}"));
  // A row variant without a rest colour of its own relies on the list's and reads through its rule.
  EXPECT_TRUE(
      holds(text,
            ".ravu-custom .ravu-list.ravu-rows-dense listview>row:selected{background-color:"
            "transparent;background-image:none;box-shadow:none;--ravu-row-icon:#2222ddff;}"));
  EXPECT_FALSE(holds(text, "row:selected :not(.ravu-toned)>"));
  // The list's reading rule also matches dense lists, since both classes sit on the same element,
  // so a second one would be redundant.
  EXPECT_FALSE(holds(text, "ravu-rows-dense listview>row :not(.ravu-toned)>"));
}

TEST_F(Components, ButtonContentHeightNeverGoesBelowZero) {
  // The content height is the height less both paddings: 32 - 2 * 0 = 32 for tall, and 32 - 2 * 20
  // = -8 for padded, which is raised to 0 because CSS allows no negative min-height.
  components()["button"] = parse(R"({"tall":{"height":32,"padding-y":0},
                                      "padded":{"height":32,"padding-y":20}})");
  auto text = sheet();
  EXPECT_TRUE(holds(text, "button.ravu-button-tall{min-height:32.000px;"));
  EXPECT_TRUE(holds(text, "button.ravu-button-tall.image-button{min-width:32.000px;"));
  EXPECT_TRUE(holds(text, "button.ravu-button-padded{min-height:0.000px;"));
  EXPECT_TRUE(holds(text, "button.ravu-button-padded.image-button{min-width:0.000px;"));
}

TEST_F(Components, ARowVariantRepeatsItsRestPaintForMissingStates) {
  auto text = sheet();
  const auto* rest = "{background-color:#00000000;background-image:none;box-shadow:none;}";
  // The plain list's state rules match dense rows as well, so a state missing from the variant is
  // written out with the rest paint rather than left to them.
  for (auto suffix : {"", ":focus-visible", ":selected", ":active", ":disabled"}) {
    // The closing brace is cut off, so a rule still matches when more declarations follow the
    // paint.
    auto rule = std::format(".ravu-custom .ravu-list.ravu-rows-dense listview>row{}{}", suffix,
                            std::string_view(rest).substr(0, std::string_view(rest).size() - 1));
    EXPECT_TRUE(holds(text, rule)) << suffix;
  }
  EXPECT_TRUE(holds(text,
                    ".ravu-custom .ravu-list.ravu-rows-dense listview>row:hover"
                    "{background-color:#0000000a;"));
  EXPECT_TRUE(holds(text,
                    ".ravu-custom .ravu-list.ravu-rows-dense listview>row:disabled .ravu-row-"
                    "menu-floating{background-image:image(#00000000);}"));
}

TEST_F(Components, AFieldWithoutHoverStillGetsAHoverFocusRule) {
  auto text = sheet();
  // Two pseudo-classes outrank one, so the focus ring holds under the pointer whatever a rule for
  // :hover alone says.
  EXPECT_TRUE(
      holds(text,
            ".ravu-custom .ravu-field-search:hover:focus-within{outline:0 solid transparent;"
            "box-shadow:inset 0 0 0 1px #3b6fd8ff;}"));
  // The ring stands first in the list, which draws it above the field's own shadows.
  EXPECT_TRUE(holds(text,
                    ".ravu-custom .ravu-field-text:focus-within{outline:0 solid "
                    "transparent;box-shadow:"
                    "inset 0 0 0 1px #3b6fd8ff,0.000px 1.000px 2.000px 0.000px #0000001a,"));
}

TEST_F(Components, FamiliesOfSeveralPartsNeedEveryPart) {
  // Shows that the slider rules exist while the family is complete, so their absence below comes
  // from the erased tick.
  EXPECT_TRUE(holds(sheet(), "scale.ravu-slider"));
  components()["slider"].as_object().erase("tick");
  components()["meter"].as_object().erase("track");
  auto text = sheet();
  EXPECT_FALSE(holds(text, ".ravu-custom scale.ravu-slider"));
  EXPECT_FALSE(holds(text, ".ravu-custom levelbar.ravu-meter"));
}

TEST_F(Components, TheAttentionGlowNeedsAnElevationOtherThanNone) {
  EXPECT_TRUE(holds(sheet(), "0 10px 32px -18px #e0a100ff"));
  components()["surface"].at("attention").at("rest").as_object()["elevation"] = "none";
  EXPECT_FALSE(holds(sheet(), "0 10px 32px -18px"));
}

TEST_F(Components, GridMetricsAreWrittenOnlyWhenGiven) {
  auto text = sheet();
  // A spacing of zero is still written; zero does not count as missing.
  EXPECT_TRUE(holds(text, "gridview.ravu-grid{border-spacing:0.000px;}"));
  EXPECT_TRUE(holds(text, "gridview.ravu-grid>child{border-radius:10.000px;}"));
  EXPECT_FALSE(holds(text, "gridview.ravu-grid .ravu-item{padding:"));
}

TEST_F(Components, SegmentsInAHeaderBarNeverGetANegativeHeight) {
  EXPECT_TRUE(holds(sheet(),
                    "headerbar.ravu-custom ravu-segments>toggle-group,headerbar.ravu-custom "
                    "ravu-segments>toggle-group>toggle{min-height:26.000px;}"));
  // Twice 20px of padding is more than the bar leaves for a segment, so the height stops at zero.
  components()["segmented"].at("group").as_object()["padding-y"] = 20;
  EXPECT_TRUE(holds(sheet(), "ravu-segments>toggle-group>toggle{min-height:0.000px;}"));
}

TEST_F(Components, PressablesTakeTheSolidColourOfTheRowStates) {
  auto text = sheet();
  // This is not the dense variant's hover colour, which is #0000000a.
  EXPECT_TRUE(holds(text, ".ravu-custom .ravu-pressable:hover{background-color:#0000000d;}"));
  // A gradient gives its first stop.
  EXPECT_TRUE(holds(text, ".ravu-custom .ravu-pressable:active{background-color:#00000014;}"));
}

TEST_F(Components, WithoutACustomDesignThereAreNoComponentRules) {
  // build_sheet() is called directly here, because sheet() would put the custom design back in
  // force.
  testing::use_native_design(parse(R"({"values":{}})"));
  auto text = build_sheet();
  EXPECT_FALSE(holds(text, "ravu-button-"));
  EXPECT_FALSE(holds(text, ".ravu-custom .ravu-row-menu>button"));
}

}  // namespace
}  // namespace ravu::native::style
