/*
 * Tests the log front end from both ends: events pass through a sink that keeps them as text,
 * through one that throws, and through the default one, whose output is read back from stderr. The
 * installed sink is shared by the whole process, and set_sink hands back the one it replaces, so a
 * test that installs a sink returns the earlier one before it ends. The last test needs no sink
 * and checks the text that log::line makes of events built by hand.
 */
#include "platform/src/log.hpp"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace platform {
namespace {

// Keeps the text of every event it receives.
class Capture final : public log::Sink {
 public:
  void receive(const log::Event& event) override {
    // The lock covers the push and the field appends together, so back() stays this event's line
    // even when several threads log.
    std::lock_guard lock(mutex_);
    lines_.push_back(std::format("{} {} {}", log::name(event.level), event.target, event.message));
    for (const auto& field : event.fields) lines_.back() += " " + field.key + "=" + field.value;
  }

  std::vector<std::string> lines() {
    // Hands out a copy made under the lock, so the caller can compare it without holding up
    // writers.
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Installs a capturing sink for one test and puts the previous one back.
class Log : public testing::Test {
 protected:
  void SetUp() override { previous_ = log::set_sink(capture_); }
  // Since set_sink returns the sink it replaces, this one call restores the earlier sink and
  // checks that the capture was still installed.
  void TearDown() override { EXPECT_EQ(log::set_sink(previous_), capture_); }

  std::shared_ptr<Capture> capture_ = std::make_shared<Capture>();

 private:
  std::shared_ptr<log::Sink> previous_;
};

TEST_F(Log, EventsReachTheInstalledSinkWithTheirFields) {
  log::warn("replica", "observer stopped", {{"reason", "disk full"}, {"revision", 42}});
  log::info("http.client", "done", {{"ok", true}, {"status", std::uint16_t{204}}});
  EXPECT_EQ(capture_->lines(),
            (std::vector<std::string>{"WARN replica observer stopped reason=disk full revision=42",
                                      "INFO http.client done ok=true status=204"}));
}

TEST_F(Log, EveryThreadsEventsArrive) {
  std::vector<std::jthread> writers;
  writers.reserve(4);
  for (int writer = 0; writer < 4; ++writer) {
    writers.emplace_back([writer] {
      for (int i = 0; i < 100; ++i) log::debug("test", "tick", {{"writer", writer}});
    });
  }
  // Destroying a jthread joins it, so clearing the vector waits for the writers. Before that the
  // count of 4 * 100 = 400 events would not be final.
  writers.clear();
  EXPECT_EQ(capture_->lines().size(), 400);
}

// A sink that fails on every event, as a broken one would.
class Throwing final : public log::Sink {
 public:
  void receive(const log::Event&) override { throw std::runtime_error("sink broke"); }
};

TEST(LogSink, AThrowingSinkDoesNotThrowIntoTheWriter) {
  auto previous = log::set_sink(std::make_shared<Throwing>());
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(log::warn("replica", "observer stopped"));
  const std::string written = testing::internal::GetCapturedStderr();
  log::set_sink(previous);
  // Both the sink's failure and the event it failed on must reach stderr. The exception text is
  // quoted because it holds a space.
  EXPECT_NE(written.find("the log sink failed error=\"sink broke\""), std::string::npos) << written;
  EXPECT_NE(written.find("WARN  replica: observer stopped"), std::string::npos) << written;
}

// Sets or, given no value, removes an environment variable.
void set_env(const char* name, const char* value) {
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

TEST(LogSink, TheDefaultSinkWritesDebugEventsOnlyWhenAskedTo) {
  const char* before = std::getenv("ZARNO_LOG");
  // The value is copied because setenv may invalidate the pointer from getenv. An empty optional
  // records that the variable was unset, which is not the same as set to nothing.
  const std::optional<std::string> kept =
      before ? std::optional<std::string>(before) : std::nullopt;
  auto previous = log::set_sink(nullptr);
  // The switch is read as the sink is made.
  const struct {
    // Null means the variable is removed for this round.
    const char* value;
    bool debug;
  } cases[] = {{nullptr, false}, {"info", false}, {"", false}, {"debug", true}};
  for (const auto& [value, debug] : cases) {
    set_env("ZARNO_LOG", value);
    // Null asks for a new default sink; without this call the sink made in the round before would
    // still be in use.
    log::set_sink(nullptr);
    testing::internal::CaptureStderr();
    log::debug("replica", "caught up");
    log::info("replica", "observer started");
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written.contains("DEBUG replica: caught up"), debug) << written;
    EXPECT_TRUE(written.contains("INFO  replica: observer started")) << written;
  }
  set_env("ZARNO_LOG", kept ? kept->c_str() : nullptr);
  log::set_sink(previous);
}

TEST(LogLine, QuotesOnlyWhatWouldBreakTheLine) {
  // Quotes are expected around a value with a space, an empty one, one with an equals sign and one
  // with an invalid byte, which appears as the four characters of its escape.
  const log::Field fields[] = {
      {"path", "/tmp/a"}, {"reason", "no space"}, {"empty", ""}, {"raw", "a=b"}, {"bytes", "\xFF"}};
  const log::Event event{log::Level::error, 1'749'650'405'042, "files", "write failed", fields};
  EXPECT_EQ(log::line(event),
            R"(2025-06-11T14:00:05.042Z ERROR files: write failed path=/tmp/a reason="no space" )"
            R"(empty="" raw="a=b" bytes="\xFF")");
  const log::Event multiline{log::Level::info, 0, "x", "two\nlines", {}};
  // The line feed is written as an escape inside quotes, so one event stays on one line. INFO is
  // padded to the width of ERROR.
  EXPECT_EQ(log::line(multiline), R"(1970-01-01T00:00:00.000Z INFO  x: "two\nlines")");
}

}  // namespace
}  // namespace platform
