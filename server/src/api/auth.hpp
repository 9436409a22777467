#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "platform/src/http/headers.hpp"
#include "platform/src/http/request.hpp"

namespace zarno::server::api {

// Who called: the sign-in subject, the client the token was issued to, and when it was issued
// (Unix seconds). Put in the request's extensions by authentication.
struct AuthContext {
  std::string sub;
  std::optional<std::string> client_id;
  std::optional<std::int64_t> iat;

  bool operator==(const AuthContext&) const = default;
};

// Which authenticator the [api] section asks for.
enum class ApiMode { dev, oidc };

// The [api] section of the server configuration. No field has a default: an absent field stays
// absent, and which fields a mode requires is checked when the authenticator is built.
struct ApiConfig {
  ApiMode mode = ApiMode::dev;
  std::optional<std::string> local_token;
  std::optional<std::string> issuer;
  std::optional<std::string> audience;
  std::optional<std::string> client_id;
};

// The token of an "authorization" header that reads exactly "Bearer " and the token, all of it
// printable ASCII or tab; nothing otherwise, and nothing for an empty token. Pure.
std::optional<std::string_view> bearer(const http::Headers& headers);

// The local secret shared with the desktop. The secret alone signs in as "local". A person's
// token is the seal of the person under the secret, a colon, an e-mail address and optionally a
// colon and a client name, and signs in as that address: whoever holds one person's token cannot
// make another's from it.
struct LocalTokenAuth {
  std::string token;

  // The token of the person (and client) under the secret `token`.
  static std::string person_token(std::string_view token, std::string_view email,
                                  std::optional<std::string_view> client = std::nullopt);

  // The (subject, client) of a person's token whose seal is right and whose subject holds an
  // "@"; nothing otherwise.
  std::optional<std::pair<std::string, std::optional<std::string>>> person(
      std::string_view presented) const;

  // The caller a token identifies, or nothing.
  std::optional<AuthContext> context(std::string_view presented) const;

  // The e-mail address a token names: the subject of the second form; the plain secret names none.
  std::optional<std::string> verified_email(std::string_view presented) const;
};

// Signing in through an OpenID Connect provider: tokens signed with RS256 or ES256 by a key of the
// provider's published set, for the configured issuer and audience, and not expired (a minute of
// leeway). The key set is fetched at discovery and again only for a key id it lacks. Copies share
// the key set and the HTTP client; any thread may use them.
class OidcAuth {
 public:
  // Reads the issuer's discovery document (the issuer without its trailing slashes, then
  // "/.well-known/openid-configuration") and fetches its key set.
  static async::Task<Result<OidcAuth>> discover(std::string issuer, std::string audience);

  // The claims of a token that passes every check; nothing, without saying why, otherwise.
  async::Task<std::optional<AuthContext>> verify(std::string token) const;

  // The verified address the provider's userinfo endpoint gives for the token; nothing without an
  // endpoint or an address it vouches for.
  async::Task<Result<std::optional<std::string>>> verified_email(std::string token) const;

  // Fetches the key set again and puts it in place of the cached one; a failure keeps the cache.
  async::Task<Result<void>> refresh() const;

  struct Shared;

 private:
  explicit OidcAuth(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  std::shared_ptr<Shared> shared_;
};

// The authenticator a server checks bearer tokens with: the local secret or an OpenID Connect
// provider. Built once with the router; copies share what they hold.
class ActiveAuthenticator {
 public:
  explicit ActiveAuthenticator(LocalTokenAuth local) : kind_(std::move(local)) {}
  explicit ActiveAuthenticator(OidcAuth oidc) : kind_(std::move(oidc)) {}

  // The authenticator of an [api] section, or the configuration's fault: each mode's required
  // fields are named in the error, the OpenID Connect fields in the order issuer, audience,
  // client id; then the provider's discovery.
  static async::Task<Result<ActiveAuthenticator>> from_config(ApiConfig section);

  // The caller a token identifies, or nothing.
  async::Task<std::optional<AuthContext>> authenticate(std::string token) const;
  // The e-mail address the token's sign-in vouches for, for a first sign-in.
  async::Task<Result<std::optional<std::string>>> verified_email(std::string token) const;

 private:
  std::variant<LocalTokenAuth, OidcAuth> kind_;
};

}  // namespace zarno::server::api
