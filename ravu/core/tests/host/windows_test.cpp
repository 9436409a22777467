/*
 * Follows windows from their configuration to a native window and back out again. The URL and
 * argument tests are tables of inputs for plain functions. The others work on the host fixture:
 * record() enters a window, create_windows() makes the recorded ones on the platform, and next_ids
 * decides which id the platform answers with. Results are read from the platform's call list, from
 * the calls on each window's FakeWindowHost, and from the captured log.
 */
#include "ravu/core/host/windows.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/tests/support/log_capture.hpp"
#include "platform/tests/support/results.hpp"
#include "ravu/core/host/callbacks.hpp"
#include "ravu/core/host/host_error.hpp"
#include "ravu/core/host/run.hpp"
#include "ravu/core/tests/host/fixture.hpp"

namespace ravu::host::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(InitialUrl, JoinsEntryPagesToTheDevelopmentUrl) {
  // The trailing slash matters to the joins below: "x" lands under /app/, while "/x" replaces the
  // whole path. The entry page, in either spelling, becomes the development URL itself. A query or
  // fragment is added to that URL. Other schemes, and ravu URLs with a host other than "app", stay
  // as they are.
  constexpr std::string_view dev = "http://127.0.0.1:5173/app/";
  struct Case {
    std::string_view url, expected;
  } cases[] = {
      {"index.html", "http://127.0.0.1:5173/app/"},
      {"ravu://app/", "http://127.0.0.1:5173/app/"},
      {"/x", "http://127.0.0.1:5173/x"},
      {"x", "http://127.0.0.1:5173/app/x"},
      {"?q", "http://127.0.0.1:5173/app/?q"},
      {"#h", "http://127.0.0.1:5173/app/#h"},
      {"ravu://app/settings.html", "http://127.0.0.1:5173/app/settings.html"},
      {"https://example.org/page", "https://example.org/page"},
      {"ravu://mount-1/x", "ravu://mount-1/x"},
  };
  for (const auto& [url, expected] : cases) {
    EXPECT_EQ(initial_url(url, dev), expected) << url;
  }
  // Without a development URL, a relative page belongs to the application's own scheme.
  EXPECT_EQ(initial_url("index.html", std::nullopt), "ravu://app/index.html");
}

TEST(AllowedUrl, AdmitsApplicationPagesAndPagesBelowTheDevelopmentUrl) {
  // There is no trailing slash here, so the match has to end at a segment: /app and /app/x are
  // below it, /apple is not. Scheme, host and port must agree too, with the scheme compared
  // without regard to case.
  constexpr std::string_view dev = "http://127.0.0.1:5173/app";
  struct Case {
    std::string_view url;
    bool allowed;
  } cases[] = {
      {"http://127.0.0.1:5173/app/x", true},
      {"http://127.0.0.1:5173/app", true},
      {"HTTP://127.0.0.1:5173/app/x?y#z", true},
      {"http://127.0.0.1:5173/apple", false},
      {"http://127.0.0.1:5174/app/x", false},
      {"https://127.0.0.1:5173/app/x", false},
      {"ravu://app/", true},
      {"ravu://app/index.html", true},
      {"ravu://mount-1/", false},
  };
  for (const auto& [url, allowed] : cases) {
    EXPECT_EQ(allowed_app_or_dev_url(url, dev), allowed) << url;
  }
  // The host's case does not matter either.
  EXPECT_TRUE(allowed_app_or_dev_url("http://LOCALHOST:80/a", "http://localhost:80/"));
  EXPECT_FALSE(allowed_app_or_dev_url("http://localhost/a", std::nullopt));
  // An empty development URL admits nothing, just like a missing one.
  EXPECT_FALSE(allowed_app_or_dev_url("http://localhost/a", ""));
}

TEST(LaunchArguments, PassOnlyTheProgramAndUrls) {
  std::vector<std::string> given{
      "prog", "/home/u/file.txt", "com.zarno:/oauth/callback", "c:x", "c://x", "9x:y", ":x"};
  EXPECT_THAT(launch_arguments(given), ElementsAre("prog", "com.zarno:/oauth/callback", "c://x"));
}

class Windows : public HostTest {};

