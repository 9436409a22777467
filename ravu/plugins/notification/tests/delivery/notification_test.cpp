/*
 * Runs the plug-in's commands against a fake host made of two recording functions, and compares
 * answers and error texts literally. The fixture installs that host and clears its record before
 * each test, then tears the plug-in down afterwards. The record is guarded by a mutex because
 * scheduled notifications reach the host from threads of their own. The last tests cover the
 * argument checks of scheduling and the time parser directly.
 */
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/tests/support/results.hpp"
#include "ravu/core/runtime/context.hpp"
#include "ravu/plugins/notification/src/host.hpp"
#include "ravu/plugins/notification/src/notification_plugin.hpp"
#include "ravu/plugins/notification/src/scheduler.hpp"
#include "ravu/plugins/testing/support/registration.hpp"

namespace ravu::plugins::notification {
namespace {

namespace async = platform::async;
using namespace std::chrono_literals;

// The host's side: what it was handed, and the code it answers.
std::mutex host_mutex;
std::vector<std::string> sent;
// What the fake host returns for each sending; with 0 the command answers "ok".
int answer_code = 0;

int record_send(const char* text) {
  std::lock_guard hold(host_mutex);
  sent.emplace_back(text);
  return answer_code;
}
// The id "broken" stands for a withdrawal that the host fails.
int record_withdraw(const char* id) { return std::string_view(id) == "broken" ? 2 : 0; }

// Returns a copy, so a test can look at it while a worker is still adding to the record.
std::vector<std::string> sent_so_far() {
  std::lock_guard hold(host_mutex);
  return sent;
}

struct Notifications : ::testing::Test {
  async::Runtime tasks{{.name = "test", .threads = 1}};
  NotificationPlugin plugin;

  void SetUp() override {
    set_host({record_send, record_withdraw, nullptr});
    std::lock_guard hold(host_mutex);
    sent.clear();
    answer_code = 0;
  }
  // Teardown stops and joins the scheduled workers, so none calls the fake host during a later
  // test.
  void TearDown() override { plugin.teardown(); }

  // The command's answer as compact JSON, or its error text.
  std::string command(std::string_view name, std::string_view arguments) {
    for (const auto& descriptor : plugin.async_commands()) {
      if (descriptor.name != name) continue;
      // The handler runs inside a default request context, and the test thread blocks until its
      // answer is there.
      auto result = tasks.block_on(runtime::request_context.with(
          runtime::RequestContext{}, (*descriptor.handler)(json::parse(arguments).value())));
      return result ? json::write(*result) : result.error();
    }
    return "no such command";
  }
};

TEST(NotificationRegistration, EveryCommandIsGuardedByAPermissionThatAllowsIt) {
  NotificationPlugin plugin;
  must(testing::register_alone(plugin));
}

TEST_F(Notifications, ATitleAloneIsDeliveredWithEveryDefaultAndItsInteraction) {
  // The inner quotes belong to the answer, which is a JSON string written out as JSON.
  EXPECT_EQ(command("notification:send", R"({"title":"Hi"})"), R"("ok")");
  // The whole text is compared, so the order of the keys counts as well as each default. The
  // interaction is itself JSON held in a string, hence the escaped quotes.
  EXPECT_EQ(sent_so_far(),
            std::vector<std::string>{
                R"({"title":"Hi","body":"","icon":"","subtitle":"","sound":true,"id":null,)"
                R"("data":null,"priority":"normal","category":null,"actions":[],)"
                R"("interaction":"{\"id\":null,\"actionId\":\"default\",\"userText\":null,)"
                R"(\"scheduled\":false,\"title\":\"Hi\",\"body\":\"\",\"data\":null}"})"});
}

TEST_F(Notifications, SendArgumentsAreCheckedBeforeTheHostIsCalled) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"title":"a","onAction":null})", "Use notification:interaction for notification actions"},
      {R"({"body":"no title"})", "Invalid arguments"},
      {R"({"title":"a","priority":"urgent"})", "Invalid arguments"},
      {R"({"title":"a","sound":null})", "Invalid arguments"},
      {R"({"title":"a","colour":"red"})", "Invalid arguments"},
      {R"({"title":"a\u0000b"})", "Invalid arguments"},
      {R"({"title":"a","id":""})", "Invalid notification ID"},
      {R"({"title":"a","actions":[{"id":"x","label":"X","textInput":{"buttonLabel":"S"}},)"
       R"({"id":"y","label":"Y","textInput":{"buttonLabel":"T"}}]})",
       invalid_actions},
      {R"({"title":"a","actions":[{"id":"x","label":"X","textInput":{"buttonLabel":""}}]})",
       invalid_actions},
      {R"({"title":"a","actions":[{"id":"default","label":"X"}]})", invalid_actions},
      {R"({"title":"a","actions":"x"})", invalid_actions},
      {R"({"title":"a","actions":[{"id":"x","label":"X"}]})",
       "Notification actions must be declared at launch"},
      {R"({"title":"a","category":"mail"})", "Unknown notification category: mail"},
      {R"({"title":"a","category":"mail","actions":[{"id":"x","label":"X"}]})",
       "category and actions are mutually exclusive"},
  };
  for (const auto& [arguments, error] : cases) {
    EXPECT_EQ(command("notification:send", arguments), error) << arguments;
  }
  // Looked at once after the loop: a single row that got through to the host would show up here.
  EXPECT_TRUE(sent_so_far().empty());
  // Null actions count as none given, unlike a null sound, which is refused above.
  EXPECT_EQ(command("notification:send", R"({"title":"a","actions":null})"), R"("ok")");
}

