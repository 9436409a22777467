/*
 * Feeds window settings through apply_window_config into a recording host and compares the calls
 * received, in order, with a literal list, so a missing, extra or reordered call fails.
 */
#include "ravu/core/runtime/window_host.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ravu/core/config/window.hpp"
#include "ravu/core/tests/runtime/harness.hpp"

namespace ravu::runtime {
namespace {

TEST(WindowConfig, OnlyTheSettingsGivenReachTheHost) {
  struct Case {
    config::WindowConfig settings;
    std::vector<std::string> calls;
  };
  // Setting one half of a pair still makes the call, with 0 for the other half: x = 40 alone gives
  // "set_position 40 0".
  std::vector<Case> cases = {
      {{}, {}},
      {{.theme = "system"}, {}},
      {{.theme = "dark"}, {"set_theme 2"}},
      {{.theme = "light", .menu_visible = false}, {"set_theme 1", "set_menu_visible false"}},
      {{.x = 40}, {"set_position 40 0"}},
      {{.y = -5}, {"set_position 0 -5"}},
      {{.fullscreen = true, .always_on_top = true},
       {"set_fullscreen true", "set_always_on_top true"}},
      {{.min_height = 300, .max_width = 1200}, {"set_min_size 0 300", "set_max_size 1200 0"}},
  };
  for (const auto& c : cases) {
    testing::RecordingHost host;
    apply_window_config(c.settings, host);
    EXPECT_EQ(host.calls, c.calls);
  }
}

}  // namespace
}  // namespace ravu::runtime
