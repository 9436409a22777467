/*
 * Plays the OAuth authorisation code flow with PKCE for the demo. authorize stores a pending code
 * with its challenge and redirect address, and token exchanges that code, or a refresh token, for
 * a grant. Each grant carries the same access token and a fresh refresh token. Codes and refresh
 * tokens live in memory under one mutex, so a restart forgets them and clients must sign in again.
 */
#include "tools/demo-service/src/sign_in.hpp"

#include <format>
#include <optional>
#include <utility>

#include "platform/src/base64.hpp"
#include "platform/src/crypto.hpp"
#include "platform/src/json/record.hpp"
#include "platform/src/percent.hpp"

namespace zarno::demo_service {
namespace {

// The answer of a successful token request.
struct GrantBody {
  std::string access_token;
  std::string token_type;
  std::string refresh_token;
  // In seconds.
  std::int64_t expires_in = 0;

  static constexpr auto fields =
      json::fields(json::field("access_token", &GrantBody::access_token),
                   json::field("token_type", &GrantBody::token_type),
                   json::field("refresh_token", &GrantBody::refresh_token),
                   json::field("expires_in", &GrantBody::expires_in));
};

// The answer of a refused token or authorisation request.
struct OAuthError {
  std::string error;
  std::string error_description;

  static constexpr auto fields =
      json::fields(json::field("error", &OAuthError::error),
                   json::field("error_description", &OAuthError::error_description));
};

// Builds the OAuth error body that every refusal here uses. The no-store header keeps an answer to
// one attempt from being replayed by a cache for the next.
http::Response refused(std::string_view error, std::string description, int status = 400) {
  auto response =
      http::Response::json(OAuthError{std::string(error), std::move(description)}, status);
  response.headers().set("cache-control", "no-store");
  return response;
}

// The encoding that PKCE prescribes for an S256 challenge, which lets exchange_code compare the
// two as plain text. It also suits secrets, as 32 bytes become 43 characters with no '+', '/' or
// '='.
std::string url_base64(std::string_view bytes) {
  return base64::encode(bytes, base64::Alphabet::url, base64::Padding::unpadded);
}

// The stand-in signs in whoever asks, with no credentials: it answers only a caller on this
// machine (or in the process), never one from another.
bool from_this_machine(const http::Request& request) {
  const auto& peer = request.peer();
  return peer.empty() || peer.starts_with("127.") || peer.starts_with("[::1]:");
}

http::Response elsewhere() {
  return refused("access_denied", "the demo's stand-in sign-in answers only on this machine", 403);
}

}  // namespace

SignIn::SignIn(std::string access_token, const async::Clock& clock)
    : access_token_(std::move(access_token)), clock_(clock) {}

http::Router SignIn::routes(std::shared_ptr<SignIn> provider) {
  http::Router router;
  // Each handler holds its own share of the provider, which therefore lives as long as the routes
  // do. The caller's address is checked before anything in the request is parsed.
  router.route("GET", kAuthorizePath,
               [provider](http::Request request) -> http::Task<http::Response> {
                 if (!from_this_machine(request)) co_return elsewhere();
                 auto query = request.query();
                 if (!query) co_return refused("invalid_request", query.error().text());
                 co_return provider->authorize(*query);
               });
  router.route("POST", kTokenPath, [provider](http::Request request) -> http::Task<http::Response> {
    if (!from_this_machine(request)) co_return elsewhere();
    const auto& body = request.body();
    if (!body) co_return refused("invalid_request", body.error().text());
    co_return provider->token(*body);
  });
  return router;
}

Result<std::string> SignIn::new_secret() const { return url_base64(TRY(crypto::random_bytes(32))); }

http::Response SignIn::authorize(const http::Query& query) {
  // Refusals are answered here rather than at the callback, so that a faulty client sees them.
  const auto redirect_uri = query.get("redirect_uri");
  if (!redirect_uri || redirect_uri->empty()) {
    return refused("invalid_request", "the request names no redirect_uri");
  }
  // A missing parameter compares unequal to the text, so it is refused like a wrong one. The same
  // holds for code_challenge_method below.
  if (query.get("response_type") != "code") {
    return refused("unsupported_response_type", "only the code flow is offered");
  }
  const auto challenge = query.get("code_challenge");
  if (!challenge || challenge->empty() || query.get("code_challenge_method") != "S256") {
    return refused("invalid_request", "an S256 code challenge is required");
  }
  // Made before the lock is taken, so that other requests don't wait on the random source.
  auto code = new_secret();
  if (!code) return refused("server_error", code.error().text(), 500);
  {
    std::lock_guard lock(mutex_);
    // Codes that were never exchanged are cleared out here, at the next authorisation. The
    // comparison matches the one in exchange_code: a code is expired from the very instant of its
    // expiry.
    std::erase_if(codes_,
                  [now = clock_.now()](const auto& entry) { return entry.second.expires <= now; });
    // The challenge and the address are kept with the code, because the exchange must prove that
    // it comes from the client that began the sign-in.
    codes_.emplace(*code, Pending{std::string(*challenge), std::string(*redirect_uri),
                                  clock_.now() + kCodeLifetime});
  }
  // A redirect address that already has a query is extended rather than given a second '?': "/cb"
  // becomes "/cb?code=..." and "/cb?x=1" becomes "/cb?x=1&code=...".
  auto location = std::format("{}{}code={}", *redirect_uri, redirect_uri->contains('?') ? '&' : '?',
                              percent::encode(*code, percent::unreserved));
  // The state goes back to the client, which uses it to match the callback to its own request. It
  // is encoded again so that a '&' or '=' within it can't split the query.
  if (auto state = query.get("state"))
    location += std::format("&state={}", percent::encode(*state, percent::unreserved));
  http::Response response(302);
  response.headers().set("location", location);
  response.headers().set("cache-control", "no-store");
  return response;
}

http::Response SignIn::token(std::string_view form) {
  auto fields = http::parse_query(form);
  if (!fields) return refused("invalid_request", fields.error().text());
  const auto grant_type = fields->get("grant_type");
  if (grant_type == "authorization_code") return exchange_code(*fields);
  if (grant_type == "refresh_token") return exchange_refresh(*fields);
  // A request with no grant_type ends here too.
  return refused("unsupported_grant_type", "the grant type is neither a code nor a refresh token");
}

http::Response SignIn::exchange_code(const http::Query& form) {
  const auto code = form.get("code").value_or("");
  std::optional<Pending> pending;
  {
    std::lock_guard lock(mutex_);
    // A code is spent by its first exchange, whether that succeeds or not.
    if (auto found = codes_.find(code); found != codes_.end()) {
      // Finding and erasing under one lock means that of two exchanges racing with the same code,
      // one gets it. The entry is moved out so that the checks below run without the lock.
      pending = std::move(found->second);
      codes_.erase(found);
    }
  }
  if (!pending || pending->expires <= clock_.now()) {
    return refused("invalid_grant", "the code is unknown, spent or expired");
  }
  // The address must be the same text as in the authorisation request; leaving it out is refused
  // as well.
  if (form.get("redirect_uri") != pending->redirect_uri) {
    return refused("invalid_grant", "the redirect_uri differs from the authorisation request's");
  }
  const auto verifier = form.get("code_verifier").value_or("");
  // The client sent the hash first and shows the verifier only now, so a code caught on its way
  // through the redirect is of no use without it.
  if (!crypto::equal_in_constant_time(url_base64(crypto::sha256(verifier)), pending->challenge)) {
    return refused("invalid_grant", "the code verifier does not match the challenge");
  }
  return grant();
}

http::Response SignIn::exchange_refresh(const http::Query& form) {
  const auto refresh = form.get("refresh_token").value_or("");
  {
    std::lock_guard lock(mutex_);
    auto found = refresh_tokens_.find(refresh);
    if (found == refresh_tokens_.end()) {
      return refused("invalid_grant", "the refresh token is unknown or was replaced");
    }
    // A refresh token works once: the grant below brings its replacement. The lock is held from
    // the search to the erasure, so two requests can't both spend it.
    refresh_tokens_.erase(found);
  }
  return grant();
}

// Call it with mutex_ released: it takes the lock itself, and a std::mutex can't be locked twice
// by one thread.
http::Response SignIn::grant() {
  auto refresh = new_secret();
  if (!refresh) return refused("server_error", refresh.error().text(), 500);
  {
    std::lock_guard lock(mutex_);
    // Stored by copy before the response below moves the text away. No expiry is kept with it, so
    // it stays valid until it is spent or the provider goes.
    refresh_tokens_.insert(*refresh);
  }
  auto response = http::Response::json(
      GrantBody{access_token_, "Bearer", *std::move(refresh), kGrantLifetimeSeconds});
  response.headers().set("cache-control", "no-store");
  return response;
}

}  // namespace zarno::demo_service
