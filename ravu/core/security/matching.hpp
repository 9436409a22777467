#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The matching rules on which every grant decision rests: segment globs, the parts of a request
// URL, HTTP tokens and header patterns, path traversal. Pure functions; any thread may call them.
namespace ravu::security {

// Whether the glob matches the whole text. "/" and "\" separate segments in both; "**" matches
// any number of whole segments (none included), "*" any run within a segment, "?" one byte.
// Bytes compare exactly. So "dir/**" matches "dir" itself, and "dir/*" matches "dir/" but not
// "dir". An empty pattern matches only the empty text.
bool match_segments(std::string_view pattern, std::string_view text);

// The parts of a request URL that a grant looks at.
struct UrlParts {
  std::string scheme;
  std::string host;  // without the brackets of an IPv6 literal
  std::string path;  // "/" when the URL has none; no query or fragment
  std::optional<std::uint16_t> port;
  bool port_wildcard = false;  // the port was written "*"
};

// Splits "scheme://host[:port]/path?query#fragment", or gives none: no scheme, an empty host,
// user information ("@"), a second ":" outside brackets, or a port that is neither "*" nor a
// number up to 65535 (with an optional "+").
std::optional<UrlParts> parse_url_parts(std::string_view url);

// The port a scheme implies: 80 for http and ws, 443 for https and wss, in any letter case.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// Whether the text is an HTTP token: non-empty, only letters, digits and !#$%&'*+-.^_`|~
bool is_valid_http_token(std::string_view text);

// Whether a header-name pattern admits the name: equal in any ASCII case, or matching as a glob
// once both are lower-cased.
bool http_header_pattern_matches(std::string_view pattern, std::string_view name);

// Whether some "/"- or "\"-separated segment of the path is "..", with either dot possibly
// written "%2e" or "%2E".
bool contains_traversal_component(std::string_view path);

// Whether a command-line argument is a URL rather than a file: a scheme of a letter followed by
// letters, digits, "+", "-" or ".", then ":"; a one-letter scheme (a drive letter) only with
// "//" after the ":".
bool is_url_argument(std::string_view text);

}  // namespace ravu::security
