#include <vector>

#include <glib.h>

#include "platform/src/utf8.hpp"
#include "ravu/core/text/document.hpp"

namespace ravu::text {
namespace {

std::vector<char32_t> scalars(std::string_view text) {
  std::vector<char32_t> out;
  while (!text.empty()) {
    auto decoded = platform::utf8::decode(text);
    out.push_back(decoded.scalar);
    text.remove_prefix(decoded.length);
  }
  return out;
}

// The full lower case of a character: one or more characters.
std::u32string lower(char32_t scalar) {
  std::string bytes;
  platform::utf8::append(bytes, scalar);
  g_autofree char* folded = g_utf8_strdown(bytes.data(), static_cast<gssize>(bytes.size()));
  auto out = scalars(folded);
  return {out.begin(), out.end()};
}

bool is_word(char32_t scalar) {
  return g_unichar_isalpha(scalar) || g_unichar_isdigit(scalar) ||
         g_unichar_type(scalar) == G_UNICODE_LETTER_NUMBER ||
         g_unichar_type(scalar) == G_UNICODE_OTHER_NUMBER || scalar == U'-' || scalar == U'_';
}

bool opens(char32_t scalar) {
  return g_unichar_isspace(scalar) || scalar == U'"' || scalar == U'\'' || scalar == U'(' ||
         scalar == U'[' || scalar == U'{' || scalar == U'<' || scalar == U'‘' || scalar == U'“';
}

// Whether a name may end just before position `end`: at the end of the text, or before a
// character that does not continue a word. A joining mark followed by more of a word continues
// it too ("ann.lee", "ann+tag").
bool ends_name(const std::vector<char32_t>& text, std::size_t end) {
  if (end >= text.size()) return true;
  char32_t next = text[end];
  if (is_word(next)) return false;
  constexpr std::u32string_view joiners = U"+./:@";
  if (joiners.find(next) != std::u32string_view::npos && end + 1 < text.size())
    return !is_word(text[end + 1]);
  return true;
}

// The number of characters of `name` matched at `at`, ignoring case; none when it does not match
// there or does not end at a boundary.
std::optional<std::size_t> match(const std::vector<char32_t>& text, std::size_t at,
                                 const std::vector<char32_t>& name) {
  if (at + name.size() > text.size()) return std::nullopt;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (text[at + i] != name[i] && lower(text[at + i]) != lower(name[i])) return std::nullopt;
  }
  if (!ends_name(text, at + name.size())) return std::nullopt;
  return name.size();
}

}  // namespace

void mark_mentions(Document& document, std::string_view names) {
  std::vector<std::vector<char32_t>> known;
  while (!names.empty()) {
    auto end = names.find('\n');
    auto name = names.substr(0, end);
    if (!name.empty()) known.push_back(scalars(name));
    names.remove_prefix(end == std::string_view::npos ? names.size() : end + 1);
  }
  if (known.empty()) return;
  auto text = scalars(document.text());
  std::vector<std::pair<std::size_t, std::size_t>> excluded;
  for (const auto& span : document.spans()) {
    if (span.style == "code" || span.style == "link") excluded.emplace_back(span.start, span.end);
  }
  auto inside = [&](std::size_t at) {
    for (auto [start, end] : excluded) {
      if (at >= start && at < end) return true;
    }
    return false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != U'@') continue;
    if (i > 0 && !opens(text[i - 1])) continue;
    if (inside(i)) continue;
    std::optional<std::size_t> best;
    for (const auto& name : known) {
      auto length = match(text, i + 1, name);
      if (length && (!best || *length >= *best)) best = length;
    }
    if (!best) continue;
    document.add_span({.start = i, .end = i + 1 + *best, .style = "mention"});
    i += *best;
  }
}

}  // namespace ravu::text
