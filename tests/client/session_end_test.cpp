/*
 * Checks what signing out and ending a session leave behind on the device. Signing out asks the
 * plug-in for the push token, has the service delete it, and only then ends the session. Desk
 * stands in for the app's surroundings: it records the commands sent, hands out prepared replies
 * and counts the clean-up calls.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "tests/support/desk.hpp"

namespace zarno::client {
namespace {

TEST(SignOut, WithdrawsThePushTokenThenEndsTheSession) {
  Desk desk;
  desk.sign_in("tok");
  desk.workspace = "w1";
  // The replies are used up in order, first for the token and then for the HTTP request. The "/"
  // and "+" in the token show that it is encoded as one path segment.
  desk.replies = {json::Value("a/b+c"), http(200, "")};
  must(desk.run(desk.client().sign_out()));
  ASSERT_EQ(desk.sent.size(), 2u);
  EXPECT_EQ(desk.sent[0].first, "push:get-token");
  EXPECT_EQ(desk.sent[1].first, "http:request");
  // The request carries the access token, so it has to go out before the session is dropped. Its
  // 2000 ms limit bounds how long a silent service can hold up the sign-out.
  EXPECT_EQ(json::write(desk.sent[1].second),
            R"({"url":"https://hosted.example/push/devices/a%2Fb%2Bc","method":"DELETE",)"
            R"("headers":{"Authorization":"Bearer tok","Zarno-Workspace":"w1"},"timeoutMs":2000})");
  EXPECT_EQ(desk.session->current(), std::nullopt);
  EXPECT_TRUE(desk.session->signed_out());
  EXPECT_EQ(desk.cleared, 1);
}

TEST(SignOut, GoesOnWhateverBecomesOfTheWithdrawal) {
  for (const bool supported : {false, true}) {
    Desk desk;
    desk.sign_in();
    desk.copies = true;
    // Without push support the plug-in answers null; with it the service cannot be reached.
    desk.replies = {supported ? json::Value("token") : json::Value(nullptr)};
    must(desk.run(desk.client().sign_out()));
    // A null token leaves nothing to withdraw, so no request follows. With a token the request is
    // tried and fails, and the clean-up still runs once.
    EXPECT_EQ(desk.sent.size(), supported ? 2u : 1u);
    EXPECT_EQ(desk.copies_ended, 1);
    EXPECT_EQ(desk.cleared, 1);
  }
}

TEST(SignOut, LeavesASessionEndedMeanwhileToWhoeverEndedIt) {
  Desk desk;
  desk.sign_in("first");
  // Replaces the session while the withdrawal is under way, so sign_out comes back to a different
  // one than it started with.
  desk.answer = [&](std::string command,
                    json::Value) -> async::Task<std::expected<json::Value, std::string>> {
    if (command == "push:get-token") co_return json::Value("token");
    // A refused renewal signs the device out, and the person signs in again.
    must(desk.session->set(std::nullopt));
    desk.sign_in("second");
    co_return http(200, "");
  };
  must(desk.run(desk.client().sign_out()));
  // Ending whatever session is current would throw away the new sign-in, so neither it nor the
  // stored data is touched.
  EXPECT_EQ(desk.session->current()->access, "second");
  EXPECT_EQ(desk.cleared, 0);
}

TEST(EndSession, WithoutAnEngineClearsOnlyTheSignIn) {
  Desk desk;
  desk.sign_in();
  must(desk.run(desk.client().end_session()));
  EXPECT_EQ(desk.session->current(), std::nullopt);
  EXPECT_EQ(desk.copies_ended, 0);
  EXPECT_EQ(desk.cleared, 1);
}

}  // namespace
}  // namespace zarno::client
