#include "ravu/core/host/run.hpp"

#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/host/host_error.hpp"
#include "ravu/core/host/service_events.hpp"
#include "ravu/core/tests/host/fixture.hpp"

namespace ravu::host::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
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

// What one run did, in order; written on standard error as one line when it has ended.
std::vector<std::string>& events() {
  static std::vector<std::string> noted;
  return noted;
}

// A plug-in that notes its teardown.
class Noted : public plugin::Plugin {
 public:
  explicit Noted(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  std::string_view version() const override { return plugin::framework_version; }
  void teardown() override { events().push_back(std::format("teardown {}", name_)); }

 private:
  std::string_view name_;
};

// The process id that a started service wrote, waiting for it up to five seconds.
std::optional<int> written_pid(const std::filesystem::path& file) {
  for (int tries = 0; tries < 500; ++tries) {
    int pid = 0;
    if (std::ifstream(file) >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

bool alive(std::optional<int> pid) { return pid && ::kill(*pid, 0) == 0; }

// A platform that notes what it is asked; loading the application notes whether the service
// already runs, and fails when asked to.
class Noting : public FakePlatform {
 public:
  Noting(std::filesystem::path pid_file, bool load_fails)
      : pid_file_(std::move(pid_file)), load_fails_(load_fails) {}
  bool load_application(std::string_view) override {
    events().push_back(alive(written_pid(pid_file_)) ? "load with the service running"
                                                     : "load before the service");
    return !load_fails_;
  }
  void run_application(const std::vector<std::string>&) override { events().push_back("run"); }
  void release_application() override { events().push_back("release"); }

 private:
  std::filesystem::path pid_file_;
  bool load_fails_;
};

// The whole routine, once in a process of its own (the host record is installed once per
// process): a service to start, two plug-ins; the log lines and then what happened, in order,
// are written on standard error.
[[noreturn]] void run_once(bool load_fails) {
  platform::TempDir dir;
  auto pid_file = dir / "pid";
  if (!process_services().add(
          {.label = "sidecar",
           .argv = {"/bin/sh", "-c",
                    std::format("echo $$ > '{}'; exec sleep 30", pid_file.string())}})) {
    std::_Exit(2);
  }
  RunOptions options{.identifier = "org.zarno.RunOnce", .capabilities = capability};
  options.plugins.push_back(std::make_unique<Noted>("first"));
  options.plugins.push_back(std::make_unique<Noted>("second"));
  auto outcome = run(std::move(options), std::make_shared<Noting>(pid_file, load_fails));
  events().push_back(outcome ? "ended ok" : "ended: " + outcome.error().text());
  events().push_back(alive(written_pid(pid_file)) ? "service running" : "service stopped");
  std::string line = "order:";
  for (const auto& event : events()) line += " " + event + ",";
  std::cerr << line << "\n";
  std::_Exit(0);
}

TEST(RunOnce, ShutDownStopsTheServicesThenTearsThePluginsDownInReverse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_once(false), ::testing::ExitedWithCode(0),
              HasSubstr("INFO  ravu: startup timing event=app-process-start timestamp_ms="));
  EXPECT_EXIT(run_once(false), ::testing::ExitedWithCode(0),
              HasSubstr("order: load with the service running, run, release, teardown second, "
                        "teardown first, ended ok, service stopped,"));
}

TEST(RunOnce, AnApplicationThatCannotLoadStopsTheServicesStartedBeforeIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_once(true), ::testing::ExitedWithCode(0),
              HasSubstr("order: load with the service running, release, teardown second, teardown "
                        "first, ended: the platform bridge could not initialize the application, "
                        "service stopped,"));
}

}  // namespace
}  // namespace ravu::host::testing
