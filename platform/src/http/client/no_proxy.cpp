/*
 * Decides whether a destination is exempt from the proxy by holding its lowercased host against
 * each entry of a comma-separated list. Each piece is trimmed and split into a host and an
 * optional port; a piece that cannot be used is skipped, and the first match ends the search.
 */
#include "platform/src/http/client/no_proxy.hpp"

#include <charconv>
#include <optional>
#include <ranges>
#include <string>

#include "platform/src/text.hpp"

namespace platform::http::client {
namespace {

struct Entry {
  std::string_view host;
  std::optional<std::uint16_t> port;
};

// One entry of the list, split into its host and its port; a port that does not parse leaves the
// entry unusable.
std::optional<Entry> entry_of(std::string_view text) {
  std::string_view host = text, port;
  if (text.starts_with('[')) {
    const auto close = text.find(']');
    if (close == text.npos) return std::nullopt;
    host = text.substr(1, close - 1);
    // For "[::1]:8080" the host is "::1" and the rest ":8080", which gives port "8080".
    const auto rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (!rest.starts_with(':')) return std::nullopt;
      port = rest.substr(1);
    }
  } else if (const auto colon = text.find(':'); colon != text.npos) {
    // More than one colon is a bare IPv6 address, which has no port.
    if (text.find(':', colon + 1) == text.npos) {
      host = text.substr(0, colon);
      port = text.substr(colon + 1);
    }
  }
  Entry entry{host, std::nullopt};
  if (!port.empty()) {
    std::uint16_t number = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    // A number above 65535 fails to parse, and the end check refuses trailing characters, as in
    // "80x". An empty port, as in "host:", never gets here and covers all ports.
    if (error != std::errc{} || end != port.data() + port.size()) return std::nullopt;
    entry.port = number;
  }
  return entry;
}

}  // namespace

bool bypasses_proxy(std::string_view no_proxy, std::string_view host, std::uint16_t port) {
  std::string name = text::ascii_lower(host);
  if (name.ends_with('.')) name.pop_back();
  for (const auto piece : std::views::split(no_proxy, ',')) {
    const std::string_view trimmed = text::trim(std::string_view(piece));
    if (trimmed == "*") return true;
    const auto entry = entry_of(trimmed);
    if (!entry || entry->host.empty()) continue;
    if (entry->port && *entry->port != port) continue;
    std::string wanted = text::ascii_lower(entry->host);
    if (wanted.starts_with('.')) wanted.erase(0, 1);
    if (wanted.ends_with('.')) wanted.pop_back();
    if (wanted.empty()) continue;
    if (name == wanted) return true;
    // The character before the suffix must be a dot: "example.com" covers "api.example.com" but
    // not "myexample.com".
    if (name.size() > wanted.size() && name.ends_with(wanted) &&
        name[name.size() - wanted.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

}  // namespace platform::http::client