TEST_F(Windows, RecordingRefusesEntriesThatCannotBeWindows) {
  // Expects the entry to be refused and hands back the error for a closer look.
  auto refused = [&](config::WindowConfig entry) {
    return must_fail(window_record(*host().runtime, platform(), entry, std::nullopt, false));
  };
  auto both = refused({.label = "both", .url = "other.html", .view = "main"});
  EXPECT_TRUE(both.is(HostError::config));
  EXPECT_EQ(both.text(), "window `both` cannot set both `view` and a non-default `url`");
  auto tray = refused({.label = "tray", .tray_window = true});
  EXPECT_THAT(tray.text(), HasSubstr("tray window `tray` requires a native view"));
  // 2147483648 is one more than a signed 32-bit integer can hold.
  EXPECT_TRUE(refused({.label = "wide", .width = 2147483648u}).is(HostError::window_dimension));
  // The length of 3 keeps the NUL inside the title; without it the string would be just "a".
  EXPECT_TRUE(refused({.label = "nul", .title = std::string("a\0b", 3)}).is(HostError::nul));
  // A refused entry leaves no window behind under its label.
  EXPECT_FALSE(host().runtime->window_host_for_label("nul"));
}

TEST_F(Windows, ASplashHidesTheVisibleStartupWindowsAndComesFirst) {
  // One entry for each case: "main" would be visible and is held back for the splash, "later" is
  // not created at startup and gets no record, and "hidden" was invisible anyway, so it must not
  // be listed for showing afterwards.
  std::vector<config::WindowConfig> entries{{.label = "main"},
                                            {.label = "later", .create = false},
                                            {.label = "hidden", .visible = false}};
  auto startup = must(startup_windows(*host().runtime, platform(),
                                      SplashOptions{.html = "<p>", .width = 300, .height = 200},
                                      entries, std::nullopt));
  std::vector<std::string> labels;
  labels.reserve(startup.records.size());
  for (const auto& window : startup.records) labels.push_back(window->owner.label);
  EXPECT_THAT(labels, ElementsAre("__splash__", "main", "hidden"));
  EXPECT_THAT(startup.splash_hidden_labels, ElementsAre("main"));
  // The caller's own entry is changed, not a copy of it.
  EXPECT_FALSE(entries[0].visible);
  EXPECT_EQ(startup.records[0]->url, "ravu://app/__ravu/splash.html");
  // These records never go through create_windows, so the test closes them with the runtime
  // itself.
  for (const auto& window : startup.records) host().runtime->close_window(window->owner.label);
}

TEST_F(Windows, ADeferredFirstWindowHoldsBackTheRestUntilItIsReported) {
  record({.label = "first", .title = "First"});
  record({.label = "second", .title = "Second", .url = "second.html"});
  // An id of -1 means that the window will be reported later; 42 is ready for the second one.
  platform().next_ids = {-1, 42};
  must(create_windows(host()));
  // The call succeeds with the first window still pending: its page is not loaded and the second
  // window is not begun.
  EXPECT_THAT(platform().calls, ElementsAre("web First shown=true"));

  // The report gives the waiting window its id 7, loads its page and then carries on with the
  // windows that were held back.
  callbacks::on_deferred_window_created(7);
  EXPECT_EQ(host().window_for_label("first")->id(), 7);
  EXPECT_EQ(host().window_for_label("second")->id(), 42);
  EXPECT_THAT(platform().calls,
              ElementsAre("web First shown=true", "load 7 ravu://app/index.html",
                          "web Second shown=true", "load 42 ravu://app/second.html"));
}

TEST_F(Windows, AFailedDeferredCreationStopsTheApplication) {
  record({.label = "first"});
  platform::LogCapture log;
  // A reported id of 0 means that the window could not be made.
  callbacks::on_deferred_window_created(0);
  EXPECT_EQ(log.take(), "ravu: deferred GTK window creation failed\n");
  EXPECT_THAT(platform().calls, ElementsAre("stop"));
}

TEST_F(Windows, WindowsThatCannotBeMadeFailTheirCreationButASplashIsOnlySkipped) {
  record({.label = std::string(splash_label)});
  record({.label = "main"});
  // An id of 0 is a failed creation. The splash uses up the first one and is only logged and
  // dropped; the second one fails "main" and with it the whole call.
  platform().next_ids = {0, 0};
  platform::LogCapture log;
  EXPECT_TRUE(must_fail(create_windows(host())).is(HostError::window_creation));
  EXPECT_THAT(log.take(), HasSubstr("ravu: splash window creation failed\n"));
  EXPECT_FALSE(host().window_for_label(splash_label));
  EXPECT_TRUE(host().window_for_label("main"));
  // The failed "main" is still recorded, so it is taken out before the next case calls
  // create_windows again.
  EXPECT_TRUE(remove_window(host(), "main", false));

  // The returned reference keeps the window's host alive, so its calls can be read after the
  // record is gone. An unknown view closes that host and drops the record, unlike the failed web
  // window above.
  auto view = record({.label = "view", .view = "nowhere"});
  EXPECT_TRUE(must_fail(create_windows(host())).is(HostError::view));
  EXPECT_FALSE(host().window_for_label("view"));
  EXPECT_THAT(static_cast<FakeWindowHost&>(*view->host).calls, ::testing::Contains("close"));
}

