/*
 * Pins the exact wording of host errors and that an error can be recognized by its code.
 */
#include "ravu/core/host/host_error.hpp"

#include <gtest/gtest.h>

namespace ravu::host {
namespace {

TEST(HostErrors, CarryTheirFixedTexts) {
  EXPECT_EQ(host_error(HostError::not_running).text(), "the native host is not running");
  EXPECT_EQ(host_error(HostError::window_dimension).text(),
            "window width or height exceeds the native integer range");
  EXPECT_TRUE(
      host_error(HostError::main_thread_unavailable).is(HostError::main_thread_unavailable));
  // This code puts its own words before the cause, "plugin initialization failed: " and then "no
  // store", while config below passes the cause's text through unchanged.
  EXPECT_EQ(host_error(HostError::plugin_initialization, Error("no store")).text(),
            "plugin initialization failed: no store");
  EXPECT_EQ(host_error(HostError::config, Error("bad window")).text(), "bad window");
  EXPECT_EQ(responses_lost(3).text(),
            "3 response(s) were lost: the response receiver closed before shutdown completed");
}

}  // namespace
}  // namespace ravu::host
