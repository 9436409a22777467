/*
 * Registers a plug-in built without events through the shared test helper, and takes a refusal of
 * its command or permission as a failure.
 */
#include "ravu/plugins/testing/support/registration.hpp"

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "ravu/plugins/web-authentication/src/web_authentication_plugin.hpp"

namespace ravu::plugins::web_authentication {
namespace {

TEST(WebAuthenticationPluginRegistration, EveryCommandIsGuardedByAPermissionThatAllowsIt) {
  WebAuthenticationPlugin plugin;
  must(testing::register_alone(plugin));
}

}  // namespace
}  // namespace ravu::plugins::web_authentication
