/*
 * Edits content security policies as text, by walking their directives and copying them with
 * additions. build_asset_csp_header drives the work: it adds the stream source, hashes the page's
 * inline scripts and styles, and rebuilds the policy with those hashes. The body it hashes must be
 * the one that is served, since a browser compares the hashes with what it receives. inject_csp
 * writes a finished header into the page itself.
 */
#include "ravu/core/security/csp.hpp"

#include <format>

#include "platform/src/base64.hpp"
#include "platform/src/markup.hpp"
#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"

namespace ravu::csp {
namespace {

constexpr std::string_view blanks = " \t\r\n";

std::string_view trim_blanks(std::string_view text) {
  return platform::text::trim_bytes(text, blanks);
}

// The directives of a policy, as the ";"-separated stretches with their offsets.
template <class Visit>
void each_directive(std::string_view policy, Visit visit) {
  // The "<=" hands an empty policy, or the stretch after a trailing ";", to the visitor as empty
  // text, so visitors must cope with that. "a;b" is visited as "a" at offset 0 and "b" at offset
  // 2; a visitor that returns true ends the walk.
  for (std::size_t start = 0; start <= policy.size();) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    if (visit(start, policy.substr(start, end - start))) return;
    start = end + 1;
  }
}

void append_hashes(std::string& out, const std::vector<std::string>& hashes) {
  for (const std::string& hash : hashes) out += " " + hash;
}

}  // namespace

std::string add_stream_connect_source(std::string_view policy, std::optional<std::uint16_t> port) {
  if (!port) return std::string(policy);
  std::string source = std::format("ws://127.0.0.1:{}", *port);
  std::optional<std::size_t> insert_at;
  bool listed = false;
  each_directive(policy, [&](std::size_t offset, std::string_view directive) {
    std::size_t name_start = directive.find_first_not_of(blanks);
    if (name_start == std::string_view::npos) return false;
    std::size_t name_end = directive.find_first_of(blanks, name_start);
    if (name_end == std::string_view::npos) name_end = directive.size();
    if (platform::text::ascii_lower(directive.substr(name_start, name_end - name_start)) !=
        "connect-src") {
      return false;
    }
    std::string_view rest = directive.substr(name_end);
    for (std::size_t at = 0; at < rest.size();) {
      std::size_t piece_start = rest.find_first_not_of(blanks, at);
      if (piece_start == std::string_view::npos) break;
      std::size_t piece_end = rest.find_first_of(blanks, piece_start);
      if (piece_end == std::string_view::npos) piece_end = rest.size();
      if (rest.substr(piece_start, piece_end - piece_start) == source) listed = true;
      at = piece_end;
    }
    insert_at = offset + directive.find_last_not_of(blanks) + 1;
    // Stops at the first connect-src, because browsers ignore a repeated directive.
    return true;
  });
  if (listed) return std::string(policy);
  if (insert_at) {
    std::string result(policy);
    result.insert(*insert_at, " " + source);
    return result;
  }
  std::string_view trimmed = trim_blanks(policy);
  // The joint depends on how the policy ends: nothing for a blank one, a space after a ";",
  // otherwise "; ".
  std::string_view separator = trimmed.empty() ? "" : trimmed.ends_with(';') ? " " : "; ";
  return std::format("{}{}connect-src 'self' {}", policy, separator, source);
}

std::vector<std::string> compute_inline_hashes(std::string_view html, std::string_view tag) {
  std::string opening = std::format("<{}", tag), closing = std::format("</{}>", tag);
  std::vector<std::string> hashes;
  for (std::size_t at = 0;;) {
    std::size_t open = html.find(opening, at);
    if (open == std::string_view::npos) break;
    std::size_t after = open + opening.size();
    // Keeps "<scripts" from counting as "<script"; the search goes on right behind the false
    // match.
    if (after >= html.size() || !std::string_view(" \t\n>").contains(html[after])) {
      at = after;
      continue;
    }
    std::size_t content = html.find('>', after);
    if (content == std::string_view::npos) break;
    ++content;
    std::size_t end = html.find(closing, content);
    if (end == std::string_view::npos) break;
    // The hash covers exactly the bytes between the tags, blanks and line feeds included, since
    // one changed byte gives another hash.
    hashes.push_back(
        std::format("'sha256-{}'", base64::encode(sha256(html.substr(content, end - content)))));
    // Resuming behind the closing tag keeps an opening tag quoted inside a script from being
    // counted.
    at = end + closing.size();
  }
  return hashes;
}

