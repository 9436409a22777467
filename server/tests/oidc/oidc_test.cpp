/*
 * Checks bearer-token sign-in against a provider that runs inside the test. The fixture publishes
 * an RSA and an EC key, then builds the authenticator from the provider's issuer address, so the
 * keys are in place before anything can ask for them. Tests sign a set of claims with a chosen key
 * and pass the token either straight to the authenticator or through the API's router. The
 * provider counts the requests for its key set, and comparing that count around a check tells a
 * key already held from one that had to be fetched.
 */
#include <atomic>
#include <format>
#include <limits>
#include <mutex>

#include <gtest/gtest.h>

#include "platform/src/base64.hpp"
#include "platform/src/http/server.hpp"
#include "platform/src/json/value.hpp"
#include "platform/src/jwt.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/api/auth.hpp"
#include "server/src/api/router.hpp"
#include "server/src/workspaces/hosted.hpp"
#include "server/src/workspaces/ids.hpp"

namespace zarno::server::api {
namespace {

constexpr std::string_view kAudience = "zarno-api";

// A sign-in provider on a local socket: its discovery document, a key set that a test may
// replace, and a userinfo endpoint that vouches for one address.
class Provider {
 public:
  // The server starts with an empty router because the URLs in the discovery document need its
  // port, which is known only once it listens. The real routes replace the empty ones at the end.
  explicit Provider(async::Runtime& runtime)
      : server_(must(http::Server::start(runtime, http::Router()))) {
    const auto base = std::format("http://127.0.0.1:{}", server_.port());
    issuer_ = base + "/";
    http::Router router;
    router.route("GET", "/.well-known/openid-configuration",
                 [base](http::Request) -> http::Task<http::Response> {
                   co_return http::Response::json(json::Value(json::Object{
                       {"jwks_uri", base + "/jwks"}, {"userinfo_endpoint", base + "/userinfo"}}));
                 });
    router.route("GET", "/jwks", [this](http::Request) -> http::Task<http::Response> {
      ++fetches_;
      // Guards the key list against a publish from the test thread while this handler copies it.
      std::lock_guard lock(mutex_);
      co_return http::Response::json(json::Value(json::Object{{"keys", published_}}));
    });
    router.route("GET", "/userinfo", [](http::Request request) -> http::Task<http::Response> {
      if (!request.headers().get("authorization")) co_return http::Response(401);
      co_return http::Response::json(
          json::Value(json::Object{{"email", " Ada@X.test "}, {"email_verified", true}}));
    });
    server_.set_router(std::move(router));
  }

  // Replaces the whole set, so a key left out of the list is withdrawn. Just the public half of
  // each key is kept for serving.
  void publish(std::initializer_list<const json::Value*> keys) {
    std::lock_guard lock(mutex_);
    published_.clear();
    for (const auto* key : keys) published_.push_back(must(jwt::public_key(*key)));
  }

  const std::string& issuer() const { return issuer_; }
  int fetches() const { return fetches_; }

 private:
  http::Server server_;
  std::string issuer_;
  std::mutex mutex_;
  json::Array published_;
  std::atomic<int> fetches_ = 0;
};

class Oidc : public ::testing::Test {
 protected:
  Oidc() {
    provider_.publish({&rsa_, &ec_});
    authenticator_.emplace(must(runtime_.block_on(
        ActiveAuthenticator::from_config(ApiConfig{.mode = ApiMode::oidc,
                                                   .issuer = provider_.issuer(),
                                                   .audience = std::string(kAudience),
                                                   .client_id = "zarno-desktop"}))));
  }

  // JWT times are in seconds, hence the division. A negative expires_in gives a token that has
  // already run out: -30 is still inside the minute of leeway, -61 is just outside it.
  json::Object claims(std::int64_t expires_in = 300) const {
    const auto now = now_ms() / 1000;
    return json::Object{
        {"iss", provider_.issuer()}, {"aud", kAudience}, {"sub", "u1"},
        {"exp", now + expires_in},   {"iat", now},       {"client_id", "zarno-desktop"}};
  }
  std::string signed_with(const json::Value& key, json::Object body) const {
    return must(jwt::sign(body, key));
  }
  std::optional<AuthContext> check(std::string token) {
    return runtime_.block_on(authenticator_->authenticate(std::move(token)));
  }

