// Runs of a program that reports crashes, played by forked children, and the upload of what they
// left to a service on the loopback interface.

#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/src/async/runtime.hpp"
#include "platform/src/files.hpp"
#include "platform/src/http/client/client.hpp"
#include "platform/src/http/server.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/diagnostics/recorder.hpp"
#include "ravu/plugins/crash/src/crash_plugin.hpp"
#include "ravu/plugins/crash/src/hooks.hpp"
#include "ravu/plugins/crash/src/native_crash.hpp"
#include "ravu/plugins/crash/src/reporter.hpp"
#include "ravu/plugins/crash/src/uploader.hpp"

namespace ravu::plugins::crash {
namespace {

namespace http = platform::http;
constexpr std::string_view key = "zk_live_0123456789abcdef0123456789abcdef";
// A signed-in person's access token, as a JSON Web Token.
constexpr std::string_view token = "eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJhbm4ifQ.c2lnbmVkIGJ5IHVz";

// How a run ends; `uploaded` is a clean end once its uploader has emptied the pending reports.
enum class Ending { segfault, killed, clean, uploaded };

const config::CrashConfig config{
    .endpoint = "http://127.0.0.1:9", .ingest_key = std::string(key), .channel = "test"};

bool reports_pending(const std::filesystem::path& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir / "pending")) {
    if (entry.path().extension() == ".json") return true;
  }
  return false;
}

