/*
 * Checks what the program relies on at startup: the embedded configuration parses, begins with the
 * main window, names an icon that can be read back, and takes its crash reporting details from the
 * build. The first three tests parse the same embedded JSON, with must unwrapping each result
 * before the test goes on. The taskbar tests use no configuration and cover quit payloads and
 * minimizing without a window.
 */
#include "src/program/startup/start.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/files.hpp"
#include "platform/src/json/value.hpp"
#include "platform/tests/support/results.hpp"
#include "ravu/core/config/app_config.hpp"
#include "ravu/core/config/application.json.hpp"
#include "src/engine/taskbar.hpp"

namespace zarno {
namespace {

using ravu::config::WindowConfig;

TEST(Start, TheEmbeddedConfigurationOpensTheMainWindowFirst) {
  auto config = must(ravu::config::AppConfig::parse(embedded::application_json));
  // Comes before front() below: check_windows refuses an empty list, so a first window exists once
  // this passes.
  must(check_windows(config.app.windows));
  EXPECT_EQ(config.app.windows.front().view, "zarno");
  EXPECT_TRUE(config.app.keep_alive_when_all_windows_closed);
}

// The configured icon is the PNG the program carries, as a file the windows can read; a bundle
// naming an image the program lacks gives none, and so does one without a PNG.
TEST(Start, TheBundlesIconIsTheImageTheProgramCarries) {
  auto config = must(ravu::config::AppConfig::parse(embedded::application_json));
  auto icon = icon_file(config.bundle);
  ASSERT_TRUE(icon);
  auto bytes = must(platform::files::read(*icon));
  EXPECT_TRUE(bytes.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8))) << *icon;
  // A PNG's first chunk follows the 8-byte signature and starts with a 4-byte length, so its type
  // sits at bytes 12 to 15.
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  EXPECT_EQ(icon_file({.icon = {"icons/elsewhere.png"}}), std::nullopt);
  EXPECT_EQ(icon_file({.icon = {"icons/zarno-icon.svg"}}), std::nullopt);
}

TEST(Start, TheBuildsCrashAddressAndKeyFillAnUnconfiguredCrashEntry) {
  // The local hides the namespace of the same name, yet a name before :: is looked up only among
  // namespaces, types and templates, so the initializer still reaches the namespace.
  auto embedded = must(ravu::config::AppConfig::parse(embedded::application_json)).plugins.crash;
  auto built = crash_settings(embedded, "https://crash.example", "key-1");
  EXPECT_EQ(built.endpoint, "https://crash.example");
  EXPECT_EQ(built.ingest_key, "key-1");
  EXPECT_EQ(built.channel, "production");
  const ravu::config::CrashConfig configured{
      .endpoint = "https://own.example", .ingest_key = "own", .channel = std::nullopt};
  // Compares the whole entry, so the unset channel must stay unset too.
  EXPECT_EQ(crash_settings(configured, "https://crash.example", "key-1"), configured);
  // A build without them leaves reporting off, as an empty entry does.
  EXPECT_EQ(crash_settings({}, "", "").endpoint, "");
}

TEST(Start, RefusesWindowsThatDoNotBeginWithTheMainOne) {
  // An empty list, the main window in second place, and a label differing only in case.
  const std::vector<std::vector<WindowConfig>> refused{
      {},
      {WindowConfig{.label = "compose"}, WindowConfig{.label = "main"}},
      {WindowConfig{.label = "Main"}},
  };
  for (const auto& windows : refused) {
    auto error = must_fail(check_windows(windows));
    EXPECT_EQ(error.text(), "embedded window does not match config");
    EXPECT_TRUE(error.is(StartError::invalid_data));
  }
}

TEST(Taskbar, QuitsOnlyOnTheExactQuitAddress) {
  struct Case {
    const char* payload;
    bool quits;
  };
  // Every payload is valid JSON, so a false answer comes from the address or the shape around it,
  // not from parsing.
  const Case cases[] = {
      {R"({"url":"com.zarno:/quit"})", true},    {R"({"url":"com.zarno:/quit/"})", false},
      {R"({"url":"COM.ZARNO:/QUIT"})", false},   {R"({"url":"com.zarno:/quit?now"})", false},
      {R"({"url":["com.zarno:/quit"]})", false}, {R"({"address":"com.zarno:/quit"})", false},
      {R"("com.zarno:/quit")", false},
  };
  for (const auto& [payload, quits] : cases) {
    EXPECT_EQ(taskbar::asks_to_quit(must(json::parse(payload))), quits) << payload;
  }
}

TEST(Taskbar, MinimizingOutsideAWindowsCommandFails) {
  auto answer = taskbar::minimize_command(nullptr);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "zarno_minimize: no calling window");
}

}  // namespace
}  // namespace zarno
