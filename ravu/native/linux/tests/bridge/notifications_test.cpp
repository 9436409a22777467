/*
 * Sends, replaces and withdraws desktop notifications against a server run by the test, and checks
 * that the user's answers come back to the framework with the right payload. The host calls block
 * until the server replies, and that reply needs the main loop, so they run on a worker thread
 * while the test turns the loop. Signals from the server travel the other way and need a settle()
 * before their effect can be read. Badges and the system's monospace font, two further desktop
 * services, are checked at the end.
 */
#include <thread>

#include <gtest/gtest.h>

#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/bridge/state.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/framework.hpp"
#include "ravu/native/linux/tests/support/notification_server.hpp"

namespace ravu::native::testing {
namespace {

using namespace std::chrono_literals;

// Runs a blocking host call on a worker thread while the main loop turns, and gives its result.
int from_worker(const std::function<int()>& call) {
  // Stays -1 until the call has returned. It is stored before finished is set, so whoever sees
  // finished also sees the result.
  std::atomic<int> result = -1;
  std::atomic<bool> finished = false;
  std::thread worker([&] {
    result = call();
    finished = true;
  });
  // Must come before the join: joining first would stop the loop that the blocked call is waiting
  // for.
  EXPECT_TRUE(wait_until([&] { return finished.load(); }));
  worker.join();
  return result;
}

// Gives 0 when the server took the notification, 2 for a request refused as unusable, and 4 when
// it needs an inline reply that the server does not offer.
int send(const std::string& options) {
  return from_worker([&] { return ravu_linux_notification_send(options.c_str()); });
}

// An id that was never sent, or was withdrawn before, counts as success and sends nothing to the
// server; an empty id gives 2.
int withdraw(const char* id) {
  return from_worker([&] { return ravu_linux_notification_withdraw(id); });
}

// Lets the host's bus connection deliver what the server sent.
void settle() { pump(200ms); }

// The action with a "textInput" asks for an inline reply, and "interaction" is the payload for a
// click on the notification itself.
constexpr const char* with_actions = R"({"id":"n1","title":"Hi","body":"<b>x</b>","sound":false,
  "interaction":"opened","actions":[
    {"id":"ok","label":"OK","payload":"chose-ok"},
    {"id":"answer","label":"Reply","payload":"replied","textInput":{"placeholder":"Say","buttonLabel":"Send"}}]})";

TEST(Notifications, ASecondSendWithTheSameIdReplacesTheFirst) {
  run_application([] {
    NotificationServer server(false);
    EXPECT_EQ(send(R"({"id":"same","title":"One","body":"a < b"})"), 0);
    EXPECT_EQ(send(R"({"id":"same","title":"Two"})"), 0);
    ASSERT_EQ(server.notified.size(), 2u);
    // Zero asks the server for a new notification; the second send names server id 1 instead.
    EXPECT_EQ(server.notified[0].replaces, 0u);
    // The body is sent as markup, so a raw '<' has to be escaped.
    EXPECT_EQ(server.notified[0].body, "a &lt; b");
    // Actions go out as id and label in turn. "default" is there even without actions of its own,
    // so a click on the body can be answered.
    EXPECT_EQ(server.notified[0].actions, (std::vector<std::string>{"default", ""}));
    EXPECT_EQ(server.notified[1].replaces, 1u);
    // Only the newest server id still routes answers.
    server.emit("ActionInvoked", g_variant_new("(us)", 1u, "default"));
    // The server gave the replacement the new id 2, and the route of id 1 went with the first
    // send. Two signals therefore make one interaction.
    server.emit("ActionInvoked", g_variant_new("(us)", 2u, "default"));
    settle();
    EXPECT_EQ(framework().of("interaction").size(), 1u);
  });
}

TEST(Notifications, WithdrawingClosesOnlyWhatWasSent) {
  run_application([] {
    NotificationServer server(false);
    EXPECT_EQ(withdraw("never"), 0);
    EXPECT_EQ(withdraw(""), 2);
    EXPECT_TRUE(server.closed.empty());
    EXPECT_EQ(send(R"({"id":"w"})"), 0);
    EXPECT_EQ(withdraw("w"), 0);
    EXPECT_EQ(server.closed, std::vector<std::uint32_t>{server.last_id});
    // The first withdrawal also forgot the id, so the server is not asked to close it twice.
    EXPECT_EQ(withdraw("w"), 0);
    EXPECT_EQ(server.closed.size(), 1u);
  });
}

TEST(Notifications, AnInlineReplyNeedsAServerThatOffersIt) {
  run_application([] {
    NotificationServer server(false);
    EXPECT_EQ(send(with_actions), 4);
    // The refusal comes before anything is shown, so no notification appears with its reply field
    // missing.
    EXPECT_TRUE(server.notified.empty());
  });
}

