/*
 * Parses configuration documents and checks the records, defaults and error texts that result.
 * Most tests wrap a few members in a small valid document, so that what they check depends on
 * those members alone. The path they follow is an optional merge of an override, then reading the
 * JSON into typed records, then checks on the application id and the windows. The merge, the id
 * check, the window checks and the two derived forms, a tray window's effective settings and the
 * bundle's PNG icon, are also tested directly.
 */
#include "ravu/core/config/app_config.hpp"

#include <format>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "ravu/core/config/application.json.hpp"

namespace ravu::config {
namespace {

// A valid document with the given members after the two required ones.
std::string document(std::string_view members = {}) {
  // Doubled braces stand for single ones, and the comma is added only when members follow. Given
  // `"version":2`, the result is
  // `{"productName":"Demo","identifier":"com.example.demo","version":2}`.
  return std::format(R"({{"productName":"Demo","identifier":"com.example.demo"{}{}}})",
                     members.empty() ? "" : ",", members);
}

std::string parse_error(std::string_view text) { return must_fail(AppConfig::parse(text)).text(); }

TEST(AppConfig, ReadsTheApplicationsEmbeddedDocument) {
  // The values below mirror the application's own document, so a change to that document needs the
  // same change here.
  AppConfig config = must(AppConfig::parse(embedded::application_json));
  EXPECT_EQ(config.product_name, "Zarno");
  EXPECT_EQ(config.linux_section.application_id, "com.bostrel.zarno");
  EXPECT_EQ(config.version, "0.1.0");
  EXPECT_TRUE(config.app.keep_alive_when_all_windows_closed);
  EXPECT_EQ(config.app.security.csp,
            "default-src 'self'; script-src 'self' 'unsafe-inline'; img-src 'self' data: http: "
            "https:; style-src 'self' 'unsafe-inline'; font-src 'self'");
  EXPECT_EQ(config.plugins.crash.channel, "production");
  EXPECT_EQ(config.bundle.png_icon(), "icons/icon.png");
  EXPECT_EQ(config.build.frontend_dist, "../dist");

  ASSERT_EQ(config.app.windows.size(), 4u);
  const WindowConfig& main = config.app.windows[0];
  EXPECT_EQ(main.view, "zarno");
  EXPECT_TRUE(main.create);
  EXPECT_EQ(main.min_height, 480u);
  EXPECT_EQ(main.background_color, "#0e0f12");
  const WindowConfig& compose = config.app.windows[1];
  EXPECT_EQ(compose.label, "compose");
  EXPECT_EQ(compose.parent, "main");
  EXPECT_FALSE(compose.create);
  EXPECT_EQ(compose.url, "index.html");
  const WindowConfig& mobile = config.app.windows[3];
  // With its leading slash this is not the default url. A window may not combine such a url with a
  // view, which is why this one has none.
  EXPECT_EQ(mobile.url, "/index.html");
  EXPECT_FALSE(mobile.view);
  EXPECT_TRUE(mobile.titlebar_overlay);
  EXPECT_FALSE(mobile.create);
}

TEST(AppConfig, LeftOutKeysTakeTheirDefaults) {
  AppConfig config = must(AppConfig::parse(document()));
  // With no `linux` section, the application id is taken from `identifier`.
  EXPECT_EQ(config.linux_section.application_id, "com.example.demo");
  EXPECT_EQ(config.version, "0.1.0");
  EXPECT_EQ(config.app, AppSection{});
  // Leaving `windows` out yields one default window, while the explicit empty list below yields
  // none. The two must stay distinct for an application that opens no window from its
  // configuration.
  ASSERT_EQ(config.app.windows.size(), 1u);
  WindowConfig window = config.app.windows[0];
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.title, "Ravu App");
  EXPECT_EQ(window.width, 800u);
  EXPECT_EQ(window.height, 600u);
  EXPECT_EQ(window.theme, "system");
  EXPECT_TRUE(window.create && window.visible && window.resizable && window.decorations &&
              window.center && window.background_throttling && window.menu_visible);
  EXPECT_FALSE(window.view || window.x || window.min_width || window.parent);
  EXPECT_EQ(config.build, BuildConfig{});
  EXPECT_EQ(config.bundle, BundleConfig{});
  EXPECT_EQ(config.plugins, PluginConfig{});

