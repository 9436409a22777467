/*
 * Checks the steps of an OAuth sign-in with PKCE that need no network. One call makes a fresh
 * verifier and state, another builds the browser address from them, and a third reads the code out
 * of the callback address once its state matches. Fixed endpoints and a fixed pending request make
 * the built address comparable as a whole string.
 */
#include "src/engine/sign_in.hpp"

#include <string>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"

namespace zarno::session {
namespace {

const Endpoints kEndpoints = {.provider = "https://id.example.org",
                              .resource = "https://api.example.org"};

// The verifier and challenge that the PKCE standard gives as its example.
const Pending kPending = {.verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk",
                          .state = "Zx8uYQv6n1dLkSbt3m0a2w"};

TEST(SignIn, PendingIsFreshAndUrlSafe) {
  const auto first = must(pending());
  const auto second = must(pending());
  for (const auto& made : {first, second}) {
    // Unpadded base64url needs 43 characters for 32 bytes and 22 for 16 bytes.
    EXPECT_EQ(made.verifier.size(), 43u);
    EXPECT_EQ(made.state.size(), 22u);
    EXPECT_EQ((made.verifier + made.state).find_first_of("+/="), std::string::npos);
  }
  EXPECT_NE(first.verifier, second.verifier);
  EXPECT_NE(first.state, second.state);
}

TEST(SignIn, AuthorizeUrlCarriesTheChallengeAndState) {
  // The challenge is the base64url form of the verifier's SHA-256 hash; the verifier itself does
  // not appear in the address.
  const std::string expected =
      "https://id.example.org/auth/oauth2/authorize?response_type=code&client_id=zarno-desktop"
      "&redirect_uri=com.zarno%3A%2Foauth%2Fcallback&scope=openid%20profile%20email%20offline_"
      "access"
      "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=S256"
      "&state=Zx8uYQv6n1dLkSbt3m0a2w&resource=https%3A%2F%2Fapi.example.org";
  EXPECT_EQ(authorize_url(kEndpoints, kPending, false), expected);
  EXPECT_EQ(authorize_url(kEndpoints, kPending, true), expected + "&prompt=login");
  auto slashed = kEndpoints;
  // Trailing slashes on the provider are dropped, so the path is not joined after a run of them.
  slashed.provider += "///";
  EXPECT_EQ(authorize_url(slashed, kPending, false), expected);
}

TEST(SignIn, CallbackGivesTheCodeOfTheExpectedRequest) {
  // In order: the fragment is ignored; %53 is "S", %2B a plus and a bare + a space; the first of
  // two codes wins; names are decoded too, and a malformed escape stays as written.
  const std::pair<std::string, std::string> cases[] = {
      {"com.zarno:/oauth/callback?code=abc&state=S#state=T", "abc"},
      {"com.zarno:/oauth/callback?state=%53&code=a%2Bb+c", "a+b c"},
      {"com.zarno:/oauth/callback?x&state=S&code=1&code=2", "1"},
      {"com.zarno:/oauth/callback?st%61te=S&code=%zz", "%zz"},
  };
  for (const auto& [url, code] : cases) EXPECT_EQ(must(callback_code(url, "S")), code) << url;
  EXPECT_EQ(must(callback_code("com.zarno:/oauth/callback?state=%41&code=c", "A")), "c");
}

TEST(SignIn, CallbackFailsWithTheReason) {
  // The state is checked first, so a wrong one hides even a reported error. With a matching state,
  // the description is preferred to the error name, and an error that is present but empty still
  // wins over the missing code, giving an empty reason.
  const std::pair<std::string, std::string> cases[] = {
      {"com.zarno:/oauth/callback?code=abc&state=T", "sign-in: the callback state did not match"},
      {"com.zarno:/oauth/callback?code=abc", "sign-in: the callback state did not match"},
      {"com.zarno:/oauth/callback#state=S&code=abc", "sign-in: the callback state did not match"},
      {"com.zarno:/oauth/callback?state=T&error=access_denied",
       "sign-in: the callback state did not match"},
      {"com.zarno:/oauth/callback?state=S&code=", "sign-in: the callback carried no code"},
      {"com.zarno:/oauth/callback?state=S", "sign-in: the callback carried no code"},
      {"com.zarno:/oauth/callback?state=S&error=access_denied&error_description=The+user+said+no",
       "The user said no"},
      {"com.zarno:/oauth/callback?state=S&error=access_denied", "access_denied"},
      {"com.zarno:/oauth/callback?state=S&code=&error=", ""},
  };
  for (const auto& [url, reason] : cases) {
    EXPECT_EQ(must_fail(callback_code(url, "S")).text(), reason) << url;
  }
}

}  // namespace
}  // namespace zarno::session
