#include "ravu/core/host/run.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "ravu/core/host/host_error.hpp"
#include "ravu/core/tests/host/fixture.hpp"

namespace ravu::host::testing {
namespace {

using ::testing::Contains;
using ::testing::Not;

constexpr std::string_view capability =
    R"({"identifier":"t","windows":["main"],"permissions":["core:default"]})";

class FailingPlugin : public plugin::Plugin {
 public:
  std::string_view name() const override { return "failing"; }
  std::string_view version() const override { return plugin::framework_version; }
  std::expected<void, std::string> initialize(plugin::InitContext&) override {
    return std::unexpected("no store");
  }
};

// The process's host is installed already (by the fixture), so no run here may reach the
// platform.
class Run : public HostTest {
 protected:
  Error refused(RunOptions options) {
    options.identifier = "org.zarno.RunTest";
    if (options.capabilities.empty()) options.capabilities = capability;
    auto outcome = must_fail(run(std::move(options), std::make_shared<FakePlatform>()));
    return outcome;
  }
};

TEST_F(Run, ASecondRunFailsBeforeItReachesTheMainLoop) {
  auto platform = std::make_shared<FakePlatform>();
  auto error = must_fail(run({.identifier = "org.zarno.RunTest",
                              .windows = {{.label = "main"}},
                              .capabilities = capability},
                             platform));
  EXPECT_TRUE(error.is(HostError::already_running));
  EXPECT_EQ(error.text(), "the native host is already running");
  EXPECT_THAT(platform->calls, Not(Contains(::testing::StartsWith("load"))));
}

TEST_F(Run, StartUpFailuresNameTheirStep) {
  RunOptions both;
  both.windows = {{.label = "main", .url = "x.html", .view = "main"}};
  EXPECT_TRUE(refused(std::move(both)).is(HostError::config));

  RunOptions broken_capability;
  broken_capability.capabilities = "{";
  EXPECT_TRUE(refused(std::move(broken_capability)).is(HostError::capability));

  RunOptions failing;
  failing.plugins.push_back(std::make_unique<FailingPlugin>());
  auto plugin = refused(std::move(failing));
  EXPECT_TRUE(plugin.is(HostError::plugin_initialization));
  EXPECT_EQ(plugin.text(), "plugin initialization failed: no store");

  RunOptions icon;
  icon.icon = std::string("a\0b", 3);
  EXPECT_TRUE(refused(std::move(icon)).is(HostError::nul));

  RunOptions unknown_view;
  unknown_view.windows = {{.label = "main", .view = "nowhere"}};
  EXPECT_TRUE(refused(std::move(unknown_view)).is(HostError::view));
}

}  // namespace
}  // namespace ravu::host::testing
