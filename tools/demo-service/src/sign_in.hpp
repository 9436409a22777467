#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "platform/src/async/clock.hpp"
#include "platform/src/error.hpp"
#include "platform/src/http/router.hpp"

namespace zarno::demo_service {

// The sign-in provider as the desktop meets it, standing in for a real one: the authorisation
// endpoint signs anyone in at once and redirects to the client's callback with a code, and the
// token endpoint exchanges a code (checking its S256 challenge) or a refresh token for a grant
// whose access token is the service's own bearer token. Codes are single-use and expire after
// `kCodeLifetime`. It is the demo service's alone, and its routes answer only callers on this
// machine: it signs in whoever asks. Shared by the routes it makes; any thread may call it.
class SignIn {
 public:
  static constexpr std::string_view kAuthorizePath = "/auth/oauth2/authorize";
  static constexpr std::string_view kTokenPath = "/auth/oauth2/token";
  static constexpr auto kCodeLifetime = std::chrono::minutes(1);
  // The `expires_in` of every grant: the bearer token itself never expires, but the desktop
  // should still exercise its renewal.
  static constexpr std::int64_t kGrantLifetimeSeconds = 3600;

  // A provider that hands out `access_token`, with codes timed by `clock`, which must outlive it.
  SignIn(std::string access_token, const async::Clock& clock);

  // The two endpoints as routes over this provider, which they share.
  static http::Router routes(std::shared_ptr<SignIn> provider);

  // The redirect of an authorisation request with this query.
  http::Response authorize(const http::Query& query);
  // The grant, or the OAuth error, for a token request with this form body.
  http::Response token(std::string_view form);

 private:
  struct Pending {
    std::string challenge;
    std::string redirect_uri;
    async::Clock::Instant expires;
  };

  Result<std::string> new_secret() const;
  http::Response grant();
  http::Response exchange_code(const http::Query& form);
  http::Response exchange_refresh(const http::Query& form);

  const std::string access_token_;
  const async::Clock& clock_;
  std::mutex mutex_;  // Guards the codes and refresh tokens.
  std::map<std::string, Pending, std::less<>> codes_;
  std::set<std::string, std::less<>> refresh_tokens_;
};

}  // namespace zarno::demo_service
