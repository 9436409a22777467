#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/src/error.hpp"
#include "platform/src/http/headers.hpp"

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

// The local secret shared with the desktop. The secret alone signs in as "local"; the secret, a
// colon, an e-mail address and optionally a colon and a client name sign in as that address.
struct LocalTokenAuth {
  std::string token;

  // The (subject, client) of a token of the second form whose secret is right and whose subject
  // holds an "@"; nothing otherwise.
  std::optional<std::pair<std::string, std::optional<std::string>>> person(
      std::string_view presented) const;

  // The caller a token identifies, or nothing.
  std::optional<AuthContext> context(std::string_view presented) const;

  // The e-mail address a token names: the subject of the second form; the plain secret names none.
  std::optional<std::string> verified_email(std::string_view presented) const;
};

// The authenticator a server checks bearer tokens with. Built once with the router; copies share
// what they hold. Signing in through an identity provider is a second kind still to come.
class ActiveAuthenticator {
 public:
  explicit ActiveAuthenticator(LocalTokenAuth local) : kind_(std::move(local)) {}

  // The authenticator of an [api] section, or the configuration's fault: each mode's required
  // fields are named in the error, the OpenID Connect fields in the order issuer, audience,
  // client id.
  static Result<ActiveAuthenticator> from_config(const ApiConfig& section);

  // The caller a token identifies, or nothing.
  std::optional<AuthContext> authenticate(std::string_view token) const;
  std::optional<std::string> verified_email(std::string_view token) const;

 private:
  std::variant<LocalTokenAuth> kind_;
};

}  // namespace zarno::server::api
