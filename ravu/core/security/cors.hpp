#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ravu/core/config/window.hpp"

// The web origins that may open the stream transport's WebSocket: the development server and the
// windows loaded over HTTP. Built once at start-up; afterwards read by any thread.
namespace ravu::cors {

// A URL split for its origin. Unlike the grant matcher's splitter, user information is dropped
// rather than refused, and the last ":" separates the port.
struct SplitUrl {
  std::string scheme;
  std::string host;  // without the brackets of an IPv6 literal
  std::optional<std::uint16_t> port;
  bool non_default_port = false;  // a port that is not the scheme's own (80 or 443)
  std::string rest;               // what follows the authority
};

// The URL's parts, or none: no "://" or nothing before it, an empty host, an unclosed "[", or a
// port that is empty, a lone sign, not decimal or above 65535.
std::optional<SplitUrl> split_url(std::string_view url);

// "scheme://host[:port]" in lower case, the port only when it is not the scheme's own; none for
// a URL that does not split.
std::optional<std::string> normalize_origin(std::string_view url);

// Origins in the order they were first added, each once.
class CorsAllowlist {
 public:
  // Adds the URL's origin. The application's own scheme "ravu" is never listed and counts as
  // success; only a URL that does not split fails.
  bool add_url(std::string_view url);

  const std::vector<std::string>& origins() const { return origins_; }

 private:
  std::vector<std::string> origins_;
};

// The development origin first, then the origins of the windows whose URL begins with "http://"
// or "https://", in configuration order. A URL that does not split is skipped with one line on
// standard error.
CorsAllowlist populate_cors_allowlist(std::optional<std::string_view> development_url,
                                      std::span<const config::WindowConfig> windows);

}  // namespace ravu::cors