TEST_F(Notifications, HostCodesBecomeTheirMessages) {
  // Code 7 has no message of its own and shares the general one with code 2.
  for (auto [code, error] :
       {std::pair{2, "Failed to send notification"},
        std::pair{3, "Unsupported platform for notifications"},
        std::pair{4, "Inline notification reply is not supported by this desktop"},
        std::pair{7, "Failed to send notification"}}) {
    answer_code = code;
    EXPECT_EQ(command("notification:send-with-actions", R"({"title":"a"})"), error);
  }
}

TEST_F(Notifications, DeclaredActionsCarryTheirPayloads) {
  // One category, "mail", with one action, "archive", that takes no text input.
  NotificationPlugin declared({{"mail", {{"archive", "Archive", std::nullopt}}}});
  plugin::InitContext context("com.zarno", runtime::EventEmitter(nullptr, nullptr, std::nullopt));
  // The declared categories are put to use by initialize, so it comes before the sending.
  EXPECT_TRUE(declared.initialize(context));
  NotificationOptions options;
  options.title = "t";
  options.category = "mail";
  EXPECT_TRUE(declared.send(options));
  const auto host = json::parse(sent_so_far().at(0)).value();
  // Each declared action carries its own payload, a JSON text whose actionId names that action
  // instead of "default".
  EXPECT_EQ(host.at("actions").at(0).at("payload").as_string(),
            R"({"id":null,"actionId":"archive","userText":null,"scheduled":false,)"
            R"("title":"t","body":"","data":null})");
  // Building the plug-in with a repeated category works; it is initialize that reports it.
  NotificationPlugin twice({{"a", {}}, {"a", {}}});
  EXPECT_EQ(twice.initialize(context).error(), "Duplicate notification category");
}

TEST_F(Notifications, WithdrawalAndFixedAnswers) {
  EXPECT_EQ(command("notification:withdraw", R"({"id":"m"})"), "null");
  EXPECT_EQ(command("notification:withdraw", R"({"id":"broken"})"),
            "Failed to withdraw notification");
  // An empty id and a missing one are told apart by their errors.
  EXPECT_EQ(command("notification:withdraw", R"({"id":""})"), "Invalid notification ID");
  EXPECT_EQ(command("notification:withdraw", "{}"), "Invalid arguments");
  EXPECT_EQ(command("notification:get-settings", "null"),
            R"({"enabled":true,"sound":false,"badge":false})");
  EXPECT_EQ(command("notification:request-permission", "null"), "true");
  EXPECT_EQ(command("notification:supports-inline-reply", "null"), "false");
}

