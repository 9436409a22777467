/*
 * Registers the dialog plug-in alone through the shared test helper and requires success, so a
 * registration error fails the test.
 */
#include "ravu/plugins/testing/support/registration.hpp"

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "ravu/plugins/dialog/src/dialog_plugin.hpp"

namespace ravu::plugins::dialog {
namespace {

TEST(DialogPluginRegistration, EveryCommandIsGuardedByAPermissionThatAllowsIt) {
  DialogPlugin plugin;
  must(testing::register_alone(plugin));
}

}  // namespace
}  // namespace ravu::plugins::dialog
