/*
 * Builds the whole stylesheet for a design and checks it as text and with GTK's CSS parser. A test
 * installs a design, calls build_sheet, which reads the installed design and the current colour
 * scheme, and then looks for fragments that must or must not appear. The fragments include
 * punctuation and neighbouring declarations, so the order of declarations within a rule is part of
 * what is checked. One test goes further and lets Pango lay out text with the families taken from
 * the sheet, to see which font draws each part.
 */
#include "ravu/native/linux/style/sheet.hpp"

#include <format>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <adwaita.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "platform/tests/support/results.hpp"
#include "ravu/core/ui/icon_font.hpp"
#include "ravu/native/linux/tests/style/design_fixture.hpp"
#include "ravu/native/linux/tests/support/display.hpp"

namespace ravu::native::style {
namespace {

namespace json = platform::json;
using testing::css_errors;
using testing::holds;

json::Value parse(std::string_view text) { return platform::must(json::parse(text)); }

// Installs the design and leaves it installed; the fixture's TearDown takes it away. Each call
// replaces the design of the call before, so a test can build several sheets in turn.
std::string custom_sheet(const json::Value& design) {
  testing::use_custom_design(design);
  return build_sheet();
}

class Sheets : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ensure_display();
    // Forced so that the light values expected below do not depend on the desktop's own setting.
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(),
                                       ADW_COLOR_SCHEME_FORCE_LIGHT);
  }
  void TearDown() override {
    testing::forget_design();
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
  }
};

TEST_F(Sheets, ANativeDesignKeepsThePlatformLookAndParsesCleanly) {
  testing::use_native_design(parse(R"({"values":{"window.inset-x":12,"gap.row":10}})"));
  auto sheet = build_sheet();
  // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
  // parser's messages.
  EXPECT_EQ(css_errors(sheet), std::vector<std::string>{});
  EXPECT_TRUE(holds(sheet,
                    ":root{--ravu-radius-control:6.000px;--ravu-radius-row:6.000px;"
                    "--ravu-radius-surface:12.000px;--ravu-opacity-disabled:0.5500;"));
  EXPECT_TRUE(holds(sheet, "--ravu-bg-app:var(--window-bg-color);"));
  EXPECT_TRUE(holds(sheet, "--ravu-gap-row:10.000px;"));
  // A native design writes no rules for the custom class, and none for the accent class either,
  // since no accent was passed.
  EXPECT_FALSE(holds(sheet, ".ravu-custom{"));
  EXPECT_FALSE(holds(sheet, ".ravu-accent{"));
  EXPECT_TRUE(holds(sheet, "--ravu-raise-soft:alpha(black,.20);"));
}

TEST_F(Sheets, MetricsAreScaledAndAMetricThatIsNotANumberCountsAsZero) {
  testing::use_native_design(
      parse(R"({"scale":2,"values":{"window.inset-x":7,"row.padding-x":"wide"}})"));
  auto sheet = build_sheet();
  // The card padding falls back to the window inset, scaled like every metric.
  EXPECT_TRUE(holds(sheet, "--ravu-window-x:14.000px;"));
  EXPECT_TRUE(holds(sheet, "--ravu-card-x:14.000px;--ravu-card-y:14.000px;"));
  // A metric that is present but is text gives 0 and does not reach for a fallback, the same rule
  // that metric() follows.
  EXPECT_TRUE(holds(sheet, "--ravu-row-x:0.000px;"));
  EXPECT_TRUE(holds(sheet, "--ravu-radius-artwork:8.000px;"));
}

