#include "server/src/api/auth.hpp"

#include "platform/src/crypto.hpp"
#include "platform/src/text.hpp"

namespace zarno::server::api {

std::optional<std::string_view> bearer(const http::Headers& headers) {
  constexpr std::string_view scheme = "Bearer ";
  const auto value = headers.get("authorization");
  if (!value || !text::is_printable_ascii_or_tab(*value) || !value->starts_with(scheme))
    return std::nullopt;
  const auto token = value->substr(scheme.size());
  if (token.empty()) return std::nullopt;
  return token;
}

std::optional<std::pair<std::string, std::optional<std::string>>> LocalTokenAuth::person(
    std::string_view presented) const {
  const auto colon = presented.find(':');
  if (colon == presented.npos) return std::nullopt;
  const auto secret = presented.substr(0, colon);
  auto rest = presented.substr(colon + 1);
  std::optional<std::string> client;
  if (const auto second = rest.find(':'); second != rest.npos) {
    client = std::string(rest.substr(second + 1));
    rest = rest.substr(0, second);
  }
  if (!crypto::equal_in_constant_time(secret, token)) return std::nullopt;
  if (rest.find('@') == rest.npos) return std::nullopt;
  return std::pair{std::string(rest), std::move(client)};
}

std::optional<AuthContext> LocalTokenAuth::context(std::string_view presented) const {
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

Result<ActiveAuthenticator> ActiveAuthenticator::from_config(const ApiConfig& section) {
  switch (section.mode) {
    case ApiMode::dev:
      if (!section.local_token) {
        return fail("[api].local_token is required when [api].mode is dev");
      }
      return ActiveAuthenticator(LocalTokenAuth{*section.local_token});
    case ApiMode::oidc:
      if (!section.issuer) return fail("[api].issuer is required when [api].mode is oidc");
      if (!section.audience) return fail("[api].audience is required when [api].mode is oidc");
      if (!section.client_id) return fail("[api].client_id is required when [api].mode is oidc");
      return fail("[api].mode oidc is not supported by this server yet");
  }
  return fail("[api].mode is not a mode");
}

std::optional<AuthContext> ActiveAuthenticator::authenticate(std::string_view token) const {
  return std::visit([&](const auto& kind) { return kind.context(token); }, kind_);
}

std::optional<std::string> ActiveAuthenticator::verified_email(std::string_view token) const {
  return std::visit([&](const auto& kind) { return kind.verified_email(token); }, kind_);
}

}  // namespace zarno::server::api
