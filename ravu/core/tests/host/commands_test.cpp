/*
 * Tests the window, badge and locale commands by their answers and refusals, and by the calls they
 * make on fake windows and a fake platform. Window commands go through the fixture's dispatcher
 * with an owner that identifies the calling window, and the arguments may name another one by
 * label. Bad arguments must be refused before a fake records a call, so several tests check the
 * call lists as well as the texts.
 */
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "ravu/core/host/badge.hpp"
#include "ravu/core/host/locale.hpp"
#include "ravu/core/tests/host/fixture.hpp"
#include "ravu/core/tests/support/command_fixture.hpp"
#include "ravu/core/tests/support/scoped_env.hpp"

namespace ravu::host::testing {
namespace {

using ravu::testing::answer;
using ravu::testing::refusal;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

class WindowCommands : public HostTest {
 protected:
  // Overriding SetUp hides the base version, so it is called here explicitly, before the two
  // windows are recorded.
  void SetUp() override {
    HostTest::SetUp();
    main = record({.label = "main"});
    other = record({.label = "other"});
  }
  // Passing main's owner makes main the caller, and so the target whenever the arguments carry no
  // label.
  runtime::CommandResult from_main(std::string command, std::string_view arguments = "{}") {
    return call(main->owner, std::move(command), must(json::parse(arguments)));
  }
  // The cast holds only because the fixture gives its windows a FakeWindowHost.
  FakeWindowHost& fake(const WindowRef& window) {
    return static_cast<FakeWindowHost&>(*window->host);
  }

