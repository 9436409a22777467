/*
 * Checks the demo's sign-in provider without a network: requests are built in memory, and time
 * comes from a ManualClock that the tests advance. The fixture calls the provider's authorize and
 * token directly, with code_for and exchange forming the two halves of one PKCE sign-in. The route
 * test instead dispatches through SignIn::routes, since that is where the caller's address is
 * judged.
 */
#include "tools/demo-service/src/sign_in.hpp"

#include <format>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/src/base64.hpp"
#include "platform/src/crypto.hpp"
#include "platform/src/http/target.hpp"
#include "platform/src/json/value.hpp"
#include "platform/tests/support/results.hpp"

namespace zarno::demo_service {
namespace {

// At 46 characters this is within the 43 to 128 that PKCE allows for a verifier.
constexpr std::string_view kVerifier = "verifier-0123456789-0123456789-0123456789-0123";

std::string challenge() {
  return base64::encode(crypto::sha256(kVerifier), base64::Alphabet::url,
                        base64::Padding::unpadded);
}

std::string error_of(const http::Response& response) {
  return std::string(must(json::parse(response.body())).as_object().at("error").as_string());
}

class SignInTest : public ::testing::Test {
 protected:
  // The query is decoded before the provider sees it, so escaped values such as a callback with
  // its own query arrive in plain form.
  http::Response authorize(std::string_view query) {
    return provider_.authorize(must(http::parse_query(query)));
  }

  // The code of a redirect to `callback`.
  std::string code_for(std::string_view callback) {
    auto response = authorize(std::format(
        "response_type=code&redirect_uri={}&code_challenge={}&code_challenge_method=S256", callback,
        challenge()));
    EXPECT_EQ(response.status(), 302);
    const auto location = std::string(response.headers().get("location").value_or(""));
    return std::string(
        must(http::parse_query(location.substr(location.find('?') + 1))).get("code").value_or(""));
  }

  // Always presents kVerifier, the one behind challenge(), so a refusal here comes from the code
  // or the callback and not from the verifier.
  http::Response exchange(std::string_view code, std::string_view callback) {
    return provider_.token(
        std::format("grant_type=authorization_code&code={}&redirect_uri={}&code_verifier={}", code,
                    callback, kVerifier));
  }

  // Declared before provider_, which is constructed with it; swapping the two would hand the
  // provider a clock that does not exist yet.
  async::ManualClock clock_;
  SignIn provider_{"token", clock_};
};

// It signs in whoever asks, so it answers nobody from another machine.
TEST(SignInRoutes, AnswerOnlyCallersOnThisMachine) {
  async::ManualClock clock;
  const auto routes = SignIn::routes(std::make_shared<SignIn>("token", clock));
  async::Runtime runtime({.name = "sign-in", .threads = 1});
  const auto status = [&](std::string method, std::string target, std::string peer) {
    http::Request request(std::move(method), std::move(target));
    // The peer is set by hand, which lets one process pose as callers from other machines.
    request.set_peer(std::move(peer));
    return runtime.block_on(routes.dispatch(std::move(request))).status();
  };
  for (const auto* peer : {"192.0.2.7:4000", "10.0.0.2:4000", "[2001:db8::1]:4000"}) {
    EXPECT_EQ(status("GET", std::string(SignIn::kAuthorizePath) + "?response_type=code", peer), 403)
        << peer;
    EXPECT_EQ(status("POST", std::string(SignIn::kTokenPath), peer), 403) << peer;
  }
  // Local callers, and a request with no recorded peer, pass the address check. They then get 400
  // because the query has no callback or challenge, and that tells them apart from the 403 above.
  for (const auto* peer : {"127.0.0.1:4000", "[::1]:4000", ""}) {
    EXPECT_EQ(status("GET", std::string(SignIn::kAuthorizePath) + "?response_type=code", peer), 400)
        << peer;
  }
}

TEST_F(SignInTest, RefusesAnAuthorisationRequestItCannotServe) {
  // Each query has one thing wrong, in order: no callback, a response type other than code, the
  // plain challenge method, and no challenge.
  const struct {
    std::string query;
    std::string error;
  } cases[] = {
      {std::format("response_type=code&code_challenge={}&code_challenge_method=S256", challenge()),
       "invalid_request"},
      {std::format("response_type=token&redirect_uri=http://x/cb&code_challenge={}"
                   "&code_challenge_method=S256",
                   challenge()),
       "unsupported_response_type"},
      {"response_type=code&redirect_uri=http://x/cb&code_challenge=abc&code_challenge_method=plain",
       "invalid_request"},
      {"response_type=code&redirect_uri=http://x/cb&code_challenge_method=S256", "invalid_request"},
  };
  for (const auto& [query, error] : cases) {
    auto response = authorize(query);
    EXPECT_EQ(response.status(), 400) << query;
    EXPECT_EQ(error_of(response), error) << query;
  }
}

TEST_F(SignInTest, AddsTheCodeToACallbackThatHasAQuery) {
  auto response = authorize(
      std::format("response_type=code&redirect_uri=http%3A%2F%2Fx%2Fcb%3Fa%3D1&code_challenge={}"
                  "&code_challenge_method=S256&state=abc",
                  challenge()));
  const auto location = std::string(response.headers().get("location").value_or(""));
  EXPECT_TRUE(location.starts_with("http://x/cb?a=1&code=")) << location;
  EXPECT_TRUE(location.ends_with("&state=abc")) << location;
}

TEST_F(SignInTest, RefusesAnExpiredCodeAndAnotherCallback) {
  // Both codes are issued at the same instant, so they have the same age throughout the test.
  const auto late = code_for("http://x/cb");
  const auto elsewhere = code_for("http://x/cb");
  // One second before the end of its lifetime the code is still good, so the refusal that follows
  // can only be due to the different callback.
  clock_.advance(SignIn::kCodeLifetime - std::chrono::seconds(1));
  auto other = exchange(elsewhere, "http://x/other");
  EXPECT_EQ(other.status(), 400);
  EXPECT_EQ(error_of(other), "invalid_grant");
  // The age is now exactly kCodeLifetime, and the code is already refused: the lifetime excludes
  // its last instant.
  clock_.advance(std::chrono::seconds(1));
  auto expired = exchange(late, "http://x/cb");
  EXPECT_EQ(expired.status(), 400);
  EXPECT_EQ(error_of(expired), "invalid_grant");
  // A code issued at this later time is accepted, which shows that expiry is counted from each
  // code's own issue.
  EXPECT_EQ(exchange(code_for("http://x/cb"), "http://x/cb").status(), 200);
}

TEST_F(SignInTest, RefusesAnUnknownGrantType) {
  // The grant type is one the provider does not offer, and it is reported with its own error
  // instead of the invalid_grant used for bad codes.
  auto response = provider_.token("grant_type=password&username=a&password=b");
  EXPECT_EQ(response.status(), 400);
  EXPECT_EQ(error_of(response), "unsupported_grant_type");
}

}  // namespace
}  // namespace zarno::demo_service
