/*
 * Builds the two ends of a browser sign-in with an authorization code and PKCE. `pending` makes
 * the secrets of one attempt, `authorize_url` sends the state and a hash of the verifier, and
 * `callback_code` takes the code from the returned address once the state matches. The caller has
 * to keep the same `Pending` until the callback.
 */
#include "src/engine/sign_in.hpp"

#include <format>
#include <optional>
#include <utility>

#include "platform/src/base64.hpp"
#include "platform/src/crypto.hpp"
#include "platform/src/percent.hpp"
#include "src/text/percent_decode.hpp"

namespace zarno::session {
namespace {

std::string url_base64(std::string_view bytes) {
  return platform::base64::encode(bytes, platform::base64::Alphabet::url,
                                  platform::base64::Padding::unpadded);
}

std::string encode(std::string_view text) {
  return platform::percent::encode(text, platform::percent::component);
}

std::string decode(std::string_view text) {
  return *text::percent_decode(text, platform::percent::Plus::space, text::Escapes::lenient);
}

// The value of the first query parameter whose decoded name is `name`.
std::optional<std::string> parameter(std::string_view query, std::string_view name) {
  for (;;) {
    const auto end = query.find('&');
    const auto piece = query.substr(0, end);
    const auto equals = piece.find('=');
    // The name is decoded before the comparison, so an escaped spelling matches too. A piece
    // without "=" counts as present with an empty value.
    if (decode(piece.substr(0, equals)) == name) {
      return equals == std::string_view::npos ? std::string() : decode(piece.substr(equals + 1));
    }
    if (end == std::string_view::npos) return std::nullopt;
    query.remove_prefix(end + 1);
  }
}

}  // namespace

Result<Pending> pending() {
  auto verifier =
      context(platform::crypto::random_bytes(32), "sign-in: secure randomness is unavailable");
  auto state =
      context(platform::crypto::random_bytes(16), "sign-in: secure randomness is unavailable");
  if (!verifier) return fail(std::move(verifier).error());
  if (!state) return fail(std::move(state).error());
  // Unpadded, 32 bytes become 43 characters and 16 become 22, none of which needs escaping in a
  // query.
  return Pending{url_base64(*verifier), url_base64(*state)};
}

std::string authorize_url(const Endpoints& endpoints, const Pending& pending, bool prompt_login) {
  // The hash is taken over the verifier's encoded text, not over its 32 raw bytes, as S256
  // requires; the named local keeps the challenge alive for the views in the table.
  const auto challenge = url_base64(platform::crypto::sha256(pending.verifier));
  std::pair<std::string_view, std::string_view> parameters[] = {
      {"response_type", "code"},
      {"client_id", endpoints.client_id},
      {"redirect_uri", endpoints.redirect_uri},
      {"scope", "openid profile email offline_access"},
      {"code_challenge", challenge},
      {"code_challenge_method", "S256"},
      {"state", pending.state},
      {"resource", endpoints.resource},
      {"prompt", "login"},
  };
  std::string_view base = endpoints.provider;
  while (base.ends_with('/')) base.remove_suffix(1);
  auto url = std::format("{}/auth/oauth2/authorize?", base);
  // Only the last entry is left out without `prompt_login`, so "prompt" has to stay at the end of
  // the table: nine parameters with it, eight without.
  for (std::size_t i = 0; i < std::size(parameters) - (prompt_login ? 0 : 1); ++i) {
    if (i > 0) url += '&';
    url += std::format("{}={}", encode(parameters[i].first), encode(parameters[i].second));
  }
  return url;
}

Result<std::string> callback_code(std::string_view url, std::string_view expected_state) {
  url = url.substr(0, url.find('#'));
  const auto mark = url.find('?');
  const auto query = mark == std::string_view::npos ? std::string_view() : url.substr(mark + 1);

  // The state is checked before the code or an error is read, so an error text from a foreign
  // callback is not passed on either. A missing state never equals the expected one.
  if (parameter(query, "state") != expected_state) {
    return fail("sign-in: the callback state did not match");
  }
  if (auto code = parameter(query, "code"); code && !code->empty()) return *std::move(code);
  for (const auto name : {"error_description", "error"}) {
    if (auto error = parameter(query, name)) return fail(*std::move(error));
  }
  return fail("sign-in: the callback carried no code");
}

}  // namespace zarno::session
