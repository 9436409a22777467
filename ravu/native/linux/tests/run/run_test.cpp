#include <chrono>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"

namespace ravu::native::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct Outcome {
  int status = -1;
  std::string output;
  std::chrono::milliseconds elapsed{};
};

// Runs the test application on the private desktop and collects its standard error.
Outcome run_test_application(std::vector<std::string> arguments) {
  ensure_display();
  std::vector<const char*> argv{RAVU_TEST_APPLICATION};
  for (const auto& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  auto started = std::chrono::steady_clock::now();
  GError* error = nullptr;
  // The start-up timing that the first test reads is written at the log's debug level.
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_PIPE);
  g_subprocess_launcher_setenv(launcher, "ZARNO_LOG", "debug", TRUE);
  GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
  g_object_unref(launcher);
  Outcome outcome;
  if (process == nullptr) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return outcome;
  }
  char* err = nullptr;
  if (!g_subprocess_communicate_utf8(process, nullptr, nullptr, nullptr, &err, &error)) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
  outcome.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  outcome.status = g_subprocess_get_if_exited(process) ? g_subprocess_get_exit_status(process) : -1;
  outcome.output = err != nullptr ? err : "";
  g_free(err);
  g_object_unref(process);
  return outcome;
}

TEST(RunRoutine, AKeyReachesItsActionWhichGivesOneBatchAndTheApplicationQuitsCleanly) {
  auto run = run_test_application({"keys", "zarno-test:/open", "/not/a/url"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("startup timing event=native-view-init-end label=main"));
  EXPECT_THAT(run.output, HasSubstr("test: actions 1\n"));
  EXPECT_THAT(run.output, HasSubstr("test: batches after the action 1\n"));
  EXPECT_THAT(run.output, HasSubstr("test: launch url {\"url\":\"zarno-test:/open\"}\n"));
  EXPECT_THAT(run.output, HasSubstr("test: launch urls heard 1\n"));
  EXPECT_THAT(run.output, Not(HasSubstr("/not/a/url")));
  EXPECT_THAT(run.output,
              HasSubstr("test: teardown gamma\ntest: teardown beta\ntest: teardown alpha\n"));
  EXPECT_TRUE(run.output.ends_with("ravu: clean shutdown\n")) << run.output;
}

TEST(RunRoutine, AStuckHandlerDelaysTheShutdownOnlyByItsLimits) {
  auto run = run_test_application({"stuck"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(run.output,
              HasSubstr("ravu: shutdown timed out with in-flight tasks; exiting anyway\n"));
  EXPECT_TRUE(run.output.ends_with("ravu: clean shutdown\n")) << run.output;
  // Start-up and quitting take well under two seconds; the handler itself sleeps a minute.
  EXPECT_LT(run.elapsed, std::chrono::seconds(3 + 1 + 2 + 3));
}

TEST(WebViewRunRoutine, APageMessageWithoutTheWindowsTokenIsBlockedAndASignedOneIsAnswered) {
  auto run = run_test_application({"page"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("IPC message blocked"));
  EXPECT_THAT(run.output, HasSubstr("test: pings 1\n"));
  // The signed request's answer came back into the page through the delivery task.
  EXPECT_THAT(run.output, HasSubstr(R"(test: answers ["{\"id\":2,\"result\":1}"])"));
  EXPECT_TRUE(run.output.ends_with("ravu: clean shutdown\n")) << run.output;
}

}  // namespace
}  // namespace ravu::native::testing
