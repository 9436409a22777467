/*
 * Decides who a bearer token belongs to, either by a shared local secret or through an OpenID
 * Connect provider. ActiveAuthenticator::from_config picks one of the two from the configuration,
 * and later calls are passed on to it. The local way recomputes a keyed hash and needs no network.
 * The other way first runs discover, which loads the provider's addresses and signing keys; verify
 * then checks each token against the cached keys and calls refresh when a key id is missing.
 * Copies of OidcAuth share one Shared object, whose keys are read and replaced under its lock.
 */
#include "server/src/api/auth.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <format>
#include <limits>

#include "platform/src/async/rw_lock.hpp"
#include "platform/src/base64.hpp"
#include "platform/src/crypto.hpp"
#include "platform/src/http/client/client.hpp"
#include "platform/src/json/record.hpp"
#include "platform/src/jwt.hpp"
#include "platform/src/text.hpp"
#include "server/src/workspaces/ids.hpp"

namespace zarno::server::api {

// The scheme is matched exactly, with its case and one space, so "bearer x" gives nothing. The
// result is a view and not a copy, so it lives no longer than the header text it points into.
std::optional<std::string_view> bearer(const http::Headers& headers) {
  constexpr std::string_view scheme = "Bearer ";
  const auto value = headers.get("authorization");
  if (!value || !text::is_printable_ascii_or_tab(*value) || !value->starts_with(scheme))
    return std::nullopt;
  const auto token = value->substr(scheme.size());
  if (token.empty()) return std::nullopt;
  return token;
}

namespace {

// What binds a person's token to its person: the keyed hash of the rest of the token.
std::string seal(std::string_view secret, std::string_view person) {
  // The URL alphabet has no colon, which lets person() find the end of the seal at the first
  // colon. The 32 bytes of the hash become 43 characters.
  return base64::encode(crypto::hmac_sha256(secret, person), base64::Alphabet::url,
                        base64::Padding::unpadded);
}

}  // namespace

std::string LocalTokenAuth::person_token(std::string_view token, std::string_view email,
                                         std::optional<std::string_view> client) {
  // The seal covers the address and the client together, so neither can be changed alone. The
  // address must not hold a colon, because person() takes what follows the first one there as the
  // client.
  const auto person = client ? std::format("{}:{}", email, *client) : std::string(email);
  return std::format("{}:{}", seal(token, person), person);
}

std::optional<std::pair<std::string, std::optional<std::string>>> LocalTokenAuth::person(
    std::string_view presented) const {
  const auto colon = presented.find(':');
  if (colon == presented.npos) return std::nullopt;
  const auto sealed = presented.substr(0, colon);
  auto rest = presented.substr(colon + 1);
  // The seal is checked over the whole rest before that is split. The comparison takes the same
  // time wherever the texts differ, so timing does not tell how much of a guess was right.
  if (!crypto::equal_in_constant_time(sealed, seal(token, rest))) return std::nullopt;
  std::optional<std::string> client;
  // Only the first colon splits, so "a@b:x:y" gives the subject "a@b" and the client "x:y". "a@b:"
  // gives an empty client, which is not the same as none.
  if (const auto second = rest.find(':'); second != rest.npos) {
    client = std::string(rest.substr(second + 1));
    rest = rest.substr(0, second);
  }
  // Tested after the client is cut off, so an "@" in the client name does not count. A sealed
  // subject such as "local" is refused here and cannot pass for the plain secret's subject.
  if (rest.find('@') == rest.npos) return std::nullopt;
  return std::pair{std::string(rest), std::move(client)};
}

std::optional<AuthContext> LocalTokenAuth::context(std::string_view presented) const {
  // The person form is tried first; the plain secret fails its seal check and falls through to the
  // comparison below. Neither form carries an issue time, so that field stays empty.
  if (auto found = person(presented)) {
    return AuthContext{std::move(found->first), std::move(found->second), std::nullopt};
  }
  if (crypto::equal_in_constant_time(presented, token))
    return AuthContext{"local", std::nullopt, std::nullopt};
  return std::nullopt;
}

std::optional<std::string> LocalTokenAuth::verified_email(std::string_view presented) const {
  if (auto found = person(presented)) return std::move(found->first);
  return std::nullopt;
}

// Apart from the keys, the fields are filled in by discover before the object is shared and are
// only read afterwards, so they need no lock. The lock is mutable because cached_key takes it
// through a const reference.
struct OidcAuth::Shared {
  std::string issuer;
  std::string audience;
  std::string jwks_uri;
  std::optional<std::string> userinfo_endpoint;
  mutable async::RwLock lock;
  json::Array keys;  // Guarded by `lock`.
  http::client::Client client;
};

namespace {

// A minute of leeway on the token's times, for clocks that disagree a little.
constexpr std::int64_t kLeewaySeconds = 60;
constexpr std::size_t kMaxDocument = 1 << 20;
// The limit for one whole request. Discovery makes two in turn, so it can take about thirty
// seconds before it fails.
constexpr auto kProviderTimeout = std::chrono::seconds(15);

struct Claims {
  std::string sub;
  std::optional<std::string> client_id;
  std::optional<std::int64_t> iat;

