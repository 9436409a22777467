#include "ravu/core/host/run.hpp"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include "platform/src/async/time.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/diagnostics/flight_ring.hpp"
#include "ravu/core/diagnostics/recorder.hpp"
#include "ravu/core/host/host_error.hpp"
#include "ravu/core/host/service_events.hpp"
#include "ravu/core/host/tray.hpp"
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

// What one run did, in order; written on standard error as one line when it has ended. The
// services' supervisors note their last word from threads of their own.
std::mutex noted_mutex;
std::vector<std::string> noted;

void note_event(std::string event) {
  std::scoped_lock lock(noted_mutex);
  noted.push_back(std::move(event));
}

bool clean_exit_recorded() {
  auto flight = diagnostics::flight_snapshot();
  return flight && !flight->unclean;
}

// A plug-in that notes its teardown and the last word of a stopped service, with whether the clean
// exit was recorded by then. Of its commands, one answers only when it is cancelled, the other
// blocks a thread of its own and does not heed cancelling.
class Noted : public plugin::Plugin {
 public:
  explicit Noted(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  std::string_view version() const override { return plugin::framework_version; }
  std::vector<plugin::AsyncCommandDescriptor> async_commands() const override {
    if (name_ != "first") return {};
    return {plugin::async_command("first:hold", std::nullopt,
                                  [](json::Value) -> async::Task<runtime::CommandResult> {
                                    co_await async::sleep(std::chrono::seconds(20));
                                    co_return json::Value();
                                  }),
            plugin::blocking_command("first:stall", std::nullopt,
                                     [](const json::Value&) -> runtime::CommandResult {
                                       std::this_thread::sleep_for(std::chrono::seconds(20));
                                       return json::Value();
                                     })};
  }
  void on_event(std::string_view event, std::string_view payload) override {
    if (event != "service:state" || name_ != "first") return;
    auto state = json::parse(payload);
    if (!state || state->at("state") != json::Value("stopped") || stopped_.exchange(true)) return;
    note_event(clean_exit_recorded() ? "service stopped after the clean exit"
                                     : "service stopped before the clean exit");
  }
  void teardown() override { note_event(std::format("teardown {}", name_)); }

 private:
  std::string_view name_;
  std::atomic<bool> stopped_ = false;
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

// How the one run goes.
enum class Course { clean, load_fails, window_fails, request_held, request_stuck };

// A platform that notes what it is asked: loading the application notes whether the service
// already runs; removing the tray notes how many windows are left. It fails the load or the
// window when the course says so, and with a request held or stuck the loop leaves one in flight.
class Noting : public FakePlatform {
 public:
  Noting(std::filesystem::path pid_file, Course course)
      : pid_file_(std::move(pid_file)), course_(course) {
    if (course == Course::window_fails) next_ids.push_back(0);
  }
  bool load_application(std::string_view) override {
    note_event(alive(written_pid(pid_file_)) ? "load with the service running"
                                             : "load before the service");
    return course_ != Course::load_fails;
  }
  int create_web_window(const WebWindowParams& params) override {
    note_event("create window");
    return FakePlatform::create_web_window(params);
  }
  void run_application(const std::vector<std::string>&) override {
    note_event("run");
    if (course_ != Course::request_held && course_ != Course::request_stuck) return;
    // Native code's request: no window's closing cancels it.
    std::string command = course_ == Course::request_held ? "first:hold" : "first:stall";
    auto* host = installed_host();
    host->security->add_global_permission({.identifier = "hold", .allowed = {command}});
    host->runtime->dispatch({.id = 1, .cmd = command, .params = json::Object()},
                            {std::nullopt, host->security});
  }
  void remove_tray_icon() override {
    note_event(std::format("tray removed with {} windows", installed_host()->snapshot().size()));
  }
  void release_application() override { note_event("release"); }

 private:
  std::filesystem::path pid_file_;
  Course course_;
};

// The whole routine, once in a process of its own (the host record is installed once per
// process): a service to start, two plug-ins, one window and a tray; the log lines and then what
// happened, in order, are written on standard error.
[[noreturn]] void run_once(Course course) {
  platform::TempDir dir;
  if (!diagnostics::set_ring(platform::must(diagnostics::FlightRing::open(dir.path(), 1)))) {
    std::_Exit(2);
  }
  auto pid_file = dir / "pid";
  if (!process_services().add(
          {.label = "sidecar",
           .argv = {"/bin/sh", "-c",
                    std::format("echo $$ > '{}'; exec sleep 30", pid_file.string())}})) {
    std::_Exit(2);
  }
  set_startup_tray({.tooltip = "t"});
  RunOptions options{.identifier = "org.zarno.RunOnce",
                     .windows = {{.label = "main", .url = "index.html"}},
                     .capabilities = capability};
  options.plugins.push_back(std::make_unique<Noted>("first"));
  options.plugins.push_back(std::make_unique<Noted>("second"));
  auto outcome = run(std::move(options), std::make_shared<Noting>(pid_file, course));
  note_event(outcome ? "ended ok" : "ended: " + outcome.error().text());
  note_event(alive(written_pid(pid_file)) ? "service running" : "service stopped");
  std::string line = "order:";
  for (const auto& event : noted) line += " " + event + ",";
  std::cerr << line << "\n";
  std::_Exit(0);
}

// The start-up timing lines are written at every log level; the services stop before the clean
// exit is recorded, the tray goes once the windows have, and the plug-ins are torn down last, in
// reverse.
TEST(RunOnce, ShutDownStopsTheServicesThenTearsThePluginsDownInReverse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      run_once(Course::clean), ::testing::ExitedWithCode(0),
      ::testing::AllOf(
          HasSubstr("INFO  ravu: startup timing event=app-process-start timestamp_ms="),
          HasSubstr("INFO  ravu: startup timing event=webview-init-start label=main"),
          HasSubstr("INFO  ravu: startup timing event=webview-init-end label=main bridge_id=100"),
          HasSubstr("order: load with the service running, create window, run, service stopped "
                    "before the clean exit, tray removed with 0 windows, release, teardown "
                    "second, teardown first, ended ok, service stopped,"),
          HasSubstr("INFO  ravu: clean shutdown\n")));
}

// The windows recorded by then are released before the tray goes.
TEST(RunOnce, AStartUpThatFailsStopsTheServicesAndRemovesATrayItInstalled) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_once(Course::load_fails), ::testing::ExitedWithCode(0),
              HasSubstr("order: load with the service running, service stopped before the clean "
                        "exit, release, teardown second, teardown first, ended: the platform "
                        "bridge could not initialize the application, service stopped,"));
  EXPECT_EXIT(run_once(Course::window_fails), ::testing::ExitedWithCode(0),
              HasSubstr("order: load with the service running, create window, service stopped "
                        "before the clean exit, tray removed with 0 windows, release, teardown "
                        "second, teardown first, ended: "));
}

