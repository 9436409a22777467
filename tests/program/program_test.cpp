// The program itself, started as a user would start it, on an X server of its own.

#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/src/error.hpp"
#include "platform/tests/support/child.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "tests/program/quit_faults.hpp"
#include "tests/program/sanitizer_reports.hpp"

namespace zarno {
namespace {

// What a run of the program on a private X server showed: whether a window titled "Zarno"
// appeared within 30 seconds (the program is then stopped), its exit status otherwise, and what
// it wrote to standard error.
struct Run {
  bool window = false;
  int status = -1;
  std::string errors;
  std::string said;  // the script's own output
};

constexpr const char* kScript = R"(
"$ZARNO_PROGRAM" 2>"$HOME_DIR/errors" &
zarno=$!
for _ in $(seq 150); do
  if xdotool search --onlyvisible --name '^Zarno$' >/dev/null 2>&1; then
    echo window
    kill -TERM "$zarno"
    wait "$zarno"
    exit 0
  fi
  kill -0 "$zarno" 2>/dev/null || break
  sleep 0.2
done
wait "$zarno"
echo "status $?"
)";

// A first instance that holds the lock, then a second launch with the quit address: the second
// hands the address over and leaves, and the first quits on it. Says "first N" and "second N"
// with their exit statuses, or "no lock" when the first never took the lock.
constexpr const char* kTwoLaunches = R"(
"$ZARNO_PROGRAM" 2>"$HOME_DIR/errors" &
first=$!
for _ in $(seq 150); do
  [ -s "$HOME_DIR/ravu-com.bostrel.zarno.lock" ] && break
  sleep 0.2
done
[ -s "$HOME_DIR/ravu-com.bostrel.zarno.lock" ] || { echo "no lock"; kill -9 "$first"; exit 0; }
timeout 30 "$ZARNO_PROGRAM" com.zarno:/quit 2>>"$HOME_DIR/errors"
echo "second $?"
for _ in $(seq 150); do
  kill -0 "$first" 2>/dev/null || break
  sleep 0.2
done
kill -9 "$first" 2>/dev/null
wait "$first"
echo "first $?"
)";

Run run_program(const std::filesystem::path& data, const std::filesystem::path& home,
                const char* script = kScript) {
  std::vector<std::pair<std::string, std::string>> environment{
      {"ZARNO_PROGRAM", ZARNO_PROGRAM},
      {"HOME_DIR", home.string()},
      {"XDG_DATA_HOME", data.string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
      {"TMPDIR", home.string()},
      {"ZARNO_SERVICE_URL", "http://127.0.0.1:9"},
      {"ZARNO_SIGN_IN_URL", "http://127.0.0.1:9"}};
  std::ranges::copy(sanitizer_environment(home / "sanitizer"), std::back_inserter(environment));
  auto ran =
      platform::run_collecting({"xvfb-run", "-a", "sh", "-c", script},
                               {.environment = environment, .unset = {"WAYLAND_DISPLAY"}}, {1});
  Run outcome;
  if (!ran) {
    ADD_FAILURE() << ran.error().full();
    return outcome;
  }
  const std::string& said = ran->output;
  outcome.window = said.starts_with("window");
  outcome.said = said;
  if (auto at = said.find("status "); at != std::string::npos) {
    outcome.status = std::stoi(said.substr(at + 7));
  }
  std::ifstream errors(home / "errors");
  outcome.errors.assign(std::istreambuf_iterator<char>(errors), {});
  for (const auto& report : sanitizer_reports(home / "sanitizer")) {
    ADD_FAILURE() << "the program reported " << report;
  }
  return outcome;
}

TEST(Program, FromAnEmptyDataFolderTheMainWindowOpens) {
  TempDir home;
  auto run = run_program(home / "data", home.path());
  EXPECT_TRUE(run.window) << run.errors;
  EXPECT_TRUE(std::filesystem::exists(home / "data" / "com.bostrel.zarno" / "local-token"));
}

TEST(Program, ADataFolderThatCannotBeMadeEndsTheStartBeforeAnyWindow) {
  TempDir home;
  std::ofstream(home / "data") << "a file where the data folder would be";
  auto run = run_program(home / "data", home.path());
  EXPECT_FALSE(run.window);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.errors.find("Error: ") != std::string::npos) << run.errors;
}

TEST(Program, ASecondLaunchHandsItsAddressToTheFirstAndLeaves) {
  TempDir home;
  auto run = run_program(home / "data", home.path(), kTwoLaunches);
  // Both ended by themselves and cleanly: no time-out (124), no kill (137), no crash (139).
  ASSERT_TRUE(run.said.starts_with("second ") && run.said.contains("\nfirst ")) << run.said;
  EXPECT_TRUE(run.said.starts_with("second 0\n")) << run.said << run.errors;
  EXPECT_TRUE(run.said.contains("\nfirst 0\n")) << run.said << run.errors;
  EXPECT_THAT(quit_faults(run.errors), ::testing::IsEmpty()) << run.errors;
  EXPECT_TRUE(run.errors.contains("ravu: clean shutdown")) << run.errors;
  // Neither is signed in, which is no failure to sync.
  EXPECT_FALSE(run.errors.contains("/sync:")) << run.errors;
}

}  // namespace
}  // namespace zarno
