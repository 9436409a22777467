/*
 * Covers how environment variables override the service and sign-in addresses, and when the
 * addresses compiled into the build stand instead. Each ScopedEnv holds its variable for one
 * scope, and the addresses are read while it is alive.
 */
#include "ravu/core/config/build_settings.hpp"

#include <format>
#include <string>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "ravu/core/config/build_values.hpp"
#include "ravu/core/tests/support/scoped_env.hpp"

namespace ravu::config {
namespace {

TEST(BuildSettings, TheEnvironmentReplacesTheServiceAndSignInAddresses) {
  ScopedEnv service("ZARNO_SERVICE_URL", "https://api.override.test/");
  ScopedEnv sign_in("ZARNO_SIGN_IN_URL", "https://id.override.test");
  EXPECT_EQ(service_url(), "https://api.override.test/");
  EXPECT_EQ(sign_in_url(), "https://id.override.test");
  // The service override ends in a slash, yet the filled text has a single slash before x, so
  // filling trims it while service_url() returns it untouched.
  EXPECT_EQ(
      must(fill_capability(R"(["{{service}}/x","{{sign_in}}/token","{{update}}/latest"])")),
      std::format(R"(["https://api.override.test/x","https://id.override.test/token","{}/latest"])",
                  build::update_url));
}

TEST(BuildSettings, AnUnsetEmptyOrUnreadableOverrideLeavesTheBuildsAddress) {
  // The cast gives the list one element type, since a bare nullptr beside string literals would
  // not deduce. The bytes ff fe can never occur in UTF-8.
  for (const char* value : {static_cast<const char*>(nullptr), "", "\xff\xfe"}) {
    ScopedEnv service("ZARNO_SERVICE_URL", value);
    ScopedEnv sign_in("ZARNO_SIGN_IN_URL", value);
    EXPECT_EQ(service_url(), build::service_url);
    EXPECT_EQ(sign_in_url(), build::sign_in_url);
  }
}

}  // namespace
}  // namespace ravu::config