TEST_F(Notifications, ScheduledNotificationsAreNumberedListedCancelledAndDelivered) {
  // A minute's delay keeps both entries pending while the test lists and cancels them.
  EXPECT_EQ(command("notification:schedule", R"({"title":"one","delay_ms":60000,"data":{"k":1}})"),
            "1");
  // The unreadable "at" does no harm, because delay_ms takes precedence.
  EXPECT_EQ(command("notification:schedule", R"({"title":"two","delay_ms":60000,"at":"x"})"), "2");
  const auto pending = json::parse(command("notification:list-pending", "null")).value();
  ASSERT_EQ(pending.as_array().size(), 2u);
  EXPECT_EQ(json::write(pending.at(0).at("data")), R"({"k":1})");
  EXPECT_EQ(command("notification:cancel", R"({"id":1})"), "true");
  // The first cancel removed the entry, so the same id is no longer found.
  EXPECT_EQ(command("notification:cancel", R"({"id":1})"), "false");
  // One more than the largest 32-bit id: an integer, but out of range. The 3.0 below is not read
  // as an integer at all.
  EXPECT_EQ(command("notification:cancel", R"({"id":2147483648})"), "Invalid notification ID");
  EXPECT_EQ(command("notification:cancel", R"({"id":3.0})"), "Invalid arguments");
  EXPECT_EQ(command("notification:cancel-all", "null"), "true");
  // Gets id 1 again because cancel-all restarted the numbering.
  EXPECT_EQ(command("notification:schedule", R"({"title":"soon","body":"b","delay_ms":50})"), "1");
  // Polls for at most 200 * 10 ms = 2 s and goes on as soon as the notification has arrived.
  for (int i = 0; i < 200 && sent_so_far().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(sent_so_far().size(), 1u);
  EXPECT_TRUE(sent_so_far()[0].starts_with(R"({"title":"soon","body":"b",)"));
  EXPECT_EQ(command("notification:list-pending", "null"), "[]");
}

TEST_F(Notifications, ScheduleArgumentsAreChecked) {
  // 0 and -5 are integers and fail as not positive, while 1.5 and "100" fail earlier as not
  // integers. The "at" row is well formed but lies in the past. The last row has a usable delay
  // but no title.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"title":"a","delay_ms":0})", "delay_ms must be positive"},
      {R"({"title":"a","delay_ms":-5})", "delay_ms must be positive"},
      {R"({"title":"a","delay_ms":1.5})", "Invalid arguments"},
      {R"({"title":"a","delay_ms":"100"})", "Invalid arguments"},
      {R"({"title":"a"})", "Either delay_ms or at must be provided"},
      {R"({"title":"a","at":"2025-01-02T03:04:05Z"})",
       "Invalid ISO timestamp for 'at'; use RFC3339 like 2025-01-02T03:04:05Z"},
      {R"({"delay_ms":5})", "Invalid arguments"},
  };
  for (const auto& [arguments, error] : cases) {
    EXPECT_EQ(command("notification:schedule", arguments), error) << arguments;
  }
}

TEST(Rfc3339, ReadsTimesZonesAndFractions) {
  EXPECT_EQ(parse_rfc3339("1970-01-01T00:00:00Z"), 0);
  // 20090 days * 86400 s + 11045 s for 03:04:05 = 1735787045 s.
  EXPECT_EQ(parse_rfc3339("2025-01-02T03:04:05Z"), 1735787045000);
  EXPECT_EQ(parse_rfc3339("2025-01-02t03:04:05.5z"), 1735787045500);
  // The same instant written with a zone ahead of UTC, then with one behind it.
  EXPECT_EQ(parse_rfc3339("2025-01-02T05:04:05+02:00"), parse_rfc3339("2025-01-02T03:04:05Z"));
  EXPECT_EQ(parse_rfc3339("2025-01-02T01:04:05-02:00"), parse_rfc3339("2025-01-02T03:04:05Z"));
  EXPECT_TRUE(parse_rfc3339("2028-02-29T00:00:00Z"));
  // Each text breaks one rule, among them 29 February in a common year, a space for the "T", a
  // year before 1970, four fraction digits or none after the point, no zone, and a one-digit zone
  // hour.
  for (std::string_view bad :
       {"2027-02-29T00:00:00Z", "2025-01-02 03:04:05Z", "1969-12-31T23:59:59Z",
        "2025-01-02T03:04:05.1234Z", "2025-01-02T03:04:05.Z", "2025-01-02T03:04:05",
        "2025-13-01T00:00:00Z", "2025-01-02T03:04:05+2:00"}) {
    EXPECT_FALSE(parse_rfc3339(bad)) << bad;
  }
}

}  // namespace
}  // namespace ravu::plugins::notification
