/*
 * Decides whether texts fit patterns and takes URLs and arguments apart, without allocating shared
 * state. Globs are matched in two layers: one walks whole segments and handles "**", the other
 * compares a single segment with "*" and "?". The URL splitter cuts off the authority first and
 * then reads host, port and path from the pieces. Both slash characters end a segment in the glob
 * and traversal checks, which share one segment finder.
 */
#include "ravu/core/security/matching.hpp"

#include <charconv>

#include "platform/src/text.hpp"

namespace ravu::security {
namespace {

std::size_t segment_end(std::string_view text, std::size_t from) {
  std::size_t end = text.find_first_of("/\\", from);
  return end == std::string_view::npos ? text.size() : end;
}

// One pattern segment against one text segment, neither holding a separator.
bool match_segment(std::string_view pattern, std::string_view text) {
  // `star` remembers the last "*" and `mark` where its run ends in the text. With "a*c" against
  // "abcc", the "*" first takes nothing, then "b", then "bc", until the final "c" fits.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last "*" takes one more byte, and matching resumes right after it.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Matches the pattern from the segment starting at `p` against the text from the segment
// starting at `t`; `exhausted` says the text has no segment left.
bool match_from(std::string_view pattern, std::size_t p, std::string_view text, std::size_t t,
                bool exhausted) {
  // `exhausted` is needed because `t` equals the text's size in two cases: "dir/" still has an
  // empty last segment there, while "dir" has none left.
  std::size_t end = segment_end(pattern, p);
  std::string_view segment = pattern.substr(p, end - p);
  bool last = end == pattern.size();
  if (segment == "**") {
    if (last) return true;
    if (exhausted) return match_from(pattern, end + 1, text, t, true);
    // Lets "**" take no segment, then one more each round. Once it has taken the last one, the
    // rest of the pattern must match with nothing left.
    for (;;) {
      if (match_from(pattern, end + 1, text, t, false)) return true;
      std::size_t next = segment_end(text, t);
      if (next == text.size()) return match_from(pattern, end + 1, text, text.size(), true);
      t = next + 1;
    }
  }
  if (exhausted) return false;
  std::size_t text_end = segment_end(text, t);
  bool text_last = text_end == text.size();
  if (!match_segment(segment, text.substr(t, text_end - t))) return false;
  if (last) return text_last;
  if (!text_last) return match_from(pattern, end + 1, text, text_end + 1, false);
  std::size_t after = segment_end(pattern, end + 1);
  if (pattern.substr(end + 1, after - end - 1) != "**") return false;
  return match_from(pattern, end + 1, text, text.size(), true);
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// "*", or an optional "+" and decimal digits up to 65535.
bool parse_port(std::string_view text, UrlParts& parts) {
  if (text == "*") {
    parts.port_wildcard = true;
    return true;
  }
  // std::from_chars accepts no leading "+", so it is dropped first; a lone "+" then fails as
  // empty.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return false;
  std::uint16_t port = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  // "65536" overflows the 16-bit type and reports an error; "80x" stops early, which the end
  // pointer shows.
  if (error != std::errc() || end != text.data() + text.size()) return false;
  parts.port = port;
  return true;
}

// Moves `at` past one dot, one byte plain or three bytes encoded, and leaves it alone otherwise.
// It never passes the end, so `substr` cannot throw.
bool is_dot_unit(std::string_view text, std::size_t& at) {
  if (at < text.size() && text[at] == '.') {
    at += 1;
    return true;
  }
  if (text.substr(at, 3) == "%2e" || text.substr(at, 3) == "%2E") {
    at += 3;
    return true;
  }
  return false;
}

bool is_two_dots(std::string_view segment) {
  std::size_t at = 0;
  // ".%2e" moves `at` to 1 and then 4, the full length; "..." stops at 2 of 3 and is no match.
  return is_dot_unit(segment, at) && is_dot_unit(segment, at) && at == segment.size();
}

}  // namespace

bool match_segments(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  return match_from(pattern, 0, text, 0, false);
}

std::optional<UrlParts> parse_url_parts(std::string_view url) {
  std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return std::nullopt;
  UrlParts parts;
  parts.scheme = url.substr(0, scheme_end);
  std::string_view rest = url.substr(scheme_end + 3);
  // The authority ends at the first of these, so an "@" or ":" further on in the path or query has
  // no effect on the checks below.
  std::size_t authority_end = rest.find_first_of("/?#");
  if (authority_end == std::string_view::npos) authority_end = rest.size();
  std::string_view authority = rest.substr(0, authority_end);
  if (authority.empty() || authority.contains('@')) return std::nullopt;

  if (authority.starts_with('[')) {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    parts.host = authority.substr(1, close - 1);
    // Colons inside the brackets belong to the host: "[::1]:80" gives "::1" and port 80. Only a
    // port may follow the bracket.
    std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !(after.starts_with(':') && parse_port(after.substr(1), parts))) {
      return std::nullopt;
    }
  } else {
    std::size_t colon = authority.find(':');
    if (colon == std::string_view::npos) {
      parts.host = authority;
    } else {
      std::string_view host = authority.substr(0, colon), port = authority.substr(colon + 1);
      if (host.empty() || port.empty() || port.contains(':') || !parse_port(port, parts)) {
        return std::nullopt;
      }
      parts.host = host;
    }
  }

  std::string_view tail = rest.substr(authority_end);
  std::string_view path = tail.substr(0, tail.find_first_of("?#"));
  parts.path = path.empty() ? "/" : path;
  return parts;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  std::string lower = platform::text::ascii_lower(scheme);
  if (lower == "http" || lower == "ws") return 80;
  if (lower == "https" || lower == "wss") return 443;
  return std::nullopt;
}

bool is_valid_http_token(std::string_view text) {
  constexpr std::string_view symbols = "!#$%&'*+-.^_`|~";
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && !symbols.contains(c)) return false;
  }
  return true;
}

bool http_header_pattern_matches(std::string_view pattern, std::string_view name) {
  // The glob compares bytes exactly, so both sides are lowered first: "X-Custom-*" admits
  // "x-custom-id".
  std::string lower_pattern = platform::text::ascii_lower(pattern),
              lower_name = platform::text::ascii_lower(name);
  return lower_pattern == lower_name || match_segments(lower_pattern, lower_name);
}

bool contains_traversal_component(std::string_view path) {
  // `<=` also visits the segment after a trailing separator. Nothing is resolved, so "a/b/.."
  // counts although it stays below "a".
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = segment_end(path, start);
    if (is_two_dots(path.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

bool is_url_argument(std::string_view text) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_ascii_letter(text[0])) return false;
  if (colon == 1) return text.substr(2).starts_with("//");
  for (char c : text.substr(1, colon - 1)) {
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace ravu::security