  EXPECT_EQ(must(AppConfig::parse(document(R"("app":{"windows":[]})"))).app.windows.size(), 0u);
  // An empty section equals one that was left out.
  EXPECT_EQ(must(AppConfig::parse(document(R"("app":{},"build":{},"linux":{})"))), config);
}

TEST(AppConfig, ReadsRecordsInThePositionalForm) {
  // An array fills a record's fields in order, and trailing optional fields may be missing. The
  // third place is not the `linux` section, so `applicationId` is an unknown key there and is
  // ignored; the id falls back to the second element.
  AppConfig config = must(AppConfig::parse(R"(["Demo","com.example.demo",{"applicationId":"x"}])"));
  EXPECT_EQ(config.linux_section.application_id, "com.example.demo");

  // The `app` array holds windows, the keep-alive flag and the security record, in that order. The
  // window's seven elements are label, create, title, x, y, width and height: -5 becomes x, the
  // null leaves y unset, and 1 and 2 become the size. Reordering a record's fields would change
  // what such arrays mean.
  config = must(AppConfig::parse(
      document(R"("app":[[["compose",false,"Write",-5,null,1,2]],true,[true]],"build":["web"])")));
  ASSERT_EQ(config.app.windows.size(), 1u);
  const WindowConfig& window = config.app.windows[0];
  EXPECT_EQ(window.label, "compose");
  EXPECT_FALSE(window.create);
  EXPECT_EQ(window.title, "Write");
  EXPECT_EQ(window.x, -5);
  EXPECT_FALSE(window.y);
  EXPECT_EQ(window.width, 1u);
  EXPECT_EQ(window.height, 2u);
  // Fields past the end of an array keep their defaults, as `resizable` does here and
  // `frontend_dist` below.
  EXPECT_TRUE(window.resizable);
  EXPECT_TRUE(config.app.keep_alive_when_all_windows_closed);
  EXPECT_TRUE(config.app.security.devtools_enabled);
  EXPECT_FALSE(config.app.security.isolation);
  EXPECT_EQ(config.build.target, "web");
  EXPECT_EQ(config.build.frontend_dist, "../dist");
}

TEST(AppConfig, KeepsTheLinuxApplicationIdItIsGiven) {
  AppConfig config =
      must(AppConfig::parse(document(R"("linux":{"applicationId":"org.other.App"})")));
  EXPECT_EQ(config.linux_section.application_id, "org.other.App");
  // The identifier is put to the same test when it stands in for the Linux id: `demo` has a single
  // segment and is refused.
  EXPECT_EQ(parse_error(R"({"productName":"Demo","identifier":"demo"})"),
            "invalid Linux application ID `demo`");
  EXPECT_EQ(parse_error(document(R"("linux":{"applicationId":"bad id.x"})")),
            "invalid Linux application ID `bad id.x`");
}

TEST(AppConfig, ReadsTheBundleSectionsShapes) {
  // Mixes the shapes one list may hold: a resource is a bare string or an object, and a signing
  // entry is an object or an array. Unknown keys are ignored, both inside a resource and as a
  // whole section.
  AppConfig config = must(AppConfig::parse(document(R"("bundle":{
      "resources":["a.txt",{"src":"b","dest":"c"},{"src":"d","dest":null,"other":1}],
      "linuxDesktopActions":[{"id":"new","name":"New","args":[]}],
      "updater":null,
      "nestedSigning":[{"path":"x"},["y",null,"id",null]],
      "dmg":{"windowSize":null,"appPosition":[-2147483648,7],"iconSize":4294967295},
      "macos":{},
      "unknown":{"anything":[1]}},
    "sidecar":[["tool","bin/tool"]])")));
  const BundleConfig& bundle = config.bundle;
  ASSERT_EQ(bundle.resources.size(), 3u);
  EXPECT_EQ(bundle.resources[0], (BundleResource{"a.txt", std::nullopt}));
  EXPECT_EQ(bundle.resources[1], (BundleResource{"b", "c"}));
  // A null `dest` reads the same as a missing one.
  EXPECT_EQ(bundle.resources[2], (BundleResource{"d", std::nullopt}));
  EXPECT_EQ(bundle.linux_desktop_actions.size(), 1u);
  EXPECT_FALSE(bundle.updater);
  ASSERT_EQ(bundle.nested_signing.size(), 2u);
  EXPECT_EQ(bundle.nested_signing[0], NestedSigning{"x"});
  // The array form of a signing entry spells out all four places, with null for those left unset;
  // a shorter array is refused, as the table below shows. The object form needs only `path`.
  EXPECT_EQ(bundle.nested_signing[1].identifier, "id");
  EXPECT_FALSE(bundle.dmg.window_size);
  // The lowest signed 32-bit number is accepted for a position, and below it the highest unsigned
  // one for a size.
  EXPECT_EQ(bundle.dmg.app_position, (DmgPoint{-2147483648, 7}));
  EXPECT_EQ(bundle.dmg.icon_size, 4294967295u);
  EXPECT_EQ(bundle.macos, MacosBundleConfig{});
  ASSERT_EQ(config.sidecar.size(), 1u);
  EXPECT_EQ(config.sidecar[0], (SidecarEntry{"tool", "bin/tool"}));
}

struct Refusal {
  std::string members;  // after the required two
  std::string error;
};

// Each case runs as its own test on a document that is valid apart from the given members.
class RefusesMalformedSections : public testing::TestWithParam<Refusal> {};

TEST_P(RefusesMalformedSections, WithTheReadersMessage) {
  EXPECT_EQ(parse_error(document(GetParam().members)), GetParam().error);
}

// The texts are compared whole, so rewording a reader message breaks these cases. A number of the
// right kind but out of range is an invalid value (-1, or 4294967296, one above the 32-bit limit),
// while 800.5 is an invalid type. Some entries hold two mistakes and fix which is reported.
// Between `version` and `resources` it is the one that comes first in the text. A bad application
// id is reported ahead of a window with both `view` and `url`.
INSTANTIATE_TEST_SUITE_P(
    AppConfig, RefusesMalformedSections,
    testing::Values(
        Refusal{R"("ipc":null)", "removed configuration field `ipc`"},
        Refusal{R"("app":{"ipc":{}})", "removed configuration field `app.ipc`"},
        Refusal{R"("ipc":1,"version":2)", "removed configuration field `ipc`"},
        Refusal{R"("version":2)", "invalid JSON: invalid type: integer `2`, expected a string"},
        Refusal{R"("linux":{"applicationId":null})",
                "invalid JSON: invalid type: null, expected a string"},
        Refusal{R"("app":{"windows":[{"resizable":1}]})",
                "invalid JSON: invalid type: integer `1`, expected a boolean"},
        Refusal{R"("app":{"windows":[{"width":-1}]})",
                "invalid JSON: invalid value: integer `-1`, expected u32"},
        Refusal{R"("app":{"windows":[{"width":800.5}]})",
                "invalid JSON: invalid type: floating point `800.5`, expected u32"},
        Refusal{R"("app":{"windows":[{"theme":null}]})",
                "invalid JSON: invalid type: null, expected a string"},
        Refusal{R"("app":{"windows":null})",
                "invalid JSON: invalid type: null, expected a sequence"},
        Refusal{R"("app":{"windows":{}})", "invalid JSON: invalid type: map, expected a sequence"},
        Refusal{R"("app":{"security":null})",
                "invalid JSON: invalid type: null, expected struct SecurityConfig"},
        Refusal{R"("app":{"security":{"allowNavigation":"x"}})",
                "invalid JSON: invalid type: string \"x\", expected a sequence"},
        Refusal{R"("app":{"security":[true,null,null,false,false,false,[],[],1]})",
                "invalid JSON: invalid length 9, expected fewer elements in array"},
        Refusal{R"("app":{"keepAliveWhenAllWindowsClosed":1})",
                "invalid JSON: invalid type: integer `1`, expected a boolean"},
        Refusal{R"("plugins":{"crash":null})",
                "invalid JSON: invalid type: null, expected struct CrashConfig"},
        Refusal{R"("build":{"frontendDist":null})",
                "invalid JSON: invalid type: null, expected a string"},
        Refusal{R"("bundle":{"targets":["deb"]})",
                "invalid JSON: invalid type: sequence, expected a string"},
        Refusal{R"("bundle":{"resources":{}})",
                "invalid JSON: invalid type: map, expected a sequence"},
        Refusal{R"("bundle":{"resources":["a",{"dest":"b"}]})",
                "invalid JSON: data did not match any variant of untagged enum Resource"},
        Refusal{R"("bundle":{"resources":[5]})",
                "invalid JSON: data did not match any variant of untagged enum Resource"},
        Refusal{R"("bundle":{"resources":[["a","b"]]})",
                "invalid JSON: data did not match any variant of untagged enum Resource"},
        Refusal{R"("bundle":{"linuxDesktopActions":[{"id":"a","name":"b"}]})",
                "invalid JSON: missing field `args`"},
        Refusal{R"("bundle":{"updater":{"privateKeyPath":"k"}})",
                "invalid JSON: missing field `artifactUrl`"},
        Refusal{R"("sidecar":[{"name":"tool"}])", "invalid JSON: missing field `path`"},
        Refusal{R"("bundle":{"macos":{"files":[["a","b","c"]]}})",
                "invalid JSON: invalid length 3, expected fewer elements in array"},
        Refusal{R"("bundle":{"macos":{"files":[["a"]]}})",
                "invalid JSON: invalid length 1, expected struct BundleFile with 2 elements"},
        Refusal{R"("bundle":{"macos":{"infoPlist":null}})",
                "invalid JSON: invalid type: null, expected a map"},
        Refusal{R"("bundle":{"macos":null})",
                "invalid JSON: invalid type: null, expected struct MacosBundleConfig"},
        Refusal{R"("bundle":{"dmg":{"windowSize":{"width":1}}})",
                "invalid JSON: missing field `height`"},
        Refusal{R"("bundle":{"dmg":{"iconSize":4294967296}})",
                "invalid JSON: invalid value: integer `4294967296`, expected u32"},
        Refusal{R"("bundle":{"nestedSigning":[{"identifier":"x"}]})",
                "invalid JSON: missing field `path`"},
        Refusal{R"("bundle":{"nestedSigning":[["a","b"]]})",
                "invalid JSON: invalid length 2, expected struct NestedSigning with 4 elements"},
        Refusal{R"("bundle":{"nestedSigning":[[1]]})",
                "invalid JSON: invalid type: integer `1`, expected a string"},
        Refusal{R"("bundle":{"resources":[5]},"version":1)",
                "invalid JSON: data did not match any variant of untagged enum Resource"},
        Refusal{R"("version":1,"bundle":{"resources":[5]})",
                "invalid JSON: invalid type: integer `1`, expected a string"},
        Refusal{R"("linux":{"applicationId":"bad"},"app":{"windows":[{"view":"v","url":"x"}]})",
                "invalid Linux application ID `bad`"},
        Refusal{R"("app":{"windows":[{"label":"compose","view":"c","url":"/index.html"}]})",
                "window `compose` cannot set both `view` and a non-default `url`"}));

TEST(AppConfig, RefusesMalformedDocuments) {
  EXPECT_EQ(parse_error(R"({"productName":"Demo"})"), "invalid JSON: missing field `identifier`");
  // Both required fields are missing here, and `productName` is the one named.
  EXPECT_EQ(parse_error("{}"), "invalid JSON: missing field `productName`");
  // One element is too few because `identifier` is required as well; the message still gives the
  // full count of nine.
  EXPECT_EQ(parse_error(R"(["Demo"])"),
            "invalid JSON: invalid length 1, expected struct AppConfig with 9 elements");
  // Nine elements fill the record, so the tenth is refused whatever its value.
  EXPECT_EQ(parse_error(R"(["Demo","a.b",{},"1",{},{},[],{},{},0])"),
            "invalid JSON: invalid length 10, expected fewer elements in array");
  EXPECT_EQ(parse_error("\"Demo\""),
            "invalid JSON: invalid type: string \"Demo\", expected struct AppConfig");
  // A complete document followed by more text is an error too. Only the start of the message is
  // compared, which leaves the column open.
  Error trailing = must_fail(AppConfig::parse(document() + " x"));
  EXPECT_TRUE(trailing.is(ConfigError::json));
  EXPECT_TRUE(trailing.text().starts_with("invalid JSON: trailing characters at line 1 column"))
      << trailing.text();
}

TEST(AppConfig, MergesTheOverrideBeforeReading) {
  std::string base =
      document(R"("version":"1.0.0","app":{"windows":[{"label":"a"},{"label":"b"}]})");
  // An empty override means no override. It is not handed to the JSON reader, which would refuse
  // empty text.
  EXPECT_EQ(must(AppConfig::parse_with_override(base, "")), must(AppConfig::parse(base)));

  // Lists are replaced whole, so the two windows of the base give way to the single new one.
  // `version` is not in the override and survives, and the unknown `extra` is ignored.
  AppConfig merged = must(
      AppConfig::parse_with_override(base, R"({"app":{"windows":[{"label":"c"}]},"extra":1})"));
  ASSERT_EQ(merged.app.windows.size(), 1u);
  EXPECT_EQ(merged.app.windows[0].label, "c");
  EXPECT_EQ(merged.version, "1.0.0");

  // A null in the override replaces the section and does not remove it, so the reader meets the
  // null and refuses it.
  EXPECT_EQ(must_fail(AppConfig::parse_with_override(base, R"({"app":null})")).text(),
            "invalid JSON: invalid type: null, expected struct AppSection");
  // The check for removed fields sees what the override brings in, not only the base.
  EXPECT_EQ(must_fail(AppConfig::parse_with_override(base, R"({"app":{"ipc":1}})")).text(),
            "removed configuration field `app.ipc`");
  EXPECT_TRUE(must_fail(AppConfig::parse_with_override(base, "{")).is(ConfigError::json));
}

TEST(DeepMerge, MergesObjectsKeyByKeyAndReplacesEverythingElse) {
  json::Value base = must(json::parse(R"({"a":{"x":1,"y":[1,2]},"b":2})"));
  // Inside `a`, `x` stays, `y` is replaced by `[3]` with nothing appended, and the null `z` is
  // stored as a value. `b` changes from a number to an object, since merging needs an object on
  // both sides, and `c` is added.
  deep_merge(base, must(json::parse(R"({"c":3,"a":{"y":[3],"z":null},"b":{"k":1}})")));
  EXPECT_EQ(json::write(base), R"({"a":{"x":1,"y":[3],"z":null},"b":{"k":1},"c":3})");
}

TEST(LinuxApplicationId, FollowsTheSegmentRules) {
  // The last id is 251 + 4 = 255 characters long, the greatest length allowed; the one in the
  // refused list has 256.
  for (const std::string& id :
       std::vector<std::string>{"com.example.app", "_a._b", std::string(251, 'a') + ".bcd"}) {
    EXPECT_TRUE(validate_linux_application_id(id)) << id;
  }
  // An id needs at least two segments and none may be empty, which rules out `app`, `a..b` and a
  // dot at either end. A segment cannot start with a digit or contain a hyphen or a non-ASCII
  // letter, though an underscore may lead, as `_a._b` shows.
  for (std::string id :
       std::vector<std::string>{"app", "a..b", ".a.b", "a.b.", "a.my-app", "a.1b", "a.b\xc3\xa9",
                                "", std::string(252, 'a') + ".bcd"}) {
    Error error = must_fail(validate_linux_application_id(id));
    EXPECT_TRUE(error.is(ConfigError::invalid_linux_application_id)) << id;
    EXPECT_EQ(error.text(), std::format("invalid Linux application ID `{}`", id));
  }
}

TEST(WindowConfigs, CheckViewsAndTrayWindows) {
  // Size and `create` keep their defaults of 800 by 600 and true, so this window meets the tray
  // rules as it stands.
  WindowConfig tray{.label = "tray", .view = "menu", .tray_window = true};
  EXPECT_TRUE(validate_window_configs({}));
  EXPECT_TRUE(validate_window_configs(std::vector{tray, WindowConfig{.view = "v"}}));

  // Changes a copy, so each call breaks one rule of an otherwise valid tray window.
  auto broken = [&](auto change) {
    WindowConfig window = tray;
    change(window);
    return must_fail(validate_window_configs(std::vector{window})).text();
  };
  std::string message =
      "tray window `tray` requires a native view, positive width/height, create=true, and no "
      "parent";
  EXPECT_EQ(broken([](WindowConfig& w) { w.parent = "main"; }), message);
  EXPECT_EQ(broken([](WindowConfig& w) { w.create = false; }), message);
  EXPECT_EQ(broken([](WindowConfig& w) { w.width = 0; }), message);
  EXPECT_EQ(broken([](WindowConfig& w) { w.view.reset(); }), message);
  // An empty view name counts as no view.
  EXPECT_EQ(broken([](WindowConfig& w) { w.view = ""; }), message);

  WindowConfig second = tray;
  second.label = "second";
  EXPECT_EQ(must_fail(validate_window_configs(std::vector{tray, second})).text(),
            "only one window may set trayWindow");
  // Now two rules are broken, a second tray window and a zero width. The window's own rules are
  // reported ahead of the limit of one.
  second.width = 0;
  EXPECT_EQ(must_fail(validate_window_configs(std::vector{tray, second})).text(),
            "tray window `second` requires a native view, positive width/height, create=true, "
            "and no parent");
}

TEST(WindowConfig, EffectiveFormOfATrayWindowHidesItsChrome) {
  // Sets decorations, fullscreen and the title bar overlay to true, so that the false values below
  // can only come from `effective`.
  WindowConfig tray{.decorations = true, .always_on_top = true, .tray_window = true};
  tray.fullscreen = tray.titlebar_overlay = true;
  WindowConfig effective = tray.effective();
  EXPECT_FALSE(effective.visible || effective.center || effective.decorations ||
               effective.resizable || effective.fullscreen || effective.titlebar_overlay);
  EXPECT_TRUE(effective.hide_on_close);
  // A setting that is not part of the chrome passes through as configured.
  EXPECT_TRUE(effective.always_on_top);
  // `effective` returns a changed copy, and the configured window keeps its own values.
  EXPECT_TRUE(tray.visible);
  WindowConfig plain{.fullscreen = true};
  // Without `tray_window` nothing is adjusted, not even fullscreen.
  EXPECT_EQ(plain.effective(), plain);
}

TEST(BundleConfig, ChoosesThePngIconByItsExtension) {
  auto choice = [](std::vector<std::string> icons) {
    BundleConfig bundle;
    bundle.icon = std::move(icons);
    // Copied into a string because `bundle` ends with this function, and a view into its icons
    // would dangle.
    return bundle.png_icon().transform([](std::string_view path) { return std::string(path); });
  };
  // The first match in list order wins, and the extension is compared without regard to case, so
  // the upper-case entry comes before the later `icon.png`.
  EXPECT_EQ(choice({"a/icon.svg", "b/icon.PNG", "c/icon.png"}), "b/icon.PNG");
  EXPECT_EQ(choice({"x.svg.png"}), "x.svg.png");
  // A trailing slash does not hide the extension, and the entry is returned as written, slash
  // included.
  EXPECT_EQ(choice({"icons/icon.png/", "z"}), "icons/icon.png/");
  // Only the last extension of the last path component counts. `.png` is a bare file name with a
  // leading dot and has no extension, `x.png.svg` ends in another one, and in `dir.png/file` the
  // extension belongs to the directory.
  EXPECT_EQ(choice({".png", "png", "x.png.svg", "x.", "dir.png/file", "x.pngx", "a/.."}),
            std::nullopt);
  EXPECT_EQ(choice({}), std::nullopt);
}

}  // namespace
}  // namespace ravu::config
