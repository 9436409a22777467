// The settings window in the real program against the demo service, worked from the keyboard;
// what the keys did is read back from the service, the stored preferences and the window's
// picture.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include "tests/program/desktop.hpp"

namespace zarno {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kSettings = "^Settings$";

// Where the picture of a step goes: the folder that RAVU_TEST_SCREENSHOTS names, or the home.
std::filesystem::path shot(const Desktop& desktop, std::string_view name) {
  const char* folder = std::getenv("RAVU_TEST_SCREENSHOTS");
  std::filesystem::path place = folder != nullptr ? folder : desktop.home().c_str();
  return place / std::format("settings-road-{}.png", name);
}

// The mean brightness, 0 to 255, of the picture's top left quarter: the window's ground.
double brightness(const std::filesystem::path& file) {
  GdkTexture* texture = gdk_texture_new_from_filename(file.c_str(), nullptr);
  if (texture == nullptr) return -1;
  const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
  std::vector<guchar> pixels(static_cast<std::size_t>(width) * height * 4);
  gdk_texture_download(texture, pixels.data(), static_cast<gsize>(width) * 4);
  g_object_unref(texture);
  double sum = 0;
  int count = 0;
  for (int y = 0; y < height / 2; ++y) {
    for (int x = 0; x < width / 2; ++x) {
      const auto* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      sum += (p[0] + p[1] + p[2]) / 3.0;
      ++count;
    }
  }
  return count > 0 ? sum / count : -1;
}

// The views whose new mail notifies, as the service stores them; "unset" before any choice.
std::string notified(Desktop& desktop) {
  const auto settings = desktop.get("/settings");
  const auto* prefs = settings.is_object() ? settings.as_object().if_contains("prefs") : nullptr;
  const auto* chosen =
      prefs && prefs->is_object() ? prefs->as_object().if_contains("notify_views") : nullptr;
  return chosen ? json::write(*chosen) : "unset";
}

std::string stored_prefs(const Desktop& desktop) {
  std::ifstream in(desktop.config() / "prefs.json");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool settings_open(Desktop& desktop) { return !desktop.window(kSettings, 1s).empty(); }

// The sidebar lists Accounts, Spaces and views, Rules, Notifications, People, Storage and
// Appearance; the window opens on the first, with the list focused.
void open_section(Desktop& desktop, int below_first) {
  ASSERT_TRUE(desktop.focus());
  desktop.keys("comma");
  ASSERT_FALSE(desktop.window(kSettings).empty()) << desktop.errors();
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(desktop.focus(kSettings));
  for (int i = 0; i < below_first; ++i) desktop.keys("Down");
}

TEST(SettingsRoad, OpensAndClosesFromTheKeyboardSavesASwitchAndHoldsDarkAcrossARestart) {
  Desktop desktop;
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.run({"xdotool", "mousemove", "0", "0"});  // no tooltip over the pictures

  desktop.keys("comma");
  ASSERT_FALSE(desktop.window(kSettings).empty()) << desktop.errors();
  desktop.keys("Escape");
  EXPECT_TRUE(Desktop::wait_for([&] { return !settings_open(desktop); }, 10s));

  // Enter on the Reading row of the notification list switches it on, and the service keeps it.
  ASSERT_EQ(notified(desktop), "unset");
  open_section(desktop, 3);
  desktop.keys("Tab Tab Tab Tab Tab Tab Tab Tab Down Return");
  EXPECT_TRUE(Desktop::wait_for([&] { return notified(desktop) == R"(["inbox","reading"])"; }))
      << notified(desktop);

  // With the service gone the next switch cannot be saved: it goes back and the window says why.
  desktop.stop_service();
  desktop.keys("Down Return");
  std::this_thread::sleep_for(3s);
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "refused-switch"), kSettings));
  ASSERT_TRUE(desktop.start_service());
  EXPECT_EQ(notified(desktop), R"(["inbox","reading"])");
  desktop.keys("Escape");
  EXPECT_TRUE(Desktop::wait_for([&] { return !settings_open(desktop); }, 10s));

  // Dark, chosen on the Appearance page, applies to the main window at once.
  const auto light = shot(desktop, "main-light");
  ASSERT_TRUE(desktop.screenshot(light));
  open_section(desktop, 6);
  desktop.keys("Tab Tab Left space");  // from the chosen System to Dark
  EXPECT_TRUE(Desktop::wait_for([&] { return stored_prefs(desktop).contains("dark"); }))
      << stored_prefs(desktop);
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(desktop.screenshot(shot(desktop, "appearance-dark"), kSettings));
  const auto dark = shot(desktop, "main-dark");
  ASSERT_TRUE(desktop.screenshot(dark));
  EXPECT_GT(brightness(light), 180);
  EXPECT_LT(brightness(dark), 80);

  // And it is still dark after a restart.
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  const auto again = shot(desktop, "main-dark-again");
  ASSERT_TRUE(desktop.screenshot(again));
  EXPECT_LT(brightness(again), 80);
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
}

}  // namespace
}  // namespace zarno
