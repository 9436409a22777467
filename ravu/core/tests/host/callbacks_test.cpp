/*
 * Drives the callbacks that the platform layer makes into the host, passing window ids and C
 * strings that may be null, badly encoded or not JSON. Valid input ends up at in-process listeners
 * or as scripts sent to a window's page, and bad input is dropped, usually with a log line. The
 * two helpers capture these effects: heard() collects event payloads and logged_by() collects log
 * output. Tests that need live windows record them first and then call create_windows.
 */
#include "ravu/core/host/callbacks.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/tests/support/log_capture.hpp"
#include "platform/tests/support/results.hpp"
#include "ravu/core/host/windows.hpp"
#include "ravu/core/tests/host/fixture.hpp"
#include "ravu/core/tests/support/scoped_env.hpp"

namespace ravu::host::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class Callbacks : public HostTest {
 protected:
  // The payloads of the event that reach an in-process listener while `raise` runs.
  std::vector<std::string> heard(std::string event, const std::function<void()>& raise) {
    std::vector<std::string> payloads;
    auto id = host().runtime->events()->listen(std::move(event), std::nullopt,
                                               [&](std::string_view, const json::Value& payload) {
                                                 // Payloads are written back to JSON text, so the
                                                 // tests compare exact strings, key order included.
                                                 payloads.push_back(json::write(payload));
                                               });
    raise();
    // The listener holds a reference to the local vector, so it has to be removed before this
    // function returns.
    host().runtime->events()->unlisten(id);
    return payloads;
  }
  // What `body` logs, one "target: message" line per event.
  std::string logged_by(const std::function<void()>& body) {
    platform::LogCapture log;
    body();
    return log.take();
  }
};

TEST_F(Callbacks, ALaunchUrlRaisedBeforeAnyListenerArrivesOnce) {
  callbacks::emit_lifecycle_event("open-url", R"({"url":"zarno:/a"})");
  std::vector<std::string> urls;
  // The launch URL was raised before this listener existed, so it has to be kept until someone
  // listens. The null payload sent afterwards arrives as {}, and a repeated delivery of the URL
  // would show up as a third element.
  auto emitter = host().runtime->event_emitter();
  auto id = emitter.listen(
      "lifecycle:open-url", std::nullopt,
      [&](std::string_view, const json::Value& payload) { urls.push_back(json::write(payload)); });
  callbacks::emit_lifecycle_event("open-url", nullptr);
  host().runtime->events()->unlisten(id);
  EXPECT_THAT(urls, ElementsAre(R"({"url":"zarno:/a"})", "{}"));
}

TEST_F(Callbacks, LifecycleEventsReadTheirPayloadOrAreDropped) {
  EXPECT_THAT(
      heard("lifecycle:activate", [] { callbacks::emit_lifecycle_event("activate", nullptr); }),
      ElementsAre("{}"));
  // A payload that is not UTF-8 is no payload.
  EXPECT_THAT(
      heard("lifecycle:activate", [] { callbacks::emit_lifecycle_event("activate", "\xff"); }),
      ElementsAre("{}"));
  std::string printed;
  auto payloads = heard("lifecycle:activate", [&] {
    // Text that is valid UTF-8 but not JSON drops the whole event and logs it, while a null or
    // badly encoded payload above still raises the event with {}.
    printed = logged_by([] { callbacks::emit_lifecycle_event("activate", "{nope"); });
  });
  EXPECT_THAT(payloads, IsEmpty());
  EXPECT_EQ(printed, "ravu: dropped invalid lifecycle payload\n");
}

TEST_F(Callbacks, WindowEventsReachTheirPageOnlyWithAPayloadThatParses) {
  auto window = record({.label = "main"});
  must(create_windows(host()));
  // The bad payload is caught before anything is sent, so the page receives no script.
  auto printed = logged_by([&] { callbacks::on_window_event(window->id(), "focused", "{oops"); });
  EXPECT_EQ(printed, "ravu: dropped invalid window event payload\n");
  EXPECT_THAT(platform().scripts, IsEmpty());

  // A null payload is accepted here, and the event goes to the window's page as a script.
  printed = logged_by([&] { callbacks::on_window_event(window->id(), "focused", nullptr); });
  EXPECT_EQ(printed, "ravu: event delivered event=window:focused\n");
  ASSERT_EQ(platform().scripts.size(), 1u);
  EXPECT_THAT(platform().scripts[0].second, HasSubstr("window:focused"));

  // Neither call adds a script: the page is not told of "moved", and 999 belongs to no window. The
  // destroyed event for 999 must also leave main registered.
  callbacks::on_window_event(window->id(), "moved", "{}");
  callbacks::on_window_event(999, "destroyed", nullptr);
  EXPECT_EQ(platform().scripts.size(), 1u);
  EXPECT_TRUE(host().window_for_label("main"));
  // With the right id the same event takes the window out of the host, so its label no longer
  // resolves.
  callbacks::on_window_event(window->id(), "destroyed", nullptr);
  EXPECT_FALSE(host().window_for_label("main"));
}

TEST_F(Callbacks, WindowEmissionsNeedAPayloadButTakeAnEmptyOne) {
  auto window = record({.label = "main"});
  must(create_windows(host()));
  // Null and empty differ here: null raises nothing, while the empty string raises the event with
  // {}. That is why two calls give one payload.
  auto payloads = heard("file-drag-leave", [&] {
    callbacks::emit_window_event(window->id(), "file-drag-leave", nullptr);
    callbacks::emit_window_event(window->id(), "file-drag-leave", "");
  });
  EXPECT_THAT(payloads, ElementsAre("{}"));
}

