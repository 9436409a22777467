#include "ravu/core/runtime/services.hpp"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <signal.h>

namespace ravu::services {
namespace {

using namespace std::chrono_literals;

// The events a manager sent, in order, as compact JSON with their names.
class Heard {
 public:
  Sink sink() {
    return [this](std::string_view name, const json::Value& payload) {
      std::scoped_lock lock(mutex_);
      events_.push_back(std::string(name) + " " + json::write(payload));
      if (on_event) on_event(name, payload);
      changed_.notify_all();
    };
  }
  // Waits until an event contains the text; the events so far.
  bool wait_for(std::string_view text, std::size_t count = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] {
      return std::ranges::count_if(events_, [&](const std::string& e) {
               return e.contains(text);
             }) >= static_cast<std::ptrdiff_t>(count);
    });
  }
  std::vector<std::string> states() {
    std::scoped_lock lock(mutex_);
    std::vector<std::string> states;
    for (const auto& event : events_) {
      if (!event.starts_with("service:state")) continue;
      auto payload = json::parse(event.substr(14))->as_object();
      auto state = std::string(payload.at("state").as_string());
      if (payload.at("exit").is_object()) state += " " + json::write(payload.at("exit"));
      if (payload.at("error").is_string())
        state += " error=" + std::string(payload.at("error").as_string());
      if (payload.at("restartCount").as_int64() > 0)
        state += std::format(" #{}", payload.at("restartCount").as_int64());
      states.push_back(state);
    }
    return states;
  }
  std::vector<std::string> all() {
    std::scoped_lock lock(mutex_);
    return events_;
  }
  std::function<void(std::string_view, const json::Value&)> on_event;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

// Whether the process has ended: no longer there, or a zombie that nobody reaps.
bool gone(pid_t pid) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ifstream stat(std::format("/proc/{}/stat", pid));
    std::string line;
    if (!std::getline(stat, line)) return true;
    auto state = line.substr(line.rfind(')') + 2, 1);
    if (state == "Z" || state == "X") return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

Definition shell(std::string label, std::string script) {
  return {.label = std::move(label),
          .argv = {"/bin/sh", "-c", std::move(script)},
          .initial_backoff_ms = 20,
          .max_backoff_ms = 40,
          .poll_interval_ms = 10};
}

TEST(Services, AFailedChildIsRestartedAndASuccessfulOneIsNot) {
  Heard heard;
  ServiceManager manager(heard.sink());
  ASSERT_TRUE(manager.add(shell("done", "exit 0")));
  ASSERT_TRUE(manager.add(shell("failing", "exit 3")));
  EXPECT_EQ(manager.add(shell("done", "true")).error(), ServiceError::duplicate_label);
  ASSERT_TRUE(manager.start_autostart());
  EXPECT_EQ(manager.add(shell("late", "true")).error(), ServiceError::frozen);
  ASSERT_TRUE(
      heard.wait_for(R"("service":"failing","state":"starting","ready":false,"restartCount":2)"));
  manager.stop_all();
  // The two supervisors interleave; each one's own events keep their order.
  std::vector<std::string> done, failing;
  for (const auto& event : heard.all()) {
    auto& to = event.contains(R"("service":"done")") ? done : failing;
    if (event.starts_with("service:state")) to.push_back(event);
  }
  ASSERT_GE(done.size(), 4u);
  EXPECT_TRUE(done[0].contains(R"("state":"starting")"));
  EXPECT_TRUE(done[1].contains(R"("state":"running","ready":true)"));
  EXPECT_TRUE(done[2].contains(
      R"("state":"stopped","ready":false,"restartCount":0,"pid":null,"exit":{"kind":"exited","code":0},"error":null)"));
  EXPECT_TRUE(done[3].contains(R"("state":"stopped")"));
  EXPECT_EQ(done.size(), 4u) << "no restart after a clean exit";
  EXPECT_TRUE(failing[2].contains(R"("exit":{"kind":"exited","code":3})"));
  EXPECT_TRUE(failing[3].contains(R"("state":"backing_off","ready":false,"restartCount":1)"));
  EXPECT_TRUE(failing[4].contains(R"("state":"starting")"));
  EXPECT_EQ(manager.start_autostart().error(), "ServiceManagerShuttingDown");
}

TEST(Services, BackOffGrowsByItsFactorBetweenTheInitialDelayAndTheCap) {
  Definition definition{.initial_backoff_ms = 500, .max_backoff_ms = 4000, .backoff_factor = 2};
  std::vector<std::uint32_t> delays{500};
  for (int n = 0; n < 4; ++n) delays.push_back(grow_backoff(delays.back(), definition));
  EXPECT_EQ(delays, (std::vector<std::uint32_t>{500, 1000, 2000, 4000, 4000}));
  EXPECT_EQ(grow_backoff(500, {.initial_backoff_ms = 500, .max_backoff_ms = 100}), 500u);
  EXPECT_EQ(grow_backoff(500, {.initial_backoff_ms = 500, .backoff_factor = 0.5f}), 500u);
}

TEST(Services, AChildThatCannotStartIsReportedAndRetriedWithoutCountingRestarts) {
  Heard heard;
  ServiceManager manager(heard.sink());
  auto missing = shell("missing", "");
  missing.argv = {"zarno-no-such-program"};
  missing.restart = RestartPolicy::always;
  ASSERT_TRUE(manager.add(missing));
  auto empty = shell("empty", "");
  empty.argv.clear();
  empty.restart = RestartPolicy::never;
  ASSERT_TRUE(manager.add(empty));
  ASSERT_TRUE(manager.start_autostart());
  ASSERT_TRUE(heard.wait_for("No such file or directory", 3));
  ASSERT_TRUE(heard.wait_for("service argv is empty"));
  manager.stop_all();
  for (const auto& event : heard.all()) {
    EXPECT_FALSE(event.contains("backing_off")) << event;
    EXPECT_TRUE(event.contains(R"("restartCount":0)")) << event;
  }
}

TEST(Services, ReadinessWaitsForTheMarkerOnItsOwnStreamEvenAcrossChunks) {
  Heard heard;
  ServiceManager manager(heard.sink());
  auto split = shell("split", "printf abcd; sleep 0.3; printf efghi; exec sleep 30");
  split.readiness = StdoutMarker{"abcdefghi"};
  auto other = shell("other", "printf abcdefghi >&2; printf '\\377'; exec sleep 30");
  other.readiness = StdoutMarker{"abcdefghi"};
  auto fed = shell("fed", "cat; exec sleep 30");
  fed.stdin_data = "hello";
  fed.readiness = AfterDelay{50};
  for (auto* definition : {&split, &other, &fed}) ASSERT_TRUE(manager.add(*definition));
  ASSERT_TRUE(manager.start_autostart());
  ASSERT_TRUE(heard.wait_for(R"({"service":"split","state":"running","ready":true)"));
  ASSERT_TRUE(
      heard.wait_for(R"({"service":"other","stream":"stdout","encoding":"base64","data":"/w=="})"));
  ASSERT_TRUE(
      heard.wait_for(R"({"service":"fed","stream":"stdout","encoding":"utf8","data":"hello"})"));
  ASSERT_TRUE(heard.wait_for(R"({"service":"fed","state":"running","ready":true)"));
  manager.stop_all();
  for (const auto& event : heard.all()) {
    EXPECT_FALSE(event.contains(R"("service":"other","state":"running")"))
        << "stderr is not stdout";
  }
}

TEST(Services, StoppingEndsTheWholeProcessGroupAndAStopFromTheSinkDoesNotWait) {
  Heard heard;
  ServiceManager manager(heard.sink());
  // The child leaves a grandchild in its group, which must go too.
  ASSERT_TRUE(manager.add(shell("group", "sleep 30 & echo $!; exec sleep 30")));
  ASSERT_TRUE(manager.add(shell("self", "exec sleep 30")));
  heard.on_event = [&](std::string_view, const json::Value& payload) {
    const auto& object = payload.as_object();
    if (object.at("service") == "self" && object.contains("state") &&
        object.at("state") == "running") {
      (void)manager.stop("self");
    }
  };
  ASSERT_TRUE(manager.start_autostart());
  ASSERT_TRUE(heard.wait_for(R"("service":"group","stream":"stdout")"));
  ASSERT_TRUE(heard.wait_for(R"({"service":"self","state":"stopped")", 2));
  pid_t grandchild = 0;
  for (const auto& event : heard.all()) {
    if (event.contains(R"("service":"group","stream":"stdout")")) {
      auto payload = json::parse(event.substr(15))->as_object();
      grandchild = std::stoi(std::string(payload.at("data").as_string()));
    }
  }
  ASSERT_GT(grandchild, 0);
  EXPECT_EQ(manager.stop("nobody").error(), ServiceError::not_found);
  manager.stop_all();
  auto group = heard.states();
  // Each service shows the kill's exit twice: as its child ends and as its supervisor finishes.
  auto stopped = std::ranges::count(group, R"(stopped {"kind":"unknown","code":0})");
  EXPECT_EQ(stopped, 4);
  EXPECT_TRUE(gone(grandchild)) << "the grandchild was in the group";
}

TEST(Services, StandardInputThatTheChildNeverReadsFailsOrStopsWithoutHarm) {
  Heard heard;
  ServiceManager manager(heard.sink());
  // More than a pipe holds: the write must wait for a reader that is gone, or never comes.
  auto quits = shell("quits", "exit 0");
  quits.stdin_data = std::string(1024 * 1024, 'x');
  quits.restart = RestartPolicy::never;
  auto deaf = shell("deaf", "exec sleep 30");
  deaf.stdin_data = quits.stdin_data;
  ASSERT_TRUE(manager.add(quits));
  ASSERT_TRUE(manager.add(deaf));
  ASSERT_TRUE(manager.start_autostart());
  ASSERT_TRUE(heard.wait_for(
      R"("service":"quits","state":"starting","ready":false,"restartCount":0,"pid":null,)"
      R"("exit":null,"error":"Broken pipe)"));
  manager.stop_all();  // returns although "deaf" reads nothing
  // Each supervisor finished: its service's last event is the plain stop.
  auto events = heard.all();
  for (std::string_view label : {"quits", "deaf"}) {
    auto service = std::format(R"("service":"{}")", label);
    auto last = std::ranges::find_last_if(events, [&](const std::string& event) {
      return event.starts_with("service:state") && event.contains(service);
    });
    ASSERT_FALSE(last.empty()) << label;
    EXPECT_TRUE(last.front().contains(R"("state":"stopped","ready":false,"restartCount":0,)"
                                      R"("pid":null,"exit":null,"error":null)"))
        << label << ": " << testing::PrintToString(events);
  }
}

TEST(Services, AStopDoesNotWaitForAProcessThatLeftTheGroupWithTheOutput) {
  Heard heard;
  ServiceManager manager(heard.sink());
  // The escaped process keeps the output pipes open after the group has been ended; it tells its
  // id once it has left the group.
  ASSERT_TRUE(
      manager.add(shell("escapes", "setsid sh -c 'echo $$; exec sleep 30' & exec sleep 30")));
  ASSERT_TRUE(manager.start_autostart());
  ASSERT_TRUE(heard.wait_for(R"("service":"escapes","stream":"stdout")"));
  pid_t escaped = 0;
  for (const auto& event : heard.all()) {
    if (event.starts_with("service:stdout")) {
      escaped =
          std::stoi(std::string(json::parse(event.substr(15))->as_object().at("data").as_string()));
    }
  }
  ASSERT_GT(escaped, 0);
  manager.stop_all();
  EXPECT_FALSE(gone(escaped)) << "the stop returned while the escaped process still runs";
  ::kill(escaped, SIGKILL);
  EXPECT_EQ(heard.states().back(), R"(stopped {"kind":"unknown","code":0})");
}

}  // namespace
}  // namespace ravu::services
