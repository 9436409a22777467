#include "ravu/core/diagnostics/scrub.hpp"

#include <memory>
#include <optional>

#include "platform/src/regex.hpp"

namespace ravu::diagnostics {
namespace {

constexpr std::string_view redacted = "[redacted]";

// An absolute URL or a path, then its query or fragment; group 1 is what is kept.
constexpr std::string_view url_pattern =
    R"(((?:[a-zA-Z][a-zA-Z0-9+.-]*://|/)[^\s?#<>"']*)[?#][^\s<>"']*)";

// Tried in this order at each position. The key prefixes are those of the framework's own
// credentials: "ravu_ik_" is the crash ingest key, the others are access, refresh and service
// keys.
constexpr std::string_view secret_pattern =
    R"((?i:bearer)[ \t]+[^\s,;<>]+)"
    R"(|(?:eyJ|ravu_ik_|ravu_sk_|zarno_at_|zarno_rt_)[A-Za-z0-9_+/.=\-]+)"
    R"(|[\p{L}\p{N}.!#$%&'*+/=?^_`{|}~\-]+@[\p{L}\p{N}][\p{L}\p{N}.\-]*)"
    R"(|/(?:Users|home)/[^/\s]+)"
    R"(|[A-Za-z]:\\(?i:users)\\[^\\\s]+)"
    R"(|/var/mobile/Containers/Data/Application/[0-9A-Fa-f\-]+)"
    R"(|[A-Za-z0-9_+/\-]{24,}={0,2})";

using platform::regex::bytes;
using platform::regex::Regex;
using platform::regex::Region;

Regex compile(std::string_view pattern) {
  auto compiled = platform::regex::compile(pattern);
  return compiled ? std::move(*compiled) : nullptr;
}

struct Patterns {
  Regex url;
  Regex secret;
};

// Compiled once, on first use; empty pointers when either fails.
const Patterns& patterns() {
  static const Patterns compiled = [] {
    OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
    onig_initialize(encodings, 1);
    return Patterns{compile(url_pattern), compile(secret_pattern)};
  }();
  return compiled;
}

// Every match replaced by the text of `keep_group` (none: nothing) and then "[redacted]".
// Nullopt when the engine fails, for example on text that is not UTF-8.
std::optional<std::string> replace_all(OnigRegex regex, std::string_view text,
                                       std::optional<int> keep_group) {
  Region region(onig_region_new());
  std::string out;
  out.reserve(text.size());
  const OnigUChar* start = bytes(text);
  const OnigUChar* end = start + text.size();
  std::size_t at = 0;
  while (at <= text.size()) {
    const auto found =
        onig_search(regex, start, end, start + at, end, region.get(), ONIG_OPTION_NONE);
    if (found == ONIG_MISMATCH) break;
    if (found < 0) return std::nullopt;
    const auto match_begin = static_cast<std::size_t>(region->beg[0]);
    const auto match_end = static_cast<std::size_t>(region->end[0]);
    out.append(text.substr(at, match_begin - at));
    if (keep_group && region->beg[*keep_group] >= 0) {
      const auto keep_begin = static_cast<std::size_t>(region->beg[*keep_group]);
      out.append(
          text.substr(keep_begin, static_cast<std::size_t>(region->end[*keep_group]) - keep_begin));
    }
    out.append(redacted);
    if (match_end == match_begin) {
      // Neither pattern matches the empty text; step past it all the same.
      if (match_end < text.size()) out.push_back(text[match_end]);
      at = match_end + 1;
    } else {
      at = match_end;
    }
  }
  if (at < text.size()) out.append(text.substr(at));
  return out;
}

}  // namespace

std::string scrub_text(std::string_view text) {
  const auto& compiled = patterns();
  if (!compiled.url || !compiled.secret) return std::string(redacted);
  auto without_queries = replace_all(compiled.url.get(), text, 1);
  if (!without_queries) return std::string(redacted);
  auto scrubbed = replace_all(compiled.secret.get(), *without_queries, std::nullopt);
  return scrubbed ? *std::move(scrubbed) : std::string(redacted);
}

}  // namespace ravu::diagnostics