  // Declaration order matters: the provider needs the runtime, and the constructor body needs the
  // keys and the provider. Destruction runs the other way, so the authenticator goes first and the
  // runtime outlives the server.
  async::Runtime runtime_{{.name = "oidc-test", .threads = 2}};
  json::Value rsa_ = must(jwt::generate_key("RS256", "r1"));
  json::Value ec_ = must(jwt::generate_key("ES256", "e1"));
  Provider provider_{runtime_};
  std::optional<ActiveAuthenticator> authenticator_;
};

TEST_F(Oidc, AcceptsOnlyTheIssuersSignedTokensForTheAudienceInTheirTime) {
  // Builds header, payload and an empty signature by hand. The header names the published key id
  // r1, so an unknown key cannot be the reason for the refusal.
  const auto unsigned_token = [&] {
    const auto part = [](const json::Object& object) {
      return base64::encode(json::write(object), base64::Alphabet::url, base64::Padding::unpadded);
    };
    return part({{"alg", "none"}, {"kid", "r1"}}) + "." + part(claims()) + ".";
  };
  auto wrong_issuer = claims();
  // The right issuer is a prefix of this one, so a comparison of prefixes would wrongly let it
  // pass.
  wrong_issuer["iss"] = provider_.issuer() + "x";
  auto wrong_audience = claims();
  wrong_audience["aud"] = json::Array{"other"};
  auto no_expiry = claims();
  no_expiry.erase("exp");
  auto endless = claims();
  // The extreme values catch arithmetic that overflows when the leeway is added to exp or taken
  // from nbf. The token is valid at the present time and must be accepted.
  endless["exp"] = std::numeric_limits<std::int64_t>::max();
  endless["nbf"] = std::numeric_limits<std::int64_t>::min();
  auto unreachable = claims();
  // A JSON number far outside the 64-bit integer range, so it cannot be turned into a time in
  // seconds.
  unreachable["exp"] = 1e300;
  auto not_yet = claims();
  // Well past the minute of leeway, so that a second ticking over between here and the check
  // cannot bring it inside.
  not_yet["nbf"] = now_ms() / 1000 + 90;
  const auto hmac = must(jwt::generate_key("HS256", "h1"));
  // Tokens are signed while this table is built. The "forged" row uses a fresh key under the
  // published id r1, so the key lookup succeeds and the signature itself has to fail.
  const struct {
    std::string_view what;
    std::string token;
    bool accepted;
  } cases[] = {
      {"RS256", signed_with(rsa_, claims()), true},
      {"ES256", signed_with(ec_, claims()), true},
      {"within the leeway", signed_with(rsa_, claims(-30)), true},
      {"none", unsigned_token(), false},
      {"HS256", signed_with(hmac, claims()), false},
      {"wrong issuer", signed_with(rsa_, wrong_issuer), false},
      {"wrong audience", signed_with(rsa_, wrong_audience), false},
      {"expired", signed_with(rsa_, claims(-61)), false},
      {"no expiry", signed_with(rsa_, no_expiry), false},
      {"times at the ends of their range", signed_with(rsa_, endless), true},
      {"an expiry beyond any time", signed_with(rsa_, unreachable), false},
      {"not valid for another minute", signed_with(rsa_, not_yet), false},
      {"forged", signed_with(must(jwt::generate_key("RS256", "r1")), claims()), false},
  };
  const auto fetched = provider_.fetches();
  for (const auto& c : cases) {
    const auto context = check(c.token);
    EXPECT_EQ(context.has_value(), c.accepted) << c.what;
    if (context) {
      EXPECT_EQ(context->sub, "u1");
      EXPECT_EQ(context->client_id, "zarno-desktop");
    }
  }
  // Every key id was known or refused before a lookup, so nothing was fetched again.
  EXPECT_EQ(provider_.fetches(), fetched);
}

TEST_F(Oidc, FetchesTheKeySetAgainForAKeyItLacks) {
  const auto rotated = must(jwt::generate_key("RS256", "r2"));
  // The authenticator still holds r1 and e1 from its construction, while the provider now offers
  // r2 alone.
  provider_.publish({&rotated});
  const auto before = provider_.fetches();
  EXPECT_TRUE(check(signed_with(rotated, claims())));
  EXPECT_EQ(provider_.fetches(), before + 1);
  // The second token with r2 is served from the keys fetched a moment ago, so the count stays at
  // one more than before.
  EXPECT_TRUE(check(signed_with(rotated, claims())));
  EXPECT_EQ(provider_.fetches(), before + 1);
  // The old key left the set with the rotation.
  EXPECT_FALSE(check(signed_with(rsa_, claims())));
  // The fetch for r2 also dropped r1 from the held keys, so the old token causes one more lookup,
  // which finds nothing.
  EXPECT_EQ(provider_.fetches(), before + 2);
}

TEST_F(Oidc, SignsUpThroughTheUserinfoAddressAndRefusesOtherTokensWith401) {
  TempDir dir;
  // The test keeps its own share of hosted so that it can look into the registry after the routes
  // have used it.
  auto hosted = std::make_shared<Hosted>(dir.path(), must(Registry::open(":memory:")), runtime_,
                                         mock_batch_writer());
  const auto router =
      must(runtime_.block_on(routes(hosted,
                                    Config{.api = ApiConfig{.mode = ApiMode::oidc,
                                                            .issuer = provider_.issuer(),
                                                            .audience = std::string(kAudience),
                                                            .client_id = "zarno-desktop"}},
                                    nullptr, false)));
  // Sends a request through the router without a socket. The coroutine holds the router by
  // reference, which is sound because block_on returns only after it has finished.
  const auto call = [&](std::string token) {
    http::Headers headers;
    headers.set("authorization", "Bearer " + token);
    return runtime_.block_on(
        [](const http::Router& router, http::Headers headers) -> http::Task<http::Response> {
          co_return co_await http::buffered(
              co_await router.dispatch(http::Request("GET", "/workspaces", std::move(headers))));
        }(router, std::move(headers)));
  };
  const auto signed_up = call(signed_with(ec_, claims()));
  ASSERT_EQ(signed_up.status(), 200) << signed_up.body();
  // The userinfo reply carries no display name, so "Ada" can only come from the address.
  EXPECT_NE(signed_up.body().find("Ada's workspace"), std::string::npos);
  EXPECT_TRUE(must(hosted->registry()->has("ada@x.test")));
  const auto refused = call(signed_with(rsa_, claims(-61)));
  EXPECT_EQ(refused.status(), 401);
  EXPECT_EQ(refused.body(), R"({"error":"unauthorized"})");
}

}  // namespace
}  // namespace zarno::server::api
