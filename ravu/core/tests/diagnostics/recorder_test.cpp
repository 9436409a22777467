/*
 * Checks the process-wide recorder that sits in front of the flight ring. The record functions
 * turn calls into ring events, enter() keeps the header's active work current for as long as its
 * guard lives, and text is scrubbed on the way in. Nothing is recorded until set_ring installs a
 * ring, so the fixture does that first. The sink is a separate listener that works without a ring.
 */
#include "ravu/core/diagnostics/recorder.hpp"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"

// The recorder is process-wide and set once; each test runs in a process of its own.
namespace ravu::diagnostics {
namespace {

std::vector<RingEvent> events() { return flight_snapshot().value().events; }

struct Recorder : ::testing::Test {
  TempDir dir;
  // A process accepts one ring, so this assertion fails if an earlier test in the same process
  // already installed one.
  void SetUp() override { ASSERT_TRUE(set_ring(must(FlightRing::open(dir.path(), 1)))); }
};

TEST(RecorderOff, EveryCallIsANoOpBeforeARingIsInstalled) {
  EXPECT_FALSE(recording());
  record_command("fs:read_file", 1, "ok");
  // Without a ring the guard carries no id, so there is nothing to remove from the active list
  // when it is destroyed.
  const auto guard = enter(active_command, "x", 0, 0);
  EXPECT_FALSE(guard.id());
  EXPECT_FALSE(flight_snapshot());
}

TEST_F(Recorder, RecordsEachKindWithItsFields) {
  record_command("fs:read_file", 42, "ok");
  record_view("main", true);
  record_ui_action("main", 3, "changed", 11);
  // Of these two batches just the second is recorded: 15 is below the slow limit and 16 reaches
  // it.
  record_slow_batch(15);
  record_slow_batch(16);
  report_ui_hang();
  set_lifecycle_state(2);
  EXPECT_EQ(events(), (std::vector<RingEvent>{
                          {"command", {json::String("fs:read_file"), 42, json::String("ok")}},
                          {"view", {json::String("main"), true}},
                          {"action", {json::String("main"), 3, json::String("changed"), 11}},
                          {"batch", {16}},
                          {"ui-hang", {}},
                          {"lifecycle", {2}},
                      }));
  // The lifecycle call does two things: it appends an event and updates the header, where state 2
  // marks the run as clean.
  EXPECT_FALSE(flight_snapshot()->unclean);
}

TEST_F(Recorder, HttpRecordsKeepNoAddressPathOrUnusualMethod) {
  struct Case {
    std::string_view method, host, recorded_method, recorded_host;
  };
  // An unusual method becomes OTHER, and numeric hosts are redacted whole, bracketed IPv6
  // included. In a host name only the suspicious part goes: the 27-character first label is
  // replaced while .example stays.
  const Case cases[] = {
      {"GET", "api.example.org", "GET", "api.example.org"},
      {"QUERY", "api.example.org", "OTHER", "api.example.org"},
      {"POST", "192.168.1.20", "POST", "[redacted]"},
      {"PUT", "[::1]", "PUT", "[redacted]"},
      {"GET", "ab-cdefghijklmnopqrstuvwxyz.example", "GET", "[redacted].example"},
      {"GET", "", "GET", ""},
  };
  for (const auto& c : cases) record_http(c.method, c.host, 200, 5);
  // A request that ended without a status is recorded with null in the status field, so the field
  // positions stay the same.
  record_http("GET", "example.org", std::nullopt, 9);
  const auto recorded = events();
  ASSERT_EQ(recorded.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(recorded[i].fields, (json::Array{json::String(cases[i].recorded_method),
                                               json::String(cases[i].recorded_host), 200, 5}))
        << cases[i].host;
  }
  EXPECT_EQ(recorded.back().fields,
            (json::Array{json::String("GET"), json::String("example.org"), nullptr, 9}));
}

TEST_F(Recorder, TheHeaderNamesTheOlderCommandOnceTheNewerEnds) {
  // The older guard must outlive the inner block. When the newer one is destroyed there, the
  // header has to return to the older name, which is scrubbed before it is stored.
  auto older = enter(active_command, "older /x?q=1", 0, 0);
  {
    auto newer = enter(active_command, "newer", 0, 0);
    EXPECT_NE(older.id(), newer.id());
  }
  const auto header = flight_snapshot()->header;
  EXPECT_EQ(std::to_integer<int>(header[18]), active_command);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.data() + 88)), "older /x[redacted]");
}

TEST_F(Recorder, NoTokenAddressOrHomePathReachesTheRing) {
  const std::string_view leaky =
      "sync /home/ann/mail?token=abc for ann@example.org with Bearer eyJhbGciOiJIUzI1NiJ9.e30.x";
  record_command(leaky, 1, "ok");
  record_http("GET", "ann@example.org", 200, 1);
  // The guard stays alive while the snapshot is taken, because its name is in the header only
  // until it is destroyed.
  const auto guard = enter(active_command, leaky, 0, 0);
  const auto ring = flight_snapshot();
  // The explicit size keeps the zero bytes inside the header from ending the string early, so the
  // search below covers the header to its end.
  const std::string image(reinterpret_cast<const char*>(ring->header.data()), ring->header.size());
  std::string records;
  for (const auto& event : ring->events) records += json::write(event.fields);
  for (const auto& text : {image, records}) {
    for (auto secret : {"ann", "abc", "eyJ", "example.org"}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
    }
  }
  // The surrounding words must survive, which shows that the text was scrubbed piece by piece and
  // not simply dropped.
  EXPECT_NE(records.find("sync [redacted]/mail[redacted] for [redacted] with [redacted]"),
            std::string::npos)
      << records;
}

TEST_F(Recorder, ASecondRingIsRefusedAndReleased) {
  TempDir other;
  EXPECT_FALSE(set_ring(must(FlightRing::open(other.path(), 2))));
  // Its lock went with it.
  must(FlightRing::open(other.path(), 3));
}

struct CountingSink : DiagnosticsSink {
  int events = 0;
  bool throws = false;
  void on_event(const DiagnosticEvent&) override {
    // Counted before throwing, so a call that ends in an exception still shows in the total.
    ++events;
    if (throws) throw std::runtime_error("sink failure");
  }
};

TEST(Sink, TheFirstSinkStaysAndAThrowingSinkIsContained) {
  auto first = std::make_shared<CountingSink>();
  auto second = std::make_shared<CountingSink>();
  // set_sink returns null when it installs the sink and hands the new one back when another is
  // already in place.
  EXPECT_EQ(set_sink(first), nullptr);
  EXPECT_EQ(set_sink(second), second);

  report_ui_hang();
  first->throws = true;
  // The exception from the sink must not reach this caller. The total of 2 is made of the hang
  // report and this one.
  report({DiagnosticEvent::Kind::panic, "view open"});
  EXPECT_EQ(first->events, 2);
  EXPECT_EQ(second->events, 0);
}

}  // namespace
}  // namespace ravu::diagnostics
