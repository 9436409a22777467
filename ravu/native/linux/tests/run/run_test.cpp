#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "platform/tests/support/child.hpp"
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
  arguments.insert(arguments.begin(), RAVU_TEST_APPLICATION);
  auto started = std::chrono::steady_clock::now();
  // The start-up timing that the first test reads is written at the log's debug level.
  auto ran = platform::run_collecting(arguments, {.environment = {{"ZARNO_LOG", "debug"}}}, {2});
  Outcome outcome;
  outcome.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  if (!ran) {
    ADD_FAILURE() << ran.error().full();
    return outcome;
  }
  outcome.status = WIFEXITED(ran->status) ? WEXITSTATUS(ran->status) : -1;
  outcome.output = std::move(ran->output);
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
