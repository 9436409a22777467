/*
 * Exercises the settings, push device and storage endpoints, partly over HTTP and partly by
 * calling the checks behind them directly. Settings tests cover what a write replaces and what
 * permission a change of preferences needs. Device tests cover token forms and repeated
 * registration, and storage tests contrast a copy that owns its data with one that mirrors a
 * hosted workspace.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "server/src/api/push_devices.hpp"
#include "server/src/api/settings.hpp"
#include "server/tests/api_config/config_fixture.hpp"

namespace zarno::server::api::testing {
namespace {

// A field that is sent replaces the stored value whole, and a field left out keeps it, so a body
// of {} answers with the settings just stored.
TEST(SettingsEndpoints, ReplaceThePreferencesWholeAndCheckTheStartSpace) {
  ConfigServer server;
  EXPECT_EQ(server.get("/settings").body, R"({"prefs":{},"start_space":null})");
  auto stored = server.send("PUT", "/settings", R"({"prefs":{"a":1,"b":[2]}})");
  EXPECT_EQ(stored.body, R"({"prefs":{"a":1,"b":[2]},"start_space":null})");
  EXPECT_EQ(server.send("PUT", "/settings", "{}").body, stored.body);
  // An explicit null is refused like any other non-object; it does not count as leaving prefs out.
  for (const auto* prefs : {"[]", "\"x\"", "null"}) {
    EXPECT_EQ(server.send("PUT", "/settings", std::format(R"({{"prefs":{}}})", prefs)).error(),
              "prefs must be an object");
  }
  // Spaces are matched by exact id: "Main" is unknown, while "main" is accepted at the end.
  EXPECT_EQ(server.send("PUT", "/settings", R"({"start_space":"Main"})").error(),
            R"(unknown space "Main")");
  server.send("POST", "/spaces", R"({"label":"Work"})");
  EXPECT_EQ(server.send("PUT", "/settings", R"({"start_space":"work","prefs":{}})").body,
            R"({"prefs":{},"start_space":null})");
  EXPECT_EQ(server.send("PUT", "/settings", R"({"start_space":"main"})").status, 200);
}

// prefs_need compares the old and new preferences by content, not key order, and the strictest
// change decides. Adding intro_seen needs only read, but together with a new load_images_from
// entry the answer is change.
TEST(SettingsEndpoints, OnlyTheIntroductionIsEveryMembersAndImagesNeedARoleThatChangesMail) {
  const auto before = must(json::parse(R"({"load_images_from":[],"views":["a"],"x":{"y":1}})"));
  struct Case {
    std::string after;
    Need need;
  };
  const Case cases[] = {
      {R"({"x":{"y":1},"views":["a"],"load_images_from":[],"intro_seen":true})", Need::read},
      {R"({"x":{"y":1},"views":["a"],"load_images_from":["b"],"intro_seen":true})", Need::change},
      {R"({"x":{"y":1},"views":["a"]})", Need::change},
      {R"({"load_images_from":["b"],"views":["a"],"x":{"y":2}})", Need::configure},
      {R"({"load_images_from":[],"views":["a"]})", Need::configure},
      {R"({"load_images_from":[],"views":["a"],"x":{"y":1},"new":0})", Need::configure},
  };
  for (const auto& [after, need] : cases) {
    EXPECT_EQ(prefs_need(before, must(json::parse(after))), need) << after;
  }
}

// An APNs token needs an even number of hex digits in either case: 64 pass and 63 fail. The
// 514-digit one is even and all hex, so only its length rules it out.
TEST(PushDevices, AcceptOnlyTokensOfTheirPlatformsForm) {
  struct Case {
    std::string token;
    std::string platform;
    std::string refusal;
  };
  const Case cases[] = {
      {std::string(64, 'a'), "apns", ""},
      {"0aF9", "apns", ""},
      {std::string(63, 'a'), "apns", "token must be a hex APNs device token"},
      {"0g", "apns", "token must be a hex APNs device token"},
      {std::string(514, 'a'), "apns", "token must be a hex APNs device token"},
      {std::string(4096, 'x'), "fcm", ""},
      {std::string(4097, 'x'), "fcm", "token must be an FCM registration token"},
      {"", "fcm", "token must be an FCM registration token"},
      {"a\tb", "fcm", "token must be an FCM registration token"},
      {"a\u00a0b", "fcm", "token must be an FCM registration token"},
      {"ab", "FCM", "platform must be apns or fcm"},
  };
  for (const auto& [token, platform, refusal] : cases) {
    auto checked = validate_push_device({token, platform});
    EXPECT_EQ(checked ? "" : checked.error().message, refusal) << platform << " " << token;
  }
}

// The token identifies the device: registering it again updates its row instead of adding one.
TEST(PushDevices, RegisterOnceWithTheLatestPlatformAndForgetQuietly) {
  ConfigServer server;
  EXPECT_EQ(server.send("POST", "/push/devices", R"({"token":"abcd"})").body, R"({"ok":true})");
  EXPECT_EQ(server.send("POST", "/push/devices", R"({"token":"abcd","platform":"fcm"})").status,
            200);
  // Leaving the platform out is accepted above, but an explicit null is not, and the refusal must
  // leave the stored fcm in place.
  EXPECT_EQ(server.send("POST", "/push/devices", R"({"token":"abcd","platform":null})").status,
            400);
  auto bucket = server.open();
  EXPECT_EQ(must(bucket.connection().query<std::string>("SELECT platform FROM push_devices")),
            std::vector<std::string>{"fcm"});
  EXPECT_EQ(server.send("DELETE", "/push/devices/abcd").body, R"({"ok":true})");
  // Deleting a token that was never registered answers just like a real removal, so a client can
  // repeat the call.
  EXPECT_EQ(server.send("DELETE", "/push/devices/never").body, R"({"ok":true})");
  EXPECT_TRUE(
      must(bucket.connection().query<std::string>("SELECT token FROM push_devices")).empty());
}

// The default copy owns its data, so both clear calls and the usage report are refused.
TEST(StorageEndpoints, AnswerOnlyOnAMirroringDevice) {
  ConfigServer server;
  for (const auto* path : {"/storage/bodies/clear", "/storage/attachments/clear"}) {
    EXPECT_EQ(server.send("POST", path).error(), "storage controls are available only on a device");
  }
  EXPECT_EQ(server.get("/storage").status, 403);
}

TEST(StorageEndpoints, ClearRetainedBodiesAndKeepTheRest) {
  ConfigServer server(Copy::mirror);
  {
    auto bucket = server.open();
    store(bucket, {received("m1", "ann@example.org", "t1", 100)});
  }
  const auto before = server.get("/storage").json();
  // The seeded message has to take up space first, or the zero after clearing would prove nothing.
  EXPECT_GT(before.at("body_bytes").as_int64(), 0);
  // The endpoint reads no body, so stray text with a plain content type does not make it fail.
  auto cleared = server.send("POST", "/storage/bodies/clear", "ignored", "text/plain");
  ASSERT_EQ(cleared.status, 200) << cleared.body;
  EXPECT_EQ(cleared.json().at("body_bytes").as_int64(), 0);
  EXPECT_EQ(cleared.json().at("attachment_bytes"), before.at("attachment_bytes"));
  // Clearing again with nothing left succeeds and reports the same figures.
  EXPECT_EQ(server.send("POST", "/storage/bodies/clear").body, cleared.body);
}

}  // namespace
}  // namespace zarno::server::api::testing