  static constexpr auto fields =
      json::fields(json::field("sub", &Claims::sub), json::field("client_id", &Claims::client_id),
                   json::field("iat", &Claims::iat));
};

struct Discovery {
  std::string jwks_uri;
  std::optional<std::string> userinfo_endpoint;

  static constexpr auto fields =
      json::fields(json::field("jwks_uri", &Discovery::jwks_uri),
                   json::field("userinfo_endpoint", &Discovery::userinfo_endpoint));
};

struct UserInfo {
  std::optional<std::string> email;
  std::optional<bool> email_verified;

  static constexpr auto fields =
      json::fields(json::field("email", &UserInfo::email),
                   json::field("email_verified", &UserInfo::email_verified));
};

// The keys stay raw JSON because jwt::verify takes a key as it was published; fetch_jwks checks
// their shape.
struct KeySet {
  json::Value keys;

  static constexpr auto fields = json::fields(json::field("keys", &KeySet::keys));
};

// Where a GET went wrong: reaching the address, its status, or its body.
enum class Step { send, status, read };

async::Task<std::expected<std::string, std::pair<Step, Error>>> get_text(
    const http::client::Client& client, std::string address, http::Headers headers = {}) {
  using Failed = std::unexpected<std::pair<Step, Error>>;
  auto url = http::Url::parse(address);
  if (!url) co_return Failed({Step::send, std::move(url).error()});
  auto response =
      co_await client.send(http::client::Request{.url = *std::move(url),
                                                 .headers = std::move(headers),
                                                 .options = {.total_timeout = kProviderTimeout}});
  if (!response) co_return Failed({Step::send, std::move(response).error()});
  // Fails before the body is read, so an error page is never parsed as the document that was asked
  // for.
  if (response->status() < 200 || response->status() > 299) {
    co_return Failed({Step::status, Error(std::format("status {}", response->status()))});
  }
  auto body = co_await response->read_all(kMaxDocument);
  if (!body) co_return Failed({Step::read, std::move(body).error()});
  co_return *std::move(body);
}

// The address's JSON as T; `contexts` names each step's failure.
template <class T>
async::Task<Result<T>> get_json(const http::client::Client& client, std::string address,
                                std::array<std::string, 3> contexts, http::Headers headers = {}) {
  auto text = co_await get_text(client, address, std::move(headers));
  if (!text) {
    // The step's number is the index into the contexts, so the order of Step and that of the three
    // texts must stay the same: send 0, status 1, read 2.
    co_return fail(std::move(text.error().second)
                       .context(contexts[static_cast<std::size_t>(text.error().first)]));
  }
  // A body that arrives but does not parse shares the last context with one that could not be
  // read.
  co_return context(json::read<T>(*text), contexts[2]);
}

async::Task<Result<json::Array>> fetch_jwks(const http::client::Client& client,
                                            std::string address) {
  auto set = CO_TRY(
      co_await get_json<KeySet>(client, address,
                                {"fetch OIDC JWKS from " + address,
                                 "OIDC JWKS endpoint returned an error", "parse OIDC JWKS"}));
  const auto malformed = [] { return fail(Error("not a key set").context("parse OIDC JWKS")); };
  if (!set.keys.is_array()) co_return malformed();
  // Each entry must be an object, because cached_key and verify later call get_object on cached
  // keys without asking. An empty array is accepted and simply matches no key id.
  for (const auto& key : set.keys.get_array()) {
    if (!key.is_object()) co_return malformed();
  }
  co_return std::move(set.keys.get_array());
}

const json::Value* member(const json::Object& object, std::string_view key) {
  return object.if_contains(key);
}

// Reads a time claim as whole seconds. A fraction is cut off, so 1700000000.9 gives 1700000000.
// Absent and unusable values, such as a string, both give nothing, so a caller that must tell them
// apart has to look for the member itself.
std::optional<std::int64_t> seconds(const json::Object& claims, std::string_view key) {
  const auto* value = member(claims, key);
  if (value == nullptr) return std::nullopt;
  if (value->is_int64()) return value->get_int64();
  if (value->is_uint64() && value->get_uint64() <= std::numeric_limits<std::int64_t>::max()) {
    return static_cast<std::int64_t>(value->get_uint64());
  }
  // A time beyond the range of whole seconds is no time: converting it would overflow.
  constexpr double kLimit = 9.2e18;
  // The limit lies just below the largest 64-bit value, about 9.223e18, so the cast fits. A NaN
  // fails both comparisons.
  if (value->is_double() && value->get_double() > -kLimit && value->get_double() < kLimit) {
    return static_cast<std::int64_t>(value->get_double());
  }
  return std::nullopt;
}

// The claim may be one string or an array of them. In an array one exact match is enough, and
// entries that are not strings are passed over.
bool names_audience(const json::Object& claims, std::string_view audience) {
  const auto* aud = member(claims, "aud");
  if (aud == nullptr) return false;
  if (aud->is_string()) return aud->get_string() == audience;
  if (!aud->is_array()) return false;
  return std::ranges::any_of(aud->get_array(), [&](const json::Value& one) {
    return one.is_string() && one.get_string() == audience;
  });
}

// Whether the claims are the configured issuer's, for the audience, and in their time.
bool valid_claims(const json::Object& claims, const OidcAuth::Shared& shared) {
  const auto* iss = member(claims, "iss");
  // Compared with the issuer exactly as configured, trailing slashes included; discover strips
  // those only to build the address.
  if (iss == nullptr || !iss->is_string() || iss->get_string() != shared.issuer) return false;
  if (!names_audience(claims, shared.audience)) return false;
  // The leeway moves `now`, never the token's times, which may lie at the ends of their range.
  const auto now = now_ms() / 1000;
  const auto exp = seconds(claims, "exp");
  // With now at 1000, an expiry of 940 still passes and 939 does not. A token without a readable
  // expiry is refused.
  if (!exp || *exp < now - kLeewaySeconds) return false;
  // This claim may be absent, but once present it must be readable. With now at 1000, 1060 passes
  // and 1061 does not.
  if (member(claims, "nbf") != nullptr) {
    const auto nbf = seconds(claims, "nbf");
    if (!nbf || *nbf > now + kLeewaySeconds) return false;
  }
  return true;
}

async::Task<std::optional<json::Value>> cached_key(const OidcAuth::Shared& shared,
                                                   std::string kid) {
  auto reading = co_await shared.lock.read();
  for (const auto& key : shared.keys) {
    const auto* id = member(key.get_object(), "kid");
    // Returns a copy, since the lock is released on return and a refresh may then replace the
    // array that holds the key.
    if (id != nullptr && id->is_string() && id->get_string() == kid) co_return key;
  }
  co_return std::nullopt;
}

}  // namespace

async::Task<Result<OidcAuth>> OidcAuth::discover(std::string issuer, std::string audience) {
  auto shared = std::make_shared<Shared>();
  std::string_view base = issuer;
  while (base.ends_with('/')) base.remove_suffix(1);
  // The base is a view into the issuer, so the address has to be built before the issuer is moved
  // into the shared state.
  const auto address = std::format("{}/.well-known/openid-configuration", base);
  auto document = CO_TRY(
      co_await get_json<Discovery>(shared->client, address,
                                   {"fetch OIDC discovery from " + address,
                                    "OIDC discovery returned an error", "parse OIDC discovery"}));
  // No lock is needed yet, as no other task can see this object. A failure here or above returns
  // before an OidcAuth exists, so each one starts with a fetched key set.
  shared->keys = CO_TRY(co_await fetch_jwks(shared->client, document.jwks_uri));
  shared->issuer = std::move(issuer);
  shared->audience = std::move(audience);
  shared->jwks_uri = std::move(document.jwks_uri);
  shared->userinfo_endpoint = std::move(document.userinfo_endpoint);
  co_return OidcAuth(std::move(shared));
}

async::Task<Result<void>> OidcAuth::refresh() const {
  // The fetch runs before the lock is taken, so other tokens can be checked against the old keys
  // meanwhile. The write lock covers only the replacement, and a failed fetch returns before
  // touching the cache.
  auto keys = CO_TRY(co_await fetch_jwks(shared_->client, shared_->jwks_uri));
  auto writing = co_await shared_->lock.write();
  shared_->keys = std::move(keys);
  co_return Result<void>{};
}

async::Task<std::optional<AuthContext>> OidcAuth::verify(std::string token) const {
  auto decoded = jwt::decode(token);
  if (!decoded) co_return std::nullopt;
  const auto* alg = member(decoded->header, "alg");
  // Only these two public-key signatures are accepted. That shuts out "none" and the HMAC
  // algorithms, where the verifying key would also be the signing key.
  if (alg == nullptr || !alg->is_string() ||
      (alg->get_string() != "RS256" && alg->get_string() != "ES256")) {
    co_return std::nullopt;
  }
  const auto* kid = member(decoded->header, "kid");
  if (kid == nullptr || !kid->is_string()) co_return std::nullopt;
  const std::string id(kid->get_string());
  auto key = co_await cached_key(*shared_, id);
  if (!key) {
    // The provider may have changed its keys since the last fetch. There is one refresh and one
    // more look, and a key id that is still missing ends the check.
    if (!co_await refresh()) co_return std::nullopt;
    key = co_await cached_key(*shared_, id);
    if (!key) co_return std::nullopt;
  }
  // The header's algorithm must also be the key's, so that a key is never used for another.
  const auto* key_alg = member(key->get_object(), "alg");
  // A key that names no algorithm is accepted here. One that names ES256 is refused for a token
  // whose header says RS256.
  if (key_alg != nullptr && (!key_alg->is_string() || key_alg->get_string() != alg->get_string())) {
    co_return std::nullopt;
  }
  // The claims are compared first, being cheaper than the signature, but both must hold before
  // anything from the token is returned.
  if (!valid_claims(decoded->claims, *shared_) || !jwt::verify(token, *key)) co_return std::nullopt;
  auto claims = json::from_value<Claims>(json::Value(decoded->claims));
  if (!claims) co_return std::nullopt;
  co_return AuthContext{std::move(claims->sub), std::move(claims->client_id), claims->iat};
}

async::Task<Result<std::optional<std::string>>> OidcAuth::verified_email(std::string token) const {
  // Having no endpoint is a success without an address; an error is kept for a request that failed
  // or an answer that could not be read.
  if (!shared_->userinfo_endpoint) co_return std::nullopt;
  const auto& address = *shared_->userinfo_endpoint;
  http::Headers headers;
  headers.set("authorization", "Bearer " + token);
  auto info = CO_TRY(co_await get_json<UserInfo>(
      shared_->client, address,
      {"fetch " + address, "the userinfo endpoint returned an error", "parse userinfo"},
      std::move(headers)));
  // An absent flag also differs from true, so only an explicit true lets the address through.
  if (info.email_verified != true || !info.email) co_return std::nullopt;
  co_return std::move(info.email);
}

async::Task<Result<ActiveAuthenticator>> ActiveAuthenticator::from_config(ApiConfig section) {
  switch (section.mode) {
    case ApiMode::dev:
      if (!section.local_token) {
        co_return fail("[api].local_token is required when [api].mode is dev");
      }
      co_return ActiveAuthenticator(LocalTokenAuth{*section.local_token});
    case ApiMode::oidc: {
      if (!section.issuer) co_return fail("[api].issuer is required when [api].mode is oidc");
      if (!section.audience) co_return fail("[api].audience is required when [api].mode is oidc");
      if (!section.client_id) {
        co_return fail("[api].client_id is required when [api].mode is oidc");
      }
      // Discovery is part of building the authenticator, so an unreachable provider makes the
      // configuration fail here and not at the first token.
      auto oidc = CO_TRY(co_await OidcAuth::discover(*section.issuer, *section.audience));
      co_return ActiveAuthenticator(std::move(oidc));
    }
  }
  // Reached only by a value outside the enumerators, since both cases above return.
  co_return fail("[api].mode is not a mode");
}

async::Task<std::optional<AuthContext>> ActiveAuthenticator::authenticate(std::string token) const {
  // The task reads the variant through this object, so the authenticator must outlive the task
  // that is awaited. The local check finishes without waiting on anything.
  if (const auto* local = std::get_if<LocalTokenAuth>(&kind_)) co_return local->context(token);
  co_return co_await std::get<OidcAuth>(kind_).verify(std::move(token));
}

async::Task<Result<std::optional<std::string>>> ActiveAuthenticator::verified_email(
    std::string token) const {
  if (const auto* local = std::get_if<LocalTokenAuth>(&kind_)) {
    co_return local->verified_email(token);
  }
  co_return co_await std::get<OidcAuth>(kind_).verified_email(std::move(token));
}

}  // namespace zarno::server::api
