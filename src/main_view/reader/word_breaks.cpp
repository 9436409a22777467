#include "src/main_view/reader/word_breaks.hpp"

#include <algorithm>
#include <array>

#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"

namespace zarno::main_view::reader {
namespace {

using platform::text::ascii_lower;
using platform::text::is_ascii_alnum;
using platform::text::is_ascii_alpha;

// The elements whose content is not markup, so that nothing may be written into it.
constexpr std::array<std::string_view, 10> kRawText = {
    "style",  "script",  "textarea", "title",    "xmp",
    "iframe", "noembed", "noframes", "noscript", "plaintext"};

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The length of a character reference at the start of `text` ("&amp;", "&#38;", "&#x26;"), or 0
// when the ampersand starts none.
std::size_t reference_length(std::string_view text) {
  constexpr std::size_t kLongest = 40;
  std::size_t at = 1;
  if (at < text.size() && text[at] == '#') ++at;
  const auto first = at;
  while (at < text.size() && at < kLongest && is_ascii_alnum(text[at])) ++at;
  return at > first && at < text.size() && text[at] == ';' ? at + 1 : 0;
}

// The end of the tag that starts at `from` (just past its ">"), quoted attribute values skipped;
// the end of the text when the tag never closes.
std::size_t tag_end(std::string_view html, std::size_t from) {
  char quote = 0;
  for (auto at = from + 1; at < html.size(); ++at) {
    const char c = html[at];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return at + 1;
    }
  }
  return html.size();
}

// The lower-case name of the start tag at `from`; empty for an end tag or anything else.
std::string start_tag_name(std::string_view html, std::size_t from) {
  auto at = from + 1;
  while (at < html.size() && is_ascii_alnum(html[at])) ++at;
  return ascii_lower(html.substr(from + 1, at - from - 1));
}

// Where the markup that starts at `from` ends: past a comment, a tag, or a raw text element with
// its content; 0 when the "<" starts no markup and is text.
std::size_t markup_end(std::string_view html, std::size_t from) {
  const auto rest = html.substr(from);
  if (rest.starts_with("<!--")) {
    const auto close = html.find("-->", from + 4);
    return close == std::string_view::npos ? html.size() : close + 3;
  }
  if (rest.size() < 2) return 0;
  const char next = rest[1];
  if (next != '/' && next != '!' && next != '?' && !is_ascii_alpha(next)) return 0;
  const auto end = tag_end(html, from);
  const auto name = start_tag_name(html, from);
  if (!std::ranges::contains(kRawText, name)) return end;
  for (auto close = html.find("</", end); close != std::string_view::npos;
       close = html.find("</", close + 2)) {
    const auto candidate = html.substr(close + 2, name.size());
    const auto after = close + 2 + name.size();
    if (ascii_lower(candidate) == name && (after >= html.size() || !is_ascii_alnum(html[after]))) {
      return tag_end(html, close);
    }
  }
  return html.size();
}

// Whether a character continues the letter before it, so that no break may go in front of it.
bool continues(char32_t scalar) {
  return platform::text::is_mark(scalar) || scalar == U'\u200D' ||
         (scalar >= U'\U0001F3FB' && scalar <= U'\U0001F3FF') ||
         (scalar >= U'\U000E0020' && scalar <= U'\U000E007F');
}

}  // namespace

std::string with_word_breaks(std::string_view html) {
  std::string out;
  out.reserve(html.size() + html.size() / 16);
  std::size_t run = 0;
  bool joined = false;
  std::size_t at = 0;
  while (at < html.size()) {
    const char c = html[at];
    if (c == '<') {
      if (const auto end = markup_end(html, at); end != 0) {
        out.append(html.substr(at, end - at));
        at = end;
        continue;
      }
    }
    if (ascii_space(c)) {
      run = 0;
      joined = false;
      out.push_back(c);
      ++at;
      continue;
    }
    std::size_t length = 0;
    char32_t scalar = 0;
    if (c == '&') length = reference_length(html.substr(at));
    if (length == 0) {
      const auto decoded = platform::utf8::decode(html.substr(at));
      length = decoded.length;
      scalar = decoded.scalar;
    }
    if (run >= kWordBreakStep && !joined && !continues(scalar)) {
      out += "<wbr>";
      run = 0;
    }
    out.append(html.substr(at, length));
    ++run;
    joined = scalar == U'\u200D';
    at += length;
  }
  return out;
}

}  // namespace zarno::main_view::reader
