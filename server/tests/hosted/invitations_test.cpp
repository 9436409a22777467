/*
 * Invites people over the HTTP routes and checks both the answer and the e-mail that went out. A
 * small mail server on the loopback address records the last request, and its status can be
 * changed to play a failing service. The fixture under test is given that server's address and a
 * key file, so an invitation passes from the route through the mail request to the recorder before
 * the call returns. A second suite leaves the e-mail settings out and checks that nobody is added.
 */
#include <atomic>
#include <format>
#include <mutex>

#include <gtest/gtest.h>

#include "platform/src/files.hpp"
#include "platform/src/http/server.hpp"
#include "platform/src/json/value.hpp"
#include "platform/tests/support/results.hpp"
#include "server/tests/hosted/hosted_fixture.hpp"

namespace zarno::server::testing {
namespace {

json::Value body_of(const http::Response& response) { return must(json::parse(response.body())); }

// The notice e-mail service on a local socket: it keeps what it was sent and answers `status`.
class MailService {
 public:
  // The server starts with an empty router because its port is needed early, while the handler
  // uses members declared after the server. The real route is set in the constructor's body, when
  // the mutex and the recorded strings exist.
  MailService() : server_(must(http::Server::start(runtime_, http::Router()))) {
    http::Router router;
    router.route("POST", "/emails", [this](http::Request request) -> http::Task<http::Response> {
      // The handler never suspends while it holds the lock, so the lock is released on the thread
      // that took it. The test thread takes the same lock to read the pair.
      std::lock_guard lock(mutex_);
      authorization_ = std::string(request.headers().get("authorization").value_or(""));
      body_ = request.body().value_or("");
      co_return http::Response(status_.load());
    });
    server_.set_router(std::move(router));
  }

  std::string base() const { return std::format("http://127.0.0.1:{}/", server_.port()); }
  void answer(int status) { status_ = status; }
  std::pair<std::string, std::string> last() {
    std::lock_guard lock(mutex_);
    return {authorization_, body_};
  }

 private:
  async::Runtime runtime_{{.name = "mail-service", .threads = 1}};
  http::Server server_;
  std::mutex mutex_;
  std::string authorization_;
  std::string body_;
  std::atomic<int> status_ = 200;
};

class Invitations : public ::testing::Test {
 protected:
  // The server member is already built when this body writes the key, so the file has to be read
  // later than construction. The space and the newline around the key must not reach the
  // authorization header, which is expected to be "Bearer key-1".
  Invitations() { must(files::write_atomic(key_dir_ / "key", " key-1\n")); }

  TempDir key_dir_;
  MailService mail_;
  HostedFixture server_{api::EmailConfig{
      .sender = "zarno@x.test", .key_file = (key_dir_ / "key").string(), .service = mail_.base()}};
};

TEST_F(Invitations, MailsTheNormalisedInviteeAndKeepsThemInvitedWhenTheMailFails) {
  server_.signed_up("ada@x.test");
  const auto invited = server_.call("POST", "/people", HostedFixture::as("ada@x.test"),
                                    R"({"email":"  Vi@X.test ","role":"viewer"})");
  ASSERT_EQ(invited.status(), 200) << invited.body();
  const auto [authorization, mail] = mail_.last();
  EXPECT_EQ(authorization, "Bearer key-1");
  const std::string text =
      "ada@x.test invited you to their Zarno workspace as a viewer. To join, sign in to Zarno "
      "with vi@x.test.";
  EXPECT_EQ(mail, json::write(json::Object{{"from", "zarno@x.test"},
                                           {"to", json::Array{"vi@x.test"}},
                                           {"subject", "ada@x.test invited you to Zarno"},
                                           {"text", text},
                                           {"html", "<p>" + text + "</p>"}}));
  // The owner is entry 0, so the first invitee is entry 1.
  EXPECT_EQ(body_of(invited).at("people").at(1).at("state"), "invited");

  const auto again = server_.call("POST", "/people", HostedFixture::as("ada@x.test"),
                                  R"({"email":"VI@x.test","role":"user"})");
  EXPECT_EQ(again.body(),
            R"({"error":"vi@x.test is already in this workspace.","code":"already_member"})");

  // Only the mail fails here. The answer is 502, yet bo stays in the list, which makes three
  // people: ada, vi and bo.
  mail_.answer(422);
  const auto failed = server_.call("POST", "/people", HostedFixture::as("ada@x.test"),
                                   R"({"email":"bo@x.test","role":"admin"})");
  EXPECT_EQ(failed.status(), 502);
  EXPECT_EQ(body_of(failed).at("error"),
            "the invitation email could not be sent: the e-mail service answered 422 Unprocessable "
            "Entity");
  const auto people = body_of(server_.call("GET", "/people", HostedFixture::as("ada@x.test")));
  EXPECT_EQ(people.at("people").as_array().size(), 3u);
}

TEST(InvitationsWithoutMail, AreRefusedBeforeAnyoneIsAdded) {
  HostedFixture server;
  const auto home = server.signed_up("ada@x.test");
  const auto refused = server.call("POST", "/people", HostedFixture::as("ada@x.test"),
                                   R"({"email":"bo@x.test","role":"user"})");
  EXPECT_EQ(refused.status(), 503);
  EXPECT_EQ(body_of(refused).at("code"), "email_unavailable");
  EXPECT_FALSE(must(server.hosted().registry()->has("bo@x.test")));
  // Both mistakes are made at once to fix the order of the checks: the role is judged before the
  // address. The next request shows that the address is in turn judged before the missing e-mail
  // service.
  const auto owner = server.call("POST", "/people", HostedFixture::as("ada@x.test"),
                                 R"({"email":"no address","role":"owner"})");
  EXPECT_EQ(body_of(owner).at("code"), "owner");
  const auto unaddressed = server.call("POST", "/people", HostedFixture::as("ada@x.test"),
                                       R"({"email":"no address","role":"user"})");
  EXPECT_EQ(body_of(unaddressed).at("error"), "email must be an email address");
  EXPECT_EQ(must(server.hosted().registry()->people(home)).size(), 1u);
}

}  // namespace
}  // namespace zarno::server::testing
