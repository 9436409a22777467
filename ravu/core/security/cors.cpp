/*
 * Turns URLs into normalized origins and collects them in a list without duplicates. split_url
 * cuts a URL into its parts, normalize_origin joins them again in one spelling, and add_url stores
 * the result, so that the same origin written in two ways meets itself as equal text.
 * populate_cors_allowlist feeds the list and logs each URL that does not split.
 */
#include "ravu/core/security/cors.hpp"

#include <algorithm>
#include <charconv>
#include <format>

#include "platform/src/log.hpp"
#include "platform/src/text.hpp"

namespace ravu::cors {
namespace {

// One leading "+" is accepted, so "+8080" gives 8080. The number must use up the whole text and
// fit 16 bits: "80a" and "65536" give none, and the emptiness test also catches a lone "+".
std::optional<std::uint16_t> port_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint16_t port = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return port;
}

bool is_default_port(std::string_view scheme, std::uint16_t port) {
  std::string lower = platform::text::ascii_lower(scheme);
  return ((lower == "http" || lower == "ws") && port == 80) ||
         ((lower == "https" || lower == "wss") && port == 443);
}

}  // namespace

std::optional<SplitUrl> split_url(std::string_view url) {
  std::size_t separator = url.find("://");
  if (separator == std::string_view::npos || separator == 0) return std::nullopt;
  SplitUrl parts;
  parts.scheme = url.substr(0, separator);
  std::string_view after = url.substr(separator + 3);
  std::size_t authority_end = std::min(after.find_first_of("/?#"), after.size());
  std::string_view authority = after.substr(0, authority_end);
  parts.rest = after.substr(authority_end);
  // The last "@" ends the user information, so an "@" inside a password does not end up in the
  // host.
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }

  std::optional<std::string_view> port;
  // Brackets come first because an IPv6 literal has colons of its own: "[::1]:8080" gives the host
  // "::1" and the port 8080.
  if (authority.starts_with('[')) {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    parts.host = authority.substr(1, close - 1);
    std::string_view tail = authority.substr(close + 1);
    if (!tail.empty()) {
      if (!tail.starts_with(':')) return std::nullopt;
      port = tail.substr(1);
    }
  } else if (std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    parts.host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  } else {
    parts.host = authority;
  }
  if (port) {
    parts.port = port_number(*port);
    if (!parts.port) return std::nullopt;
    parts.non_default_port = !is_default_port(parts.scheme, *parts.port);
  }
  if (parts.host.empty()) return std::nullopt;
  return parts;
}

std::optional<std::string> normalize_origin(std::string_view url) {
  auto parts = split_url(url);
  if (!parts) return std::nullopt;
  std::string host = platform::text::ascii_lower(parts->host);
  // split_url took the brackets off; without them the address's colons would run into the port's.
  if (host.contains(':')) host = std::format("[{}]", host);
  std::string origin = std::format("{}://{}", platform::text::ascii_lower(parts->scheme), host);
  if (parts->non_default_port) origin += std::format(":{}", *parts->port);
  return origin;
}

bool CorsAllowlist::add_url(std::string_view url) {
  std::size_t separator = url.find("://");
  if (separator != std::string_view::npos &&
      platform::text::ascii_lower(url.substr(0, separator)) == "ravu") {
    return true;
  }
  auto origin = normalize_origin(url);
  if (!origin) return false;
  if (std::ranges::find(origins_, *origin) == origins_.end()) origins_.push_back(*origin);
  return true;
}

CorsAllowlist populate_cors_allowlist(std::optional<std::string_view> development_url,
                                      std::span<const config::WindowConfig> windows) {
  CorsAllowlist allowlist;
  auto add = [&](std::string_view url) {
    if (!allowlist.add_url(url)) {
      log::warn("ravu", std::format("CORS allowlist skipping unparseable url '{}'", url));
    }
  };
  if (development_url) add(*development_url);
  for (const config::WindowConfig& window : windows) {
    if (window.url.starts_with("http://") || window.url.starts_with("https://")) add(window.url);
  }
  return allowlist;
}

}  // namespace ravu::cors