  WindowRef main, other;
};

TEST_F(WindowCommands, ActOnTheCallerOrOnTheNamedWindow) {
  EXPECT_EQ(answer(from_main("__window:current")), "main");
  auto labels = answer(from_main("__window:list"));
  EXPECT_THAT(labels.as_array(), Contains("main"));
  EXPECT_THAT(labels.as_array(), Contains("other"));
  EXPECT_TRUE(answer(from_main("__window:show", R"({"label":"other"})")).is_null());
  // Showing a window also focuses it, in that order. The check on main further down finds just its
  // own hide, so this call did not touch the caller.
  EXPECT_THAT(fake(other).calls, ElementsAre("show", "set_focus"));
  answer(from_main("__window:hide"));
  EXPECT_THAT(fake(main).calls, ElementsAre("hide"));
  // A caller without a window gets an empty label and not a refusal.
  EXPECT_EQ(answer(call(std::nullopt, "__window:current", {})), "");
}

TEST_F(WindowCommands, AMissingWindowFailsOnlyTheCommandsThatNeedIt) {
  EXPECT_EQ(refusal(from_main("__window:show", R"({"label":"ghost"})")),
            "showWindow: window not found");
  EXPECT_EQ(refusal(from_main("__window:hide", R"({"label":"ghost"})")),
            "hideWindow: window not found");
  // Commands that can do without the window still succeed. The getters answer defaults, system and
  // false, and the setters below answer the value they were asked to set.
  EXPECT_TRUE(answer(from_main("__window:open_devtools", R"({"label":"ghost"})")).is_null());
  EXPECT_EQ(answer(from_main("__window:get_theme", R"({"label":"ghost"})")), "system");
  EXPECT_EQ(answer(from_main("__window:is_menu_visible", R"({"label":"ghost"})")), false);
  EXPECT_EQ(answer(from_main("__window:set_theme", R"({"theme":"dark","label":"ghost"})")), "dark");
  EXPECT_EQ(answer(from_main("__window:set_menu_visible", R"({"visible":false,"label":"ghost"})")),
            false);
}

TEST_F(WindowCommands, SetThemeAndSetMenuVisibleCheckTheirArguments) {
  // Each row breaks one check: the arguments are no object, the field is missing, or it has the
  // wrong type. Theme names are case-sensitive, so Dark is refused, and the number 1 does not pass
  // for true.
  struct Case {
    std::string_view command, arguments, error;
  } cases[] = {
      {"__window:set_theme", "[]", "setTheme: args must be object"},
      {"__window:set_theme", "{}", "setTheme: missing 'theme'"},
      {"__window:set_theme", R"({"theme":1})", "setTheme: 'theme' must be string"},
      {"__window:set_theme", R"({"theme":"Dark"})",
       "setTheme: unknown theme (expected system|light|dark)"},
      {"__window:set_menu_visible", "3", "setMenuVisible: args must be object"},
      {"__window:set_menu_visible", "{}", "setMenuVisible: missing 'visible'"},
      {"__window:set_menu_visible", R"({"visible":1})", "setMenuVisible: 'visible' must be bool"},
  };
  for (const auto& [command, arguments, error] : cases) {
    EXPECT_EQ(refusal(from_main(std::string(command), arguments)), error) << arguments;
  }
  // None of the refused commands reached the window, so the arguments are checked before anything
  // is changed.
  EXPECT_THAT(fake(main).calls, Not(Contains(::testing::StartsWith("set_"))));
}

TEST_F(WindowCommands, SetThemeChangesTheWindowAndGetThemeReadsIt) {
  // An empty theme name counts as system, which reaches the window as 0, while dark reaches it as
  // 2.
  EXPECT_EQ(answer(from_main("__window:set_theme", R"({"theme":""})")), "system");
  EXPECT_EQ(answer(from_main("__window:set_theme", R"({"theme":"dark"})")), "dark");
  EXPECT_EQ(answer(from_main("__window:get_theme")), "dark");
  EXPECT_THAT(fake(main).calls, ElementsAre("set_theme 0", "set_theme 2"));
  EXPECT_EQ(answer(from_main("__window:set_menu_visible", R"({"visible":false})")), false);
  EXPECT_THAT(fake(main).calls, Contains("set_menu_visible false"));
}

TEST(Badge, ReadsItsValueAndAnswersThePlatformsStatus) {
  FakePlatform platform;
  auto badge = [&](std::string_view arguments) {
    return set_badge(must(json::parse(arguments)), &platform);
  };
  EXPECT_TRUE(answer(badge(R"({"value":3})")).is_null());
  // Zero, null and the empty string all clear the badge, and the platform sees the same call for
  // each: a count of 0 with the flag false.
  for (auto clear : {R"({"value":0})", R"({"value":null})", R"({"value":""})"})
    answer(badge(clear));
  EXPECT_THAT(platform.calls,
              ElementsAre("badge 3 true", "badge 0 false", "badge 0 false", "badge 0 false"));
  // A count must be a whole number, not negative and below 2 to the 53rd, the value refused here.
  // A missing value is refused too, although an explicit null clears the badge.
  for (auto invalid : {R"({"value":-1})", R"({"value":2.5})", R"({"value":9007199254740992})",
                       R"({"value":true})", R"({})", "[]"}) {
    EXPECT_EQ(refusal(badge(invalid)), "Invalid badge value") << invalid;
  }
  EXPECT_EQ(refusal(badge(R"({"value":"new"})")), "Badge text is unsupported on this platform");
  // Still the four calls from above, so no refused value got as far as the platform.
  EXPECT_EQ(platform.calls.size(), 4u);

  // Status 9 has no text of its own and shares that of 5, so an unlisted status is still refused
  // with a message.
  std::pair<int, std::string_view> statuses[] = {
      {1, "Badge application unavailable"}, {2, "Badge application is not registered"},
      {3, "Badge session bus unavailable"}, {4, "Failed to allocate badge payload"},
      {5, "Failed to emit badge update"},   {9, "Failed to emit badge update"}};
  for (const auto& [status, text] : statuses) {
    platform.badge_status = status;
    EXPECT_EQ(refusal(badge(R"({"value":1})")), text);
  }
  // Having no platform at all gives the same refusal as status 1.
  EXPECT_EQ(refusal(set_badge(must(json::parse(R"({"value":1})")), nullptr)),
            "Badge application unavailable");
}

TEST(Locale, AnswersTheLocalOffsetWithinYearsOneToNineThousandNineHundredNinetyNine) {
  // The optional lets the zone be built inside the block, while TZ names India, and used after
  // that setting is gone.
  std::optional<LocalZone> india;
  {
    ScopedEnv zone("TZ", "IST-5:30");
    // POSIX zone strings count westward, so -5:30 lies east of UTC: 5 * 3600 + 30 * 60 = 19800
    // seconds.
    EXPECT_EQ(must(utc_offset_at(1700000000)), 19800);
    india.emplace();
  }
  ScopedEnv zone("TZ", "UTC");
  // This is the last second of the year 9999 in UTC, the highest instant accepted. One second more
  // is refused below, both for a stored zone and for the free function.
  EXPECT_EQ(must(utc_offset_at(253402300799)), 0);
  // A zone read once keeps the offsets of the zone it was read in.
  EXPECT_EQ(must(india->utc_offset_at(1700000000)), 19800);
  EXPECT_EQ(must(LocalZone().utc_offset_at(1700000000)), 0);
  EXPECT_TRUE(must_fail(india->utc_offset_at(253402300800)).is(LocaleError::instant_out_of_range));
  auto far = must_fail(utc_offset_at(253402300800));
  EXPECT_EQ(far.text(), "instant is outside years 1 through 9999");
  // One second before the year 1 begins in UTC, so just outside the lower end of the range.
  EXPECT_TRUE(must_fail(utc_offset_at(-62135596801)).is(LocaleError::instant_out_of_range));
}

}  // namespace
}  // namespace ravu::host::testing