TEST_F(Windows, AWindowThatShowsOnReadyIsCreatedHiddenAndShownOnceReady) {
  auto window = record(
      {.label = "ready", .title = "Ready", .show_on_ready = true, .show_on_ready_timeout_ms = 500});
  must(create_windows(host()));
  // The window is made hidden although its entry does not ask for that; showing it is left to
  // show_when_ready, which gets the 500 ms limit.
  EXPECT_EQ(platform().calls.front(), "web Ready shown=false");
  auto& fake = static_cast<FakeWindowHost&>(*window->host);
  EXPECT_THAT(fake.calls, ::testing::Contains("show_when_ready 500"));
}

TEST_F(Windows, AWebWindowStartsTheStreamTransportBeforeItsPageLoads) {
  auto& channels = host().runtime->state()->channels();
  // Starting the channels only permits the transport. The port appears once a web window is
  // created and goes away again with reset().
  must(channels.start({}, false));
  EXPECT_FALSE(channels.transport_port());
  record({.label = "page"});
  must(create_windows(host()));
  EXPECT_TRUE(channels.transport_port());
  channels.reset();
  EXPECT_FALSE(channels.transport_port());
}

TEST_F(Windows, RemovingAWindowTellsItsListenersAndClosesItOnlyWhenAsked) {
  // Both references outlive the removal, so the calls on each window's host can still be read at
  // the end.
  auto kept = record({.label = "kept"});
  auto closed = record({.label = "closed"});
  must(create_windows(host()));
  std::vector<std::string> destroyed;
  auto id = host().runtime->events()->listen("window:destroyed", std::nullopt,
                                             [&](std::string_view, const json::Value& payload) {
                                               destroyed.push_back(json::write(payload));
                                             });
  EXPECT_TRUE(remove_window(host(), "kept", false));
  EXPECT_TRUE(remove_window(host(), "closed", true));
  // The second removal finds nothing: it answers false and sends no further event, which is why
  // two payloads are expected for three calls.
  EXPECT_FALSE(remove_window(host(), "closed", true));
  host().runtime->events()->unlisten(id);
  EXPECT_THAT(destroyed, ElementsAre(R"({"label":"kept"})", R"({"label":"closed"})"));
  auto calls = [](const WindowRef& w) { return static_cast<FakeWindowHost&>(*w->host).calls; };
  EXPECT_THAT(calls(kept), ::testing::Not(::testing::Contains("close")));
  EXPECT_THAT(calls(closed), ::testing::Contains("close"));
  EXPECT_FALSE(host().runtime->window_host_for_label("closed"));
}

TEST_F(Windows, RunTimeOpeningRefusesAnOpenLabelAndMissesAGoneParent) {
  record({.label = "main"});
  must(create_windows(host()));
  auto again = must_fail(create_window({.label = "main"}));
  EXPECT_TRUE(again.is(HostError::window_label_already_exists));

  platform::LogCapture log;
  // A missing parent is only logged; the child is created all the same.
  must(create_window({.label = "child", .parent = "gone"}));
  EXPECT_THAT(log.take(), HasSubstr("ravu: parent window 'gone' not found for child 'child'\n"));
  // A parent that exists is handed to the child's host by its window id.
  must(create_window({.label = "second-child", .parent = "main"}));
  auto& child = static_cast<FakeWindowHost&>(*host().window_for_label("second-child")->host);
  EXPECT_THAT(child.calls, ::testing::Contains(std::format("set_parent {}",
                                                           host().window_for_label("main")->id())));
}

TEST_F(Windows, UnknownLabelsFailOnlyForShowing) {
  platform::LogCapture log;
  // Closing or focusing a window that is not there counts as success, so a caller need not check
  // first. Showing one is an error, since the caller would otherwise wait for a window that never
  // appears.
  must(close_window("nobody"));
  EXPECT_EQ(log.take(), "ravu: close_window: window 'nobody' not found\n");
  must(focus_window("nobody"));
  EXPECT_TRUE(must_fail(show_window("nobody")).is(HostError::window_not_found));
}

}  // namespace
}  // namespace ravu::host::testing
