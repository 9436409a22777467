/*
 * Checks how a design becomes the "design" operation sent to the host, and what goes with it:
 * accent validation, font files in the cache and the callback for the effective colour scheme. The
 * first tests call design_op directly on a DesignState in native or custom mode and compare the
 * JSON. The DesignChanges tests go through set_design with windows open and read the batches that
 * leave. The custom-mode tests share one theme object, of which they replace the component styles.
 */
#include "ravu/core/ui/design.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "mail_view.hpp"
#include "platform/src/crypto.hpp"
#include "platform/src/hex.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/ui/icon_font.hpp"

namespace ravu::ui::testing {
namespace {

// Builds the operation for a native design with no font paths, so that what differs between two
// calls comes from the metrics and the accent alone.
json::Object native_op(std::vector<MetricRole> metrics, std::optional<Accent> accent = {}) {
  return design_op(
      DesignState::make({NativeDesign::Native{std::move(metrics), std::move(accent)}}, {}));
}

TEST(Design, AccentColoursAreHashAndEightHexDigits) {
  EXPECT_TRUE(Accent::is_valid("#0a66ffff"));
  EXPECT_TRUE(Accent::is_valid("#0A66FFFF"));
  // One fault at a time: six digits instead of eight, no hash in a text of the right length, a "g"
  // among the digits, and a text of nine bytes whose last two are not hex digits.
  for (auto bad : {"#0a66ff", "00a66ffff", "#0a66fgff", "#0a66ff\xc3\xa9"}) {
    EXPECT_FALSE(Accent::is_valid(bad)) << bad;
  }
}

TEST(Design, NativeModeSendsTheDefaultsAndOnlyTheMetricsMeantForIt) {
  auto plain = native_op({});
  const auto& values = plain.at("metrics").at("values").as_object();
  // With no metrics given, the 34 values are the defaults.
  EXPECT_EQ(values.size(), 34u);
  EXPECT_EQ(values.begin()->key(), "popover.window-top");
  EXPECT_EQ(values.at("dialog.width"), 460.0);
  EXPECT_FALSE(plain.contains("accent"));

  auto tuned = native_op({{"gap.row", 99},
                          {"width.sidebar", 280},
                          {"height.control", 30},
                          {"icon-size.pill", 12},
                          {"native.radius-badge", 4},
                          {"popover.window-top", 60}},
                         Accent{"#112233ff", "#445566ff"});
  const auto& kept = tuned.at("metrics").at("values").as_object();
  // Of the six metrics given, four are appended, which makes 34 + 4 = 38. "popover.window-top"
  // replaces its default in place and stays first, and "gap.row" is ignored in native mode, so it
  // keeps 12 instead of 99.
  EXPECT_EQ(kept.size(), 38u);
  EXPECT_EQ(kept.begin()->value(), 60.0);
  EXPECT_EQ(kept.at("gap.row"), 12.0);
  // Appended metrics keep the order they were given in, so the first of the four is
  // "width.sidebar".
  EXPECT_EQ((kept.end() - 4)->key(), "width.sidebar");
  EXPECT_EQ(json::write(tuned.at("accent")), R"({"light":"#112233ff","dark":"#445566ff"})");
}

// Returns the same object on each call with new component styles, so a second call also changes
// the theme that the first one returned. Build the operation before calling it again.
const CustomTheme& theme(std::string_view components) {
  static CustomTheme base = [] {
    CustomTheme made;
    made.name = "plain";
    made.light = {{"text", ThemeRole::Rgba{"#000000ff"}},
                  {"accent", ThemeRole::System{"accent", "#3584e4ff", 0.5}}};
    // "native.only" is there to be left out: the custom-mode test expects "gap.row" but not this
    // one among the values sent.
    made.metrics = {{"gap.row", 10}, {"native.only", 1}};
    made.phone.metrics = {{"gap.row", 8}};
    made.style.spinner = {{16, SpinnerGlyph::PulseDot{}}};
    return made;
  }();
  base.component_styles = components;
  return base;
}

TEST(Design, CustomModeSendsTheThemeWithoutNativeMetrics) {
  auto op = design_op(DesignState::make(
      {NativeDesign::Custom{&theme(R"({"components":{"button":{}},"phone":{"x":1}})"), 1.25f,
                            AppearanceScheme::dark}},
      {"/cache/fonts/a.ttf"}));
  EXPECT_EQ(op.at("mode"), "custom");
  const auto& appearance = op.at("appearance");
  EXPECT_EQ(appearance.at("scheme"), "dark");
  EXPECT_EQ(json::write(appearance.at("light")),
            R"({"text":{"rgba":"#000000ff"},"accent":{"system":"accent","alpha":0.5,)"
            R"("fallback":"#3584e4ff"}})");
  // The component styles text is split up: its "components" member goes to the style, and its
  // "phone" member becomes the components of the phone part.
  const auto& style = appearance.at("style").as_object();
  EXPECT_EQ(json::write(style.at("fonts")), R"(["/cache/fonts/a.ttf"])");
  EXPECT_EQ(json::write(style.at("spinner")), R"([{"minSize":16.0,"pulseDot":true}])");
  EXPECT_TRUE(style.at("elevations").is_null());
  EXPECT_EQ(json::write(style.at("components")), R"({"button":{}})");
  // A style the theme does not set may be null, as the elevations are, or absent, as the cursor
  // is; the two are not interchangeable in these checks.
  EXPECT_FALSE(style.contains("cursor"));
  EXPECT_EQ(json::write(op.at("metrics")),
            R"({"scale":1.25,"values":{"popover.window-top":88.0,"gap.row":10.0}})");
  EXPECT_EQ(json::write(op.at("phone")),
            R"({"fontSizes":{},"lineHeights":{},"metrics":{"gap.row":8.0},"components":{"x":1}})");
  // The text has no "touch" member, so the touch part gets no components key at all.
  EXPECT_FALSE(op.at("touch").as_object().contains("components"));
}

TEST(Design, ComponentStylesThatAreNotAnObjectAreLeftOut) {
  // The first text parses but is an array, the second does not parse. Both leave the rest of the
  // design intact and drop just the component styles.
  for (auto text : {"[]", "{not json"}) {
    auto op = design_op(
        DesignState::make({NativeDesign::Custom{&theme(text), 1, AppearanceScheme::system}}, {}));
    const auto& style = op.at("appearance").at("style");
    EXPECT_TRUE(style.at("elevations").is_null()) << text;
    EXPECT_TRUE(style.at("components").is_null()) << text;
    EXPECT_FALSE(op.at("phone").as_object().contains("components")) << text;
  }
}

TEST(Design, FontsAreStoredOnceUnderTheirDigest) {
  platform::TempDir cache;
  persistence::PersistenceManager manager{"app", {}, {}, cache.path()};
  FontFile font{"Hanken[wght].ttf", "glyph bytes"};
  auto digest = platform::hex::encode(platform::crypto::sha256(font.bytes));
  auto path = platform::must(write_font(manager, font));
  // The file name is the SHA-256 of the bytes in hex plus the extension of the given name, so the
  // original name does not reach the disk.
  EXPECT_EQ(path, (cache.path() / "app" / "fonts" / (digest + ".ttf")).string());
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(platform::must(write_font(manager, font)), path);
  // A default-constructed directory iterator is the end, so the distance is the number of entries.
  // Writing the same bytes twice has left one file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cache.path() / "app" / "fonts"), {}),
            1);
  // A name without an extension still gets the dot after the digest.
  EXPECT_TRUE(platform::must(write_font(manager, {"LICENSE", "other bytes"})).ends_with("."));
  // An application name that would lead out of the cache folder makes the write fail.
  EXPECT_FALSE(write_font({"../escape", {}, {}, cache.path()}, font));
}

TEST(Design, TheSchemeCallbackCallsObserversOnlyOnAChange) {
  auto diagnostics = std::make_shared<CountingDiagnostics>();
  report_scheme_panics_to(diagnostics);
  std::vector<bool> seen;
  observe_effective_scheme(
      std::make_shared<const SchemeObserver>([&](bool dark) { seen.push_back(dark); }));
  observe_effective_scheme(std::make_shared<const SchemeObserver>(
      [](bool) { throw std::runtime_error("observer bug"); }));
  // The first report matches the scheme already in effect and calls nobody. The report of 1 is the
  // first change, and of the last two reports one counts as a change, so four reports make two
  // calls.
  ravu_ui_effective_scheme_changed(0);
  ravu_ui_effective_scheme_changed(1);
  ravu_ui_effective_scheme_changed(0x101);
  ravu_ui_effective_scheme_changed(0);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  // The throwing observer is reported once per change, and its exception neither leaves the
  // callback nor keeps the other observer from being called.
  EXPECT_EQ(diagnostics->panics,
            (std::vector<std::string>{"effective scheme callback", "effective scheme callback"}));
  EXPECT_FALSE(effective_scheme_dark());
}

class DesignChanges : public UiTest {};

TEST_F(DesignChanges, ANewDesignLeadsTheNextBatchOfEveryWindow) {
  register_view(mail_view(),
                [](ViewHandle, std::shared_ptr<NativeWindow>) -> Dispatcher { return {}; });
  ASSERT_TRUE(open("mail", {"a", 1}));
  ASSERT_TRUE(open("mail", {"b", 1}));
  // Discards the batches of opening the windows, so that those read later come from set_design.
  take_batches();
  // The dark accent has the right length but no hex digits, which is logged once. The design set
  // right after it replaces this one before the batches are read.
  ui_->set_design({NativeDesign::Native{{}, Accent{"#112233ff", "#nothex!!"}}});
  ui_->set_design({NativeDesign::Native{{{"width.sidebar", 300}}, std::nullopt}});
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 2u);
  for (const auto& batch : batches) {
    // Two designs were set, yet a window gets one design operation, and it holds the values of the
    // later design.
    ASSERT_EQ(op_names(batch), (std::vector<std::string>{"design"}));
    EXPECT_EQ(ops(batch)[0].at("metrics").at("values").at("width.sidebar"), 300.0);
  }
  EXPECT_EQ(log_.count("native UI accent is not #rrggbbaa"), 1);
}

// The icon font comes inside the program, so every design names it by the process's memory file
// of it, ahead of the design's own fonts; nothing is written for it to the cache folder.
TEST_F(DesignChanges, TheIconFontIsNamedByItsMemoryFileAheadOfTheDesignsFonts) {
  register_view(mail_view(),
                [](ViewHandle, std::shared_ptr<NativeWindow>) -> Dispatcher { return {}; });
  ASSERT_TRUE(open("mail", {"a", 1}));
  take_batches();
  ui_->set_design({NativeDesign::Custom{&theme("{}"), 1, AppearanceScheme::system}});
  auto batches = take_batches();
  ASSERT_EQ(batches.size(), 1u);
  const auto& fonts = ops(batches[0])[0].at("appearance").at("style").at("fonts").as_array();
  // Asking again has to give the path that the design carries. A path under /proc/self/fd names an
  // open descriptor of the process that reads it, so it means nothing to another process.
  auto icons = platform::must(icon_font_path());
  EXPECT_TRUE(icons.starts_with("/proc/self/fd/")) << icons;
  EXPECT_EQ(fonts, (json::Array{json::Value(icons)}));
}

}  // namespace
}  // namespace ravu::ui::testing
