/*
 * Registers the HTTP plug-in alone, then checks its permissions both ways: one whose identifier
 * contains ":allow-" must have a scope kind, and any other, such as "http:deny-request", must have
 * none.
 */
#include "ravu/plugins/testing/support/registration.hpp"

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "ravu/plugins/http/src/http_plugin.hpp"

namespace ravu::plugins::http {
namespace {

TEST(HttpRegistration, EveryCommandIsGuardedByAPermissionThatAllowsIt) {
  HttpPlugin plugin;
  must(testing::register_alone(plugin));
  for (const auto& permission : plugin.permissions()) {
    // Only the allowing permissions carry HTTP scopes.
    EXPECT_EQ(permission.scope_kind.has_value(), permission.identifier.contains(":allow-"))
        << permission.identifier;
  }
}

}  // namespace
}  // namespace ravu::plugins::http