// Compares whole pieces between white space. Runs of blanks give empty pieces, which match
// nothing, and the last piece has no blank behind it, hence the test after the loop.
bool allows_inline(std::string_view directive) {
  constexpr std::string_view unsafe_inline = "'unsafe-inline'";
  std::size_t start = 0, at = 0;
  while (at < directive.size()) {
    utf8::Decoded character = utf8::decode(directive.substr(at));
    if (character.valid && platform::text::is_white_space(character.scalar)) {
      if (directive.substr(start, at - start) == unsafe_inline) return true;
      start = at + character.length;
    }
    at += character.length;
  }
  return directive.substr(start) == unsafe_inline;
}

std::string build_asset_csp_header(std::string_view policy, std::string_view mime_type,
                                   std::string_view body, std::optional<std::uint16_t> port) {
  std::string base = add_stream_connect_source(policy, port);
  if (mime_type != "text/html" || !utf8::valid(body)) return base;
  std::vector<std::string> scripts = compute_inline_hashes(body, "script");
  std::vector<std::string> styles = compute_inline_hashes(body, "style");
  if (scripts.empty() && styles.empty()) return base;

  // A script-src or style-src takes the place of default-src for its kind, so adding one would
  // withdraw the inline permission that default-src gives.
  bool inline_by_default = false;
  each_directive(base, [&](std::size_t, std::string_view directive) {
    directive = trim_blanks(directive);
    inline_by_default |= directive.starts_with("default-src") && allows_inline(directive);
    return false;
  });

  std::string header;
  bool script_seen = false, style_seen = false;
  each_directive(base, [&](std::size_t, std::string_view directive) {
    directive = trim_blanks(directive);
    if (directive.empty()) return false;
    if (!header.empty()) header += "; ";
    header += directive;
    if (directive.starts_with("script-src")) {
      script_seen = true;
      // Browsers ignore 'unsafe-inline' once a hash stands beside it, so a hash added here would
      // narrow what the directive allows.
      if (!allows_inline(directive)) append_hashes(header, scripts);
    } else if (directive.starts_with("style-src")) {
      style_seen = true;
      if (!allows_inline(directive)) append_hashes(header, styles);
    }
    return false;
  });
  auto add_directive = [&](bool seen, std::string_view name,
                           const std::vector<std::string>& hashes) {
    // With one inline script and no port, "default-src 'self'" gains "; script-src 'self'" and the
    // hash.
    if (hashes.empty() || seen || inline_by_default) return;
    if (!header.empty()) header += "; ";
    header += std::format("{} 'self'", name);
    append_hashes(header, hashes);
  };
  add_directive(script_seen, "script-src", scripts);
  add_directive(style_seen, "style-src", styles);
  return header;
}

std::string inject_csp(std::string_view html, std::string_view header) {
  // The header goes into a double-quoted attribute, so a quote in it must be escaped or it would
  // end the value early.
  std::string meta =
      std::format(R"(<meta http-equiv="Content-Security-Policy" content="{}">)",
                  platform::markup::escaped(header, platform::markup::double_quoted));
  std::string page(html);
  std::size_t head = html.find("<head>");
  if (head == std::string_view::npos) head = html.find("<HEAD>");
  // 6 is the length of "<head>". The element goes first because a meta policy does not govern what
  // stands before it.
  page.insert(head == std::string_view::npos ? 0 : head + 6, meta);
  return page;
}

}  // namespace ravu::csp