// A request still running when the loop ends is given its grace, then cancelled, and the routine
// goes on to its end within its limit.
TEST(RunOnce, ARequestHeldPastTheGraceIsCancelledAndTheRoutineEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      run_once(Course::request_held), ::testing::ExitedWithCode(0),
      ::testing::AllOf(
          HasSubstr("WARN  ravu.runtime: shutdown grace elapsed; cancelling in-flight requests "
                    "in_flight=1"),
          Not(HasSubstr("shutdown timed out")),
          HasSubstr("run, service stopped before the clean exit, tray removed with 0 "
                    "windows, release, teardown second, teardown first, ended ok,"),
          HasSubstr("INFO  ravu: clean shutdown\n")));
}

// A request that does not heed its cancelling holds the runtime's shut-down past its limit: the
// routine says so, goes on as if it had ended, and ends cleanly.
TEST(RunOnce, ARequestDeafToCancellingTimesTheShutDownOutAndTheRoutineStillEndsClean) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      run_once(Course::request_stuck), ::testing::ExitedWithCode(0),
      ::testing::AllOf(
          HasSubstr("WARN  ravu.runtime: shutdown grace elapsed; cancelling in-flight requests "
                    "in_flight=1"),
          HasSubstr("WARN  ravu: shutdown timed out with in-flight tasks; exiting anyway\n"),
          HasSubstr("INFO  ravu: clean shutdown\n"),
          HasSubstr("run, service stopped before the clean exit, tray removed with 0 "
                    "windows, release, teardown second, teardown first, ended ok,")));
}

}  // namespace
}  // namespace ravu::host::testing
