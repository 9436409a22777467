#include "ravu/plugins/testing/support/registration.hpp"

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "ravu/plugins/opener/src/opener_plugin.hpp"

namespace ravu::plugins::opener {
namespace {

TEST(OpenerRegistration, EveryCommandIsGuardedByAPermissionThatAllowsIt) {
  OpenerPlugin plugin;
  must(testing::register_alone(plugin));
}

}  // namespace
}  // namespace ravu::plugins::opener
