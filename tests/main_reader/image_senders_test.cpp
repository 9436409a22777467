/*
 * Checks that switching one sender's images on or off changes that sender's entry and keeps the
 * other preferences. flip_sender makes the change on plain JSON, while toggle_image_sender loads
 * the preferences if the app holds none, saves the changed ones and leaves the result in
 * app.settings. Toggles share a mutex, so that each starts from what the one before it stored. The
 * desk plays the other end, with canned replies for the load and a coroutine that echoes the save.
 */
#include "src/main_view/reader/image_senders.hpp"

#include <string>

#include <gtest/gtest.h>

#include "platform/src/async/concurrently.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/tests/support/results.hpp"
#include "tests/support/desk.hpp"

namespace zarno::main_view::reader {
namespace {

TEST(ImageSenders, FlipsOneSenderAndKeepsTheOtherPreferences) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"theme":"dark"})", R"({"theme":"dark","load_images_from":["b@x.org"]})"},
      {R"({"load_images_from":["z@x.org","b@x.org",7,"z@x.org"]})",
       R"({"load_images_from":["z@x.org"]})"},
      {R"({"load_images_from":"b@x.org"})", R"({"load_images_from":["b@x.org"]})"},
      {R"({"load_images_from":["B@x.org"]})", R"({"load_images_from":["B@x.org","b@x.org"]})"},
      {"[]", R"({"load_images_from":["b@x.org"]})"},
  };
  for (const auto& [before, after] : cases) {
    EXPECT_EQ(json::write(flip_sender(json::parse(before).value(), "b@x.org")), after) << before;
  }
}

// The hosted settings route answers each save with the preferences it was sent.
async::Task<std::expected<json::Value, std::string>> echo_settings(std::string command,
                                                                   json::Value arguments) {
  if (command != "http:request") co_return std::unexpected("unexpected " + command);
  co_await async::yield_now();  // lets another toggle run meanwhile, as the network would
  const auto body = json::parse(arguments.at("body").get_string()).value();
  co_return client::http(200, json::write(json::Object{{"prefs", body.at("prefs")}}));
}

TEST(ImageSenders, LoadsTheStoredPreferencesBeforeTheFirstSave) {
  client::Desk desk;
  desk.sign_in();
  desk.copies = desk.ready = desk.router = true;
  desk.local_replies = {client::text_reply(200, R"({"prefs":{"theme":"dark"}})")};
  desk.answer = echo_settings;
  app::App app(app::App::Parts{});
  async::Mutex turn;
  must(desk.run(toggle_image_sender(app, desk.client(), "a@x.org", turn)));
  // The load is the only local request; the save went to echo_settings. The theme below survives
  // only because the save was built on the loaded preferences.
  EXPECT_EQ(desk.local_sent, std::vector<std::string>{"GET /settings "});
  ASSERT_TRUE(app.settings.get());
  EXPECT_EQ(json::write(app.settings.get()->prefs),
            R"({"theme":"dark","load_images_from":["a@x.org"]})");
}

TEST(ImageSenders, WritesNothingWhenThePreferencesCannotBeRead) {
  client::Desk desk;
  desk.sign_in();
  desk.copies = desk.ready = desk.router = true;
  desk.local_replies = {client::text_reply(503, R"({"error":"busy"})")};
  desk.answer = echo_settings;
  app::App app(app::App::Parts{});
  async::Mutex turn;
  EXPECT_EQ(must_fail(desk.run(toggle_image_sender(app, desk.client(), "a@x.org", turn))).text(),
            "busy");
  // A failed load has to stop the toggle before the save, since a list built on nothing would
  // replace preferences that could not be read.
  EXPECT_TRUE(desk.sent.empty());
  EXPECT_FALSE(app.settings.get());
}

TEST(ImageSenders, QuickTogglesEachStartFromTheOneBefore) {
  client::Desk desk;
  desk.sign_in();
  desk.answer = echo_settings;
  app::App app(app::App::Parts{});
  // With settings already in the app no load is needed, so this test is about the saves alone.
  app.settings.set(server::bucket::Settings{.prefs = json::Object(), .start_space = std::nullopt});
  async::Mutex turn;
  const auto both = [&]() -> async::Task<void> {
    auto [first, second] =
        co_await async::join(toggle_image_sender(app, desk.client(), "a@x.org", turn),
                             toggle_image_sender(app, desk.client(), "b@x.org", turn));
    EXPECT_TRUE(first && second);
  };
  desk.run(both());
  EXPECT_EQ(json::write(app.settings.get()->prefs),
            R"({"load_images_from":["a@x.org","b@x.org"]})");
}

}  // namespace
}  // namespace zarno::main_view::reader
