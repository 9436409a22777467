#include "ravu/plugins/testing/support/registration.hpp"

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "ravu/plugins/os/src/os_plugin.hpp"

namespace ravu::plugins::os {
namespace {

TEST(OsPluginRegistration, EveryCommandIsGuardedByAPermissionThatAllowsIt) {
  OsPlugin plugin;
  must(testing::register_alone(plugin));
}

}  // namespace
}  // namespace ravu::plugins::os