// The accent is written into the sheet as a literal colour, not as a reference that GTK resolves
// later. A change of scheme therefore needs a new build, which is why build_sheet runs again after
// the switch to dark.
TEST_F(Sheets, ANativeAccentFollowsTheEffectiveScheme) {
  testing::use_native_design(parse(R"({"values":{}})"),
                             parse(R"({"light":"#3366ccff","dark":"#99bbffff"})"));
  EXPECT_TRUE(holds(build_sheet(), ".ravu-accent{--accent-bg-color:#3366ccff;"));
  adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_FORCE_DARK);
  auto dark = build_sheet();
  EXPECT_TRUE(holds(dark, ".ravu-accent{--accent-bg-color:#99bbffff;"));
  EXPECT_TRUE(holds(dark, "--ravu-raise-soft:alpha(black,.5);"));
  EXPECT_EQ(css_errors(dark), std::vector<std::string>{});
}

TEST_F(Sheets, ACustomDesignParsesCleanlyInBothSchemes) {
  auto design = testing::custom_design_fixture();
  EXPECT_EQ(css_errors(custom_sheet(design)), std::vector<std::string>{});
  design.at("appearance").as_object()["scheme"] = "dark";
  auto dark = custom_sheet(design);
  EXPECT_EQ(css_errors(dark), std::vector<std::string>{});
  EXPECT_TRUE(holds(dark, "--ravu-bg-app:#161513;"));
}

// A role the design leaves out takes either a literal colour or a reference to another role or to
// a platform variable. References can chain: working text points to success text, which points to
// --success-color.
TEST_F(Sheets, PaletteRolesTakeTheirDefaultsAndOpaqueOnesGetAGround) {
  auto sheet = custom_sheet(testing::custom_design_fixture());
  // A missing "bg.inset" is the panel colour; a missing "working.text" the success text.
  EXPECT_TRUE(holds(sheet, "--ravu-bg-inset:#efede8;"));
  EXPECT_TRUE(holds(sheet, "--ravu-working-text:var(--ravu-success-text);"));
  EXPECT_TRUE(holds(sheet, "--ravu-success-text:var(--success-color);"));
  // Without a desktop accent the role takes its fallback.
  EXPECT_TRUE(holds(sheet, "--ravu-accent-default:#3b6fd8;"));
  EXPECT_TRUE(holds(sheet, "--ravu-fg-muted:var(--ravu-fg-default);"));
  EXPECT_TRUE(holds(
      sheet, ".ravu-custom .ravu-filled.ravu-fill-bg-app{--ravu-ground:var(--ravu-bg-app);}"));
  // A ground is written for an opaque background such as bg.app. The foreground role and the hover
  // fill must get none.
  EXPECT_FALSE(holds(sheet, "ravu-fill-fg-muted{--ravu-ground"));
  EXPECT_FALSE(holds(sheet, "ravu-fill-bg-hover{--ravu-ground"));
  // The platform's own variables are set too, so stock widgets inside a custom design take its
  // colours.
  EXPECT_TRUE(holds(sheet, "--window-bg-color:#fbfaf8;--view-bg-color:#ffffff;"));
  EXPECT_TRUE(holds(sheet, "--destructive-color:#b3261e;--error-color:#b3261e;}"));
  EXPECT_TRUE(holds(sheet, ".ravu-custom .ravu-window-scrim,"));
}

// Names from the design are pasted into selectors and variable names, so one that is not a
// category name is left out altogether. The fixture holds valid and invalid names side by side,
// and each kind of name is checked: colours, categories, type roles, buttons, radii and gaps.
TEST_F(Sheets, OnlyCategoryNamesBecomeClassNames) {
  auto sheet = custom_sheet(testing::custom_design_fixture());
  EXPECT_TRUE(holds(sheet, "--ravu-brand:#7a3cf0;"));
  EXPECT_TRUE(holds(sheet, ".ravu-filled.ravu-fill-brand{--ravu-fill:var(--ravu-brand);}"));
  EXPECT_FALSE(holds(sheet, "Brand"));
  EXPECT_TRUE(holds(
      sheet, ".ravu-custom .ravu-avatar.ravu-category-teal{color:#0f766e;background:#ccfbf1;}"));
  EXPECT_FALSE(holds(sheet, "ravu-category-Bad"));
  // This is what the selector would look like for a category with an empty name.
  EXPECT_FALSE(holds(sheet, "ravu-category-{"));
  EXPECT_FALSE(holds(sheet, "ravu-type-Upper"));
  EXPECT_FALSE(holds(sheet, "ravu-button-Wrong"));
  EXPECT_FALSE(holds(sheet, "radius-ts-Odd"));
  // The corner depends on the reading direction, so the rule is limited to ltr, where it is the
  // top left one.
  EXPECT_TRUE(
      holds(sheet, ".ravu-rounded.ravu-radius-ts-pill:dir(ltr){border-top-left-radius:20.000px;}"));
  EXPECT_TRUE(holds(sheet, ".ravu-padded.ravu-pad-top-wide{padding-top:var(--ravu-gap-wide);}"));
  EXPECT_FALSE(holds(sheet, "gap-Bad"));
}

TEST_F(Sheets, ATintedIconTakesItsHuesSolidTileColour) {
  // The colour is added to this copy of the fixture, under the light palette because SetUp forces
  // the light scheme.
  auto design = testing::custom_design_fixture();
  design.at("appearance").at("light").as_object()["tile-solid.blue"] =
      parse(R"({"rgba":"#1040c0"})");
  auto sheet = custom_sheet(design);
  EXPECT_EQ(css_errors(sheet), std::vector<std::string>{});
  EXPECT_TRUE(holds(sheet, "--ravu-tile-solid-blue:#1040c0;"));
  EXPECT_TRUE(holds(sheet, ".ravu-custom .ravu-tint-blue{color:var(--ravu-tile-solid-blue);}"));
}

// Family names are quoted, even generic ones, and a quote inside a name is escaped, so an odd name
// cannot end the string early. Menu entries get the icon font as the last family, after the text
// families, which the menu test below depends on.
TEST_F(Sheets, TypographyWritesQuotedFamiliesAndRoleExtras) {
  auto sheet = custom_sheet(testing::custom_design_fixture());
  EXPECT_TRUE(
      holds(sheet, "font-family:\"Inter\",\"sans-serif\";font-size:13.000px;font-weight:400;"));
  EXPECT_TRUE(holds(sheet, R"(font-family:"ui-monospace","Menlo \"Bold\"";)"));
  EXPECT_TRUE(
      holds(sheet, ".ravu-custom .ravu-type-small>toggle,.ravu-custom statuspage .description,"));
  EXPECT_TRUE(holds(sheet, ",headerbar.ravu-custom label.title,.ravu-custom statuspage .title{"));
  // A role without families sets no family rather than an empty one.
  EXPECT_TRUE(holds(sheet, ".ravu-custom .ravu-type-caption>toggle{font-size:11.000px;"));
  EXPECT_TRUE(holds(sheet, "{line-height:1;font-family:\"Inter\",\"sans-serif\";}"));
  EXPECT_TRUE(holds(sheet,
                    ".ravu-custom.ravu-menu modelbutton{font-family:\"Inter\",\"sans-serif\","
                    "'lucide';"));
}

// The families of the first rule of the selector, as Pango takes them: unquoted, comma-separated.
std::string families_of(const std::string& sheet, std::string_view selector) {
  // Matches a rule only when font-family is its first declaration. The doubled brace is how
  // std::format writes a single one.
  const auto rule = sheet.find(std::format("{}{{font-family:", selector));
  if (rule == std::string::npos) return {};
  // The search starts after the selector because a selector can contain colons of its own; the
  // first one found is then the colon after font-family.
  const auto from = sheet.find(':', rule + selector.size()) + 1;
  std::string families;
  // Copies up to the semicolon and drops both kinds of quote, so "DejaVu Sans",'lucide' becomes
  // DejaVu Sans,lucide. Spaces inside a name are kept.
  for (char c : sheet.substr(from, sheet.find(';', from) - from)) {
    if (c != '"' && c != '\'') families += c;
  }
  return families;
}

TEST_F(Sheets, AMenuEntryDrawsItsWordsInTheTextFaceAndOnlyItsGlyphInTheIconFont) {
  // Makes the icon font known to this process through fontconfig, without installing it on the
  // machine.
  ASSERT_TRUE(FcConfigAppFontAddFile(FcConfigGetCurrent(),
                                     reinterpret_cast<const FcChar8*>(RAVU_ICON_FONT)));
  auto* map = pango_cairo_font_map_get_default();
  // Pango caches what fontconfig told it. Without this call the font map could go on without the
  // font just added.
  pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
  // The menu's words in a face that the machine has, as the application's own text face is.
  auto design = testing::custom_design_fixture();
  design.at("appearance").at("style").at("typography").at("body").as_object()["fontFamily"] =
      parse(R"(["DejaVu Sans"])");
  const auto families = families_of(custom_sheet(design), ".ravu-custom.ravu-menu modelbutton");
  ASSERT_FALSE(families.empty());
  auto* context = pango_font_map_create_context(map);
  auto* description = pango_font_description_new();
  pango_font_description_set_family(description, families.c_str());
  // An absolute size is in device units, so the text is laid out at 14 pixels whatever the screen
  // resolution.
  pango_font_description_set_absolute_size(description, 14 * PANGO_SCALE);
  auto* layout = pango_layout_new(context);
  pango_layout_set_font_description(layout, description);
  const auto glyph = ui::icon_codepoint("inbox");
  ASSERT_TRUE(glyph);
  // g_unichar_to_utf8 writes no terminator, so the zeroes in the array have to end the string; a
  // character needs at most six bytes.
  char lead[8] = {};
  g_unichar_to_utf8(*glyph, lead);
  // The words, the digit and the hyphen could each be drawn by a different font, so all of them
  // are in the sample.
  const std::string text = std::format("{}  Unread first-1", lead);
  pango_layout_set_text(layout, text.c_str(), -1);
  // Each run of the line, by its text, with the family of the face that draws it.
  std::vector<std::pair<std::string, std::string>> runs;
  // The layout owns the line and its runs, so nothing here is freed apart from the font
  // descriptions.
  for (auto* run = pango_layout_get_line_readonly(layout, 0)->runs; run; run = run->next) {
    const auto* item = static_cast<PangoGlyphItem*>(run->data)->item;
    auto* face = pango_font_describe(item->analysis.font);
    // Item offsets and lengths count bytes, which suits substr even though the glyph takes
    // several. The family belongs to the description, so it is copied into the pair before the
    // description is freed.
    runs.emplace_back(text.substr(item->offset, item->length),
                      pango_font_description_get_family(face));
    pango_font_description_free(face);
  }
  ASSERT_FALSE(runs.empty());
  // The first run may also hold the spaces after the glyph, so only its start is compared.
  EXPECT_TRUE(runs.front().first.starts_with(lead));
  EXPECT_EQ(runs.front().second, "lucide");
  // Skipping the first run needs at least one to be there, which the assertion above ensures.
  for (const auto& [words, family] : std::span(runs).subspan(1)) {
    EXPECT_NE(family, "lucide") << words;
  }
  g_object_unref(layout);
  pango_font_description_free(description);
  g_object_unref(context);
}

// The margin is a whole-number division and the slider takes what both margins leave. Width 10
// gives 10 / 4 = 2 and 10 - 2 * 2 = 6; width 3 gives 0, so the slider keeps all 3 pixels.
TEST_F(Sheets, ScrollbarMarginsAreAQuarterOfTheWidthInWholePixels) {
  struct Case {
    int width;
    const char* margin;
    const char* slider;
  };
  for (auto [width, margin, slider] :
       {Case{10, "2.000px", "6.000px"}, Case{3, "0.000px", "3.000px"}}) {
    auto design = testing::custom_design_fixture();
    design.at("metrics").at("values").as_object()["scrollbar.width"] = width;
    auto sheet = custom_sheet(design);
    EXPECT_TRUE(holds(sheet, std::format("trough{{margin-left:{0};margin-right:{0};}}", margin)))
        << width;
    EXPECT_TRUE(holds(sheet, std::format("trough>slider{{min-width:{};}}", slider))) << width;
  }
}

// The width of the slot ends up as a minimum width in pixels on the icon among the window controls
// at the start side, for a header bar that carries the slot's class.
TEST_F(Sheets, TheWindowControlsSlotFollowsWidthMetrics) {
  auto sheet = custom_sheet(testing::custom_design_fixture());
  EXPECT_TRUE(holds(
      sheet, "headerbar.ravu-icon-slot-sidebar windowcontrols.start>.icon{min-width:240.000px;}"));
}

}  // namespace
}  // namespace ravu::native::style
