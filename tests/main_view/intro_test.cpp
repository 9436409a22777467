/*
 * Dismisses the intro while no settings are cached and follows the read and the write this sets
 * off. `http:get` is answered with the result a test chose, and other commands with a fixed
 * success. The work goes on after the dismissal returns, so each test waits for its own sign of
 * the end, the cached settings or a new notice, before it looks at the writes.
 */
#include <gtest/gtest.h>

#include "src/main_view/shell/notice.hpp"
#include "tests/main_view/window.hpp"
#include "tests/support/desk.hpp"

namespace zarno::main_view {
namespace {

// Dismissing the intro before any settings were cached: the window's API requests reach the
// HTTP plug-in, whose reading of "/settings" answers `read`.
class IntroTest : public testing::WindowTest {
 protected:
  MainView& open_with(json::Value read) {
    commands_->answer = [read](
                            std::string command,
                            json::Value) -> async::Task<std::expected<json::Value, std::string>> {
      if (command == "http:get") co_return read;
      // These preferences are not the ones a test expects to be sent, so the request body is
      // checked and not the settings cached afterwards.
      co_return client::http(200, R"({"prefs":{"echo":true},"start_space":null})");
    };
    auto& view = open({.hosted_base = "https://hosted.example"});
    EXPECT_FALSE(app_->settings.get()) << "nothing cached yet";
    return view;
  }

  // The preferences of the settings writes sent so far.
  std::vector<json::Value> written() const {
    std::vector<json::Value> prefs;
    for (const auto& [command, arguments] : commands_->sent()) {
      // A write carries its JSON as text in `body`, so that text is parsed before its preferences
      // can be compared.
      if (command != "http:request") continue;
      const auto body = json::parse(arguments.at("body").as_string()).value();
      prefs.push_back(body.at("prefs"));
    }
    return prefs;
  }
};

TEST_F(IntroTest, WritesTheStoredPreferencesWithTheIntroSeen) {
  auto& view = open_with(client::http(200, R"({"prefs":{"theme":"dark","density":2}})"));
  view.dismiss_intro();
  until([&] { return app_->settings.get().has_value(); });

  // One write has to carry both preferences just read and the new mark, since a write replaces
  // what is stored.
  ASSERT_EQ(written().size(), 1u);
  EXPECT_EQ(written()[0], json::parse(R"({"theme":"dark","density":2,"intro_seen":true})").value())
      << "the stored preferences are kept";
}

TEST_F(IntroTest, AFailedReadFlashesAndWritesNothing) {
  auto& view = open_with(client::http(503, R"({"title":"unavailable"})"));
  const auto before = notices().get().count;
  view.dismiss_intro();
  until([&] { return notices().get().count > before; });

  EXPECT_EQ(notices().get().glyph, NoticeGlyph::error);
  EXPECT_TRUE(written().empty()) << "no write would replace preferences unseen";
  EXPECT_FALSE(app_->settings.get());
}

}  // namespace
}  // namespace zarno::main_view