// One run: starts reporting in `dir` to `to`, does some work, and ends as asked. Gives how it
// ended.
int run_child(const std::filesystem::path& dir, Ending ending,
              const config::CrashConfig& to = config) {
  const pid_t child = ::fork();
  if (child == 0) {
    // The fault ends the run by its signal once the handler has recorded it, as it does where no
    // address checker has put its own handler first (that one would be chained to and exit).
    if (ending == Ending::segfault) ::signal(SIGSEGV, SIG_DFL);
    CrashPlugin plugin("com.zarno", "1.0.0", to);
    if (!plugin.start(dir)) ::_exit(3);
    diagnostics::record_command("mail:send ann@example.org /home/ann/notes", 42, "ok");
    diagnostics::record_http("GET", "api.example", 200, 7);
    diagnostics::record_command(std::format("auth:renew Bearer {}", token), 3, "ok");
    switch (ending) {
      case Ending::segfault: *reinterpret_cast<volatile int*>(0x10) = 1; break;
      case Ending::killed: ::raise(SIGKILL); break;
      case Ending::clean: diagnostics::set_lifecycle_state(2); break;
      case Ending::uploaded:
        for (int i = 0; i < 200 && reports_pending(dir); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        diagnostics::set_lifecycle_state(2);
        break;
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

std::vector<std::filesystem::path> pending(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "pending")) {
    files.push_back(entry.path());
  }
  std::ranges::sort(files);
  return files;
}

// An ingestion service that answers `status` and writes down what it was sent.
struct Service {
  platform::async::Runtime runtime{{.name = "service", .threads = 1}};
  std::mutex mutex;
  std::vector<std::string> bodies;
  std::vector<std::string> authorizations;
  int status = 202;
  std::optional<http::Server> server;

  Service() {
    http::Router router;
    router.route("POST", "/v1/events",
                 [this](http::Request request) -> async::Task<http::Response> {
                   std::lock_guard hold(mutex);
                   bodies.push_back(request.body().value_or(""));
                   authorizations.emplace_back(request.headers().get("Authorization").value_or(""));
                   co_return http::Response(status);
                 });
    server.emplace(must(http::Server::start(runtime, std::move(router))));
  }
  std::string url() const { return std::format("http://127.0.0.1:{}/v1/events", server->port()); }
  // A configuration that reports to this service.
  config::CrashConfig reporting() const {
    return {.endpoint = std::format("http://127.0.0.1:{}", server->port()),
            .ingest_key = std::string(key),
            .channel = "test"};
  }

  void upload(const std::filesystem::path& dir) {
    platform::async::Runtime uploader{{.name = "upload", .threads = 0}};
    platform::http::client::Client client;
    uploader.block_on(upload_pending(client, dir, url(), std::string(key)));
  }
};

TEST(PreviousRun, ASegfaultIsReportedAtTheNextStartWithTheOldRunsEvents) {
  TempDir dir;
  const int ended = run_child(dir.path(), Ending::segfault);
  ASSERT_TRUE(WIFSIGNALED(ended) && WTERMSIG(ended) == SIGSEGV) << ended;
  EXPECT_EQ(run_child(dir.path(), Ending::clean), 0);
  const auto files = pending(dir.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].filename().string().ends_with("-native_crash.json"));
  const auto report = json::parse(must(platform::files::read(files[0]))).value();
  EXPECT_EQ(report.at("signal_or_code").as_string(), "SIGSEGV");
  EXPECT_EQ(report.at("fault_class").as_string(), "near_null");
  EXPECT_EQ(report.at("message").as_string(), "");
  const auto& events = report.at("events").as_array();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(json::write(events[0].at("detail")),
            R"({"cmd":"mail:send [redacted] [redacted]/notes","duration_ms":42,"status":"ok"})");
  // The program comes first among the modules, with its build id, and the faulting frame is in it:
  // that is what lets the service resolve the stack.
  const auto& modules = report.at("modules").as_array();
  ASSERT_FALSE(modules.empty());
  const auto program_build_id = modules[0].at("build_id").as_string();
  EXPECT_FALSE(program_build_id.empty()) << json::write(modules[0]);
  const auto& frames = report.at("frames").as_array();
  const auto in_program = std::ranges::find_if(
      frames, [](const json::Value& frame) { return frame.at("in_app").as_bool(); });
  ASSERT_NE(in_program, frames.end()) << json::write(report.at("frames"));
  EXPECT_EQ(in_program->at("module_build_id").as_string(), program_build_id);

  // The next start's uploader posts it, and the service's acceptance removes it.
  Service service;
  EXPECT_EQ(run_child(dir.path(), Ending::uploaded, service.reporting()), 0);
  std::lock_guard hold(service.mutex);
  ASSERT_EQ(service.bodies.size(), 1u);
  EXPECT_EQ(service.authorizations[0], std::format("Bearer {}", key));
  ASSERT_TRUE(service.bodies[0].contains("auth:renew")) << service.bodies[0];
  for (std::string_view secret :
       {key, token.substr(0, 20), token.substr(token.rfind('.')),
        std::string_view("ann@example.org"), std::string_view("/home/")}) {
    EXPECT_FALSE(service.bodies[0].contains(secret)) << secret;
  }
  EXPECT_TRUE(pending(dir.path()).empty());
}

TEST(PreviousRun, AKilledRunIsAnUncleanExitAndACleanOneNothing) {
  TempDir dir;
  const int ended = run_child(dir.path(), Ending::killed);
  ASSERT_TRUE(WIFSIGNALED(ended) && WTERMSIG(ended) == SIGKILL);
  EXPECT_EQ(run_child(dir.path(), Ending::clean), 0);
  auto files = pending(dir.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].filename().string().ends_with("-unclean_foreground_exit.json"));
  std::filesystem::remove(files[0]);
  EXPECT_EQ(run_child(dir.path(), Ending::clean), 0);
  EXPECT_TRUE(pending(dir.path()).empty());
}

TEST(PreviousRun, AnAbortAfterAReportedPanicIsNotReportedTwice) {
  TempDir dir;
  const int ended = run_child(dir.path(), Ending::killed);
  ASSERT_TRUE(WIFSIGNALED(ended));
  auto prior = must(diagnostics::FlightRing::read_prior(dir / "flight.ring"));
  ASSERT_TRUE(prior);
  const auto identity = CrashPlugin("com.zarno", "1.0.0", config).identity();
  auto panic = build_envelope(identity, panic_kind, "", "boom", prior);
  must(write_pending_envelope(dir.path(), panic));
  std::ofstream record(dir / "pending-signal.bin", std::ios::binary);
  const char bytes[32] = {'R', 'A', 'V', 'U', 'S', 'I', 'G', '1', SIGABRT};
  record.write(bytes, sizeof bytes);
  record.close();
  EXPECT_EQ(previous_run_report(identity, dir.path(), prior), std::nullopt);
}