TEST(Notifications, AnswersReachTheFrameworkWithTheirPayloads) {
  run_application([] {
    NotificationServer server(true);
    ASSERT_EQ(send(with_actions), 0);
    ASSERT_EQ(server.notified.size(), 1u);
    const auto& shown = server.notified[0];
    // The action "answer" goes out under the id "inline-reply", and its own payload comes back
    // with the reply below.
    EXPECT_EQ(shown.actions,
              (std::vector<std::string>{"default", "", "ok", "OK", "inline-reply", "Reply"}));
    EXPECT_EQ(shown.placeholder, "Say");
    EXPECT_EQ(shown.button, "Send");
    EXPECT_TRUE(shown.suppress_sound);
    auto id = server.last_id;
    server.emit("ActionInvoked", g_variant_new("(us)", id, "ok"));
    server.emit("NotificationReplied", g_variant_new("(us)", id, "on my way"));
    // A third answer to the same notification still arrives: answering does not end the route.
    server.emit("ActionInvoked", g_variant_new("(us)", id, "default"));
    settle();
    std::vector<Call> interactions{{"interaction", 0, "", "chose-ok"},
                                   {"interaction", 0, "", "opened"}};
    EXPECT_EQ(framework().of("interaction"), interactions);
    // The action's payload travels as the name and the typed text as the payload.
    EXPECT_EQ(framework().of("reply"), (std::vector<Call>{{"reply", 0, "replied", "on my way"}}));
  });
}

TEST(Notifications, AnActionsTokenRaisesTheNextFocusedWindow) {
  run_application([] {
    NotificationServer server(false);
    int window = GtkCreateNativeWindow(0, 0, 200, 100, "w", true, true, false, nullptr, "", 1);
    ASSERT_EQ(send(R"({"id":"t","actions":[{"id":"go","label":"Go","payload":"went"}]})"), 0);
    // The token has to arrive before the action it belongs to. The host keeps it until a window is
    // focused, which uses it up.
    server.emit("ActivationToken", g_variant_new("(us)", server.last_id, "token-1"));
    server.emit("ActionInvoked", g_variant_new("(us)", server.last_id, "go"));
    settle();
    ASSERT_TRUE(host().activation_token);
    EXPECT_EQ(host().activation_token->token, "token-1");
    GtkSetWindowFocus(window);
    EXPECT_FALSE(host().activation_token);
    EXPECT_EQ(framework().of("interaction"), (std::vector<Call>{{"interaction", 0, "", "went"}}));
  });
}

TEST(Notifications, ARestartedServerForgetsEveryRoute) {
  run_application([] {
    NotificationServer server(false);
    ASSERT_EQ(send(R"({"id":"r","interaction":"x"})"), 0);
    server.restart();
    // The host must have noticed the restart before the old id is used again, or the answer would
    // still find its route.
    settle();
    server.emit("ActionInvoked", g_variant_new("(us)", server.last_id, "default"));
    settle();
    EXPECT_TRUE(framework().of("interaction").empty());
  });
}

TEST(Notifications, TheMainThreadCannotWaitForItsOwnAnswer) {
  run_application([] {
    NotificationServer server(false);
    // On the main thread the call returns 2 at once, because waiting there would stop the loop
    // that brings the answer.
    EXPECT_EQ(ravu_linux_notification_send(R"({"id":"m"})"), 2);
    EXPECT_EQ(ravu_linux_notification_send("[1]"), 2);
    EXPECT_TRUE(server.notified.empty());
  });
}

TEST(Badge, IsSentOnlyByARegisteredApplication) {
  ensure_display();
  EXPECT_EQ(ravu_linux_set_badge(1, true), 1);
  ASSERT_TRUE(GtkApplicationLoad(application_id));
  // Loading is not enough: the result changes from 1 to 2, and becomes 0 only inside the running
  // application.
  EXPECT_EQ(ravu_linux_set_badge(1, true), 2);
  run_application([] {
    NotificationServer server(false);
    EXPECT_EQ(from_worker([] { return ravu_linux_set_badge(12, true); }), 0);
    // The result 0 does not mean that the server has seen the badge yet, so its arrival is awaited
    // separately.
    EXPECT_TRUE(wait_until([&] { return !server.badges.empty(); }));
    ASSERT_EQ(server.badges.size(), 1u);
    EXPECT_EQ(server.badges[0].uri, std::format("application://{}.desktop", application_id));
    EXPECT_EQ(server.badges[0].count, 12);
    EXPECT_TRUE(server.badges[0].visible);
  });
}

TEST(Fonts, TheMonospaceFontIsReadAsFamilyAndPoints) {
  ensure_display();
  auto settings = gtk::Ref<GSettings>::adopt(g_settings_new("org.gnome.desktop.interface"));
  struct Read {
    std::string family;
    double points = 0;
  } read;
  // Captures nothing, so that it converts to a plain function pointer; the result goes through
  // data.
  auto remember = [](void* data, const char* family, double points) {
    *static_cast<Read*>(data) = {family, points};
    return true;
  };
  g_settings_set_string(settings.get(), "monospace-font-name", "Monospace 11");
  // Lets the changed setting reach the host before it is read.
  pump(50ms);
  EXPECT_TRUE(RavuSystemMonospaceFont(remember, &read));
  EXPECT_EQ(read.family, "Monospace");
  EXPECT_EQ(read.points, 11);
  g_settings_set_string(settings.get(), "monospace-font-name", "Monospace");
  pump(50ms);
  // A font name without a size is refused instead of being given a default.
  EXPECT_FALSE(RavuSystemMonospaceFont(remember, &read));
}

}  // namespace
}  // namespace ravu::native::testing