TEST_F(Callbacks, PageMessagesOfUnknownWindowsOrTypesAreReported) {
  auto window = record({.label = "main"});
  must(create_windows(host()));
  // The message itself is well formed, so the failure comes from the window id alone and is
  // reported against the window_id field.
  EXPECT_EQ(logged_by([] { callbacks::on_js_message(999, R"({"type":"ravu_drag"})"); }),
            "ravu: IPC dispatch failed: IPC message field `window_id` has an invalid type or "
            "value\n");
  EXPECT_EQ(logged_by([&] { callbacks::on_js_message(window->id(), R"({"type":"what"})"); }),
            "ravu: ignored unknown IPC message type\n");
  // A null message is reported like one that is not UTF-8, and no parsing error is logged for it.
  EXPECT_EQ(logged_by([&] { callbacks::on_js_message(window->id(), nullptr); }),
            "ravu: bridge delivered null or non-UTF-8 IPC\n");
}

TEST_F(Callbacks, CloseIsStoppedByAHoldOrByHidingTheWindow) {
  auto held = record({.label = "held"});
  auto hiding = record({.label = "hiding", .hide_on_close = true});
  auto plain = record({.label = "plain"});
  must(create_windows(host()));
  // The hold is keyed by the window's owner, not by its platform id.
  host().runtime->hold_close(held->owner, true);
  EXPECT_TRUE(callbacks::should_prevent_close(held->id()));
  EXPECT_TRUE(callbacks::should_prevent_close(hiding->id()));
  EXPECT_FALSE(callbacks::should_prevent_close(plain->id()));
  // An unknown window never blocks its own closing.
  EXPECT_FALSE(callbacks::should_prevent_close(999));
  auto calls = [](const WindowRef& w) { return static_cast<FakeWindowHost&>(*w->host).calls; };
  // Asking whether to prevent a close also hides a hide_on_close window. A held window is stopped
  // as well but must stay visible, so no hide call may appear for it.
  EXPECT_THAT(calls(held), ::testing::Not(::testing::Contains("hide")));
  EXPECT_THAT(calls(hiding), ::testing::Contains("hide"));
  EXPECT_TRUE(callbacks::window_hides_on_close(hiding->id()));
  EXPECT_FALSE(callbacks::window_hides_on_close(plain->id()));
}

TEST_F(Callbacks, NavigationAdmitsMountsBlankPagesAndApplicationUrls) {
  // Gives the application a development address, for the localhost page in the table.
  ScopedEnv dev("RAVU_DEV_URL", "http://localhost:5173/");
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"ravu://mount-0123456789abcdef0123456789abcdef/x", true},
      {"ravu://mount-xyz/x", false},
      {"about:srcdoc", true},
      {"about:blank", true},
      {"about:blank#top", false},
      {"ravu://app/index.html", true},
      {"http://localhost:5173/page", true},
      {"https://example.org/", false},
      {nullptr, false},
  };
  // A mount needs its full 32-digit hexadecimal name, so mount-xyz is refused. The blank page is
  // matched exactly, so about:blank#top is refused too, and a null URL is refused without being
  // read.
  for (const auto& [url, allowed] : cases) {
    EXPECT_EQ(callbacks::is_navigation_allowed(url), allowed) << (url ? url : "null");
  }
  // Being allowed to navigate to a page does not allow that page to send IPC messages, as the two
  // checks are separate.
  EXPECT_FALSE(callbacks::is_ipc_origin_allowed("about:srcdoc"));
}

TEST_F(Callbacks, MenuEventsWithoutAWindowGoToEveryPage) {
  auto one = record({.label = "one"});
  auto two = record({.label = "two"});
  must(create_windows(host()));
  // Window id 0 means that the menu event belongs to no window, so both pages get it, in the order
  // the windows were recorded.
  callbacks::on_menu_event(0, "quit");
  ASSERT_EQ(platform().scripts.size(), 2u);
  EXPECT_EQ(platform().scripts[0].first, one->id());
  EXPECT_EQ(platform().scripts[1].first, two->id());
  EXPECT_THAT(platform().scripts[0].second, HasSubstr("menu_event"));
}

TEST_F(Callbacks, NotificationRepliesMustBeObjects) {
  EXPECT_EQ(logged_by([] { callbacks::on_notification_reply("[]", "hi"); }),
            "ravu: dropped invalid notification reply: Expected notification interaction object\n");
  auto payloads = heard("notification:interaction", [] {
    // The reply text passed as the second argument replaces the userText already in the object.
    // The other fields and the key order are kept.
    callbacks::on_notification_reply(R"({"userText":"old","id":"n1"})", "hi");
  });
  EXPECT_THAT(payloads, ElementsAre(R"({"userText":"hi","id":"n1"})"));
}

TEST_F(Callbacks, MonospaceFontNotificationsAreCheckedBeforeTheyAreSent) {
  auto payloads = heard("system:monospace-font-changed", [] {
    // These four sizes and the empty family below are dropped, because a size must be finite and
    // above zero and a family must not be empty.
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
      callbacks::on_system_monospace_font_changed("Mono", bad);
    }
    callbacks::on_system_monospace_font_changed("", 11);
    callbacks::on_system_monospace_font_changed(nullptr, 10.5);
    callbacks::on_system_monospace_font_changed("Fira Mono", 11);
  });
  // Two of the seven calls get through. A null family is valid and is sent as JSON null, unlike
  // the empty string.
  ASSERT_EQ(payloads.size(), 2u);
  auto first = must(json::parse(payloads[0]));
  auto second = must(json::parse(payloads[1]));
  EXPECT_TRUE(first.at("family").is_null());
  EXPECT_EQ(first.at("sizePoints").as_double(), 10.5);
  EXPECT_EQ(second.at("family"), "Fira Mono");
  EXPECT_EQ(second.at("sizePoints").as_double(), 11.0);
}

}  // namespace
}  // namespace ravu::host::testing
