#include <gtest/gtest.h>

#include "platform/src/async/queue.hpp"
#include "platform/src/async/runtime.hpp"
#include "ravu/core/runtime/runtime.hpp"
#include "ravu/core/security/capability.hpp"
#include "ravu/core/security/security_manager.hpp"
#include "ravu/plugins/push/src/push_plugin.hpp"

namespace ravu::plugins::push {
namespace {

namespace async = platform::async;

// The plug-in registered with a command runtime, called as native code holding `grants`.
struct Push : ::testing::Test {
  async::Runtime executor{{.name = "test", .threads = 1}};
  std::unique_ptr<runtime::Runtime> commands;
  capability::PermissionRegistry registry;
  PushPlugin plugin;

  void SetUp() override {
    auto [sender, receiver] = async::queue::unbounded<runtime::HostDelivery>();
    commands = std::make_unique<runtime::Runtime>(
        runtime::RuntimeLimits{}, runtime::DeliverySender(std::move(sender)), executor);
    ASSERT_TRUE(plugin::register_plugin(*commands, registry, plugin));
  }

  runtime::CommandResult call(std::string command, std::vector<std::string> grants,
                              json::Value arguments = {}) {
    auto security = std::make_shared<security::SecurityManager>();
    security->add_global_permission({.identifier = "test", .allowed = std::move(grants)});
    return executor.block_on(commands->invoke({std::nullopt, std::move(security)},
                                              std::move(command), std::move(arguments)));
  }
};

TEST_F(Push, AnswersFixedValuesAndFailures) {
  EXPECT_EQ(call("push:is-supported", {"push:is-supported"}).value(), false);
  EXPECT_EQ(call("push:is-permission-granted", {"push:*"}).value(), false);
  EXPECT_EQ(call("push:request-permission", {"push:*"}).value(), false);
  EXPECT_EQ(call("push:get-token", {"push:*"}).value(), nullptr);
  EXPECT_EQ(call("push:register", {"push:*"}).error(),
            "Push registration is unavailable on this platform");
  EXPECT_EQ(call("push:unregister", {"push:*"}).error(),
            "Push registration is unavailable on this platform");
  EXPECT_EQ(
      call("push:complete", {"push:*"}, json::parse(R"({"id":"a","result":"new-data"})").value())
          .error(),
      "Unknown push id");
  EXPECT_EQ(call("push:complete", {"push:*"}).error(), "Unknown push id");
}

TEST_F(Push, IsSupportedNeedsAGrantThatNamesIt) {
  // No permission of the plug-in allows it.
  EXPECT_FALSE(call("push:is-supported", {"push:get-token", "push:is-permission-granted"}));
  EXPECT_EQ(call("push:get-token", {"push:get-token"}).value(), nullptr);
}

}  // namespace
}  // namespace ravu::plugins::push