TEST(LiveReports, EscapedExceptionsHangsAndRepeatedCriticalsAreFiled) {
  TempDir dir;
  const pid_t child = ::fork();
  if (child == 0) {
    CrashPlugin plugin("com.zarno", "1.0.0", config);
    if (!plugin.start(dir.path())) ::_exit(3);
    {
      platform::async::Runtime tasks{{.name = "work", .threads = 1}};
      auto failing = []() -> async::Task<void> {
        throw std::runtime_error("no such thread");
        co_return;
      };
      auto handle = tasks.spawn(failing());
      bool rethrown = false;
      try {
        tasks.block_on(handle.join());
      } catch (const std::runtime_error&) {
        rethrown = true;
      }
      if (!rethrown) ::_exit(4);
    }
    diagnostics::report_ui_hang();
    for (int i = 0; i < 5; ++i) report_critical("Gtk", "widget for ann@example.org is gone");
    diagnostics::set_lifecycle_state(2);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(status, 0);
  std::vector<std::string> kinds;
  for (const auto& file : pending(dir.path())) {
    const auto report = json::parse(must(platform::files::read(file))).value();
    kinds.emplace_back(report.at("kind").as_string());
    if (kinds.back() == panic_kind) {
      EXPECT_EQ(report.at("message").as_string(), "no such thread at a task on runtime work");
    }
    if (kinds.back() == "kit_assertion") {
      EXPECT_EQ(report.at("repeat_count").as_int64(), 4);
      EXPECT_EQ(report.at("message").as_string(), "widget for [redacted] is gone");
    }
  }
  std::ranges::sort(kinds);
  EXPECT_EQ(kinds, (std::vector<std::string>{"kit_assertion", "ui_hang", std::string(panic_kind)}));
}

TEST(SignalRecord, ShortForeignAndCutRecords) {
  TempDir dir;
  auto write = [&](std::string bytes) {
    std::ofstream(dir / "r.bin", std::ios::binary) << bytes;
    return read_signal(dir / "r.bin");
  };
  EXPECT_FALSE(write(std::string(24, '\0')));
  EXPECT_FALSE(write("RAVUSIG2" + std::string(24, '\0')));
  std::string record = "RAVUSIG1";
  record += std::string("\x0b\0\0\0\0\0\0\0", 8) + std::string(8, '\0') +
            std::string("\x40\0\0\0\0\0\0\0", 8);
  for (char ip = 1; ip <= 3; ++ip) record += std::string(1, ip) + std::string(7, '\0');
  auto parsed = write(record);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->signal, 11);
  EXPECT_EQ(parsed->fault_address, 0u);
  EXPECT_EQ(parsed->return_addresses, (std::vector<std::uint64_t>{1, 2, 3}));
}

TEST(Uploads, TheOldestBeyondSixteenAreDroppedAndAFailingServiceKeepsTheRest) {
  TempDir dir;
  std::filesystem::create_directories(dir / "pending");
  Identity identity;
  for (int i = 0; i < 20; ++i) {
    auto envelope = build_envelope(identity, "app_error", std::to_string(i), "", std::nullopt);
    must(write_pending_envelope(dir.path(), envelope));
  }
  std::ofstream(dir / "pending" / "notes.txt") << "not a report";
  Service service;
  service.status = 503;
  service.upload(dir.path());
  EXPECT_EQ(service.bodies.size(), 1u);
  EXPECT_EQ(pending(dir.path()).size(), 17u);
  service.status = 401;
  service.upload(dir.path());
  ASSERT_EQ(service.bodies.size(), 17u);
  EXPECT_TRUE(service.bodies[1].contains(R"("signal_or_code":"4")"));
  EXPECT_EQ(pending(dir.path()), std::vector{dir / "pending" / "notes.txt"});
}

}  // namespace
}  // namespace ravu::plugins::crash
