/*
 * Trims, classifies and case-maps UTF-8 text, one decoded character at a time. The trims and the
 * two sigma helpers shrink a view from either end by the length that the decoder reports, so they
 * need no copy. Lower-casing builds its result character by character and looks at both sides of a
 * sigma, while upper-casing hands whole runs to GLib and treats a few characters itself.
 */
#include "platform/src/text.hpp"

#include <algorithm>
#include <charconv>
#include <memory>

#include <glib.h>

#include "platform/src/utf8.hpp"

namespace platform::text {
namespace {

// g_utf8_strup allocates with GLib, so its result has to go back through g_free.
struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};

// Characters that case mapping looks through when it decides whether a sigma ends a word: marks,
// format characters, modifier letters and symbols, and the word-inner punctuation.
bool is_case_ignorable(char32_t scalar) {
  switch (g_unichar_type(scalar)) {
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_FORMAT:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_MODIFIER_SYMBOL: return true;
    default: break;
  }
  static constexpr char32_t kInnerPunctuation[] = {U'\'',     U'.',      U':',      U'\u00B7',
                                                   U'\u2018', U'\u2019', U'\u2024', U'\uFE52',
                                                   U'\uFF07', U'\uFF0E'};
  return std::ranges::contains(kInnerPunctuation, scalar);
}

bool is_cased(char32_t scalar) {
  return g_unichar_isupper(scalar) || g_unichar_islower(scalar) || g_unichar_istitle(scalar);
}

// Whether, after skipping case-ignorable characters, the text begins (or, read backwards, ends)
// with a cased letter.
bool cased_after(std::string_view text) {
  while (!text.empty()) {
    const auto next = utf8::decode(text);
    // The first character that is not ignorable decides. Bytes that are not UTF-8 end the search
    // and count as uncased.
    if (!next.valid || !is_case_ignorable(next.scalar)) return next.valid && is_cased(next.scalar);
    text.remove_prefix(next.length);
  }
  return false;
}

bool cased_before(std::string_view text) {
  while (!text.empty()) {
    const auto previous = utf8::decode_last(text);
    if (!previous.valid || !is_case_ignorable(previous.scalar)) {
      return previous.valid && is_cased(previous.scalar);
    }
    text.remove_suffix(previous.length);
  }
  return false;
}

}  // namespace

bool is_white_space(char32_t scalar) {
  if (scalar <= 0x20) return scalar == 0x20 || (scalar >= 0x09 && scalar <= 0x0D);
  // Cuts off the remaining ASCII characters and the controls below U+0085 before the slower
  // searches.
  if (scalar < 0x85) return false;
  if (scalar >= 0x2000 && scalar <= 0x200A) return true;
  static constexpr char32_t kOthers[] = {0x85,   0xA0,   0x1680, 0x2028,
                                         0x2029, 0x202F, 0x205F, 0x3000};
  return std::ranges::contains(kOthers, scalar);
}

bool is_mark(char32_t scalar) { return g_unichar_ismark(scalar) != 0; }

std::string_view trim_start(std::string_view text) {
  while (!text.empty()) {
    const auto next = utf8::decode(text);
    if (!next.valid || !is_white_space(next.scalar)) break;
    text.remove_prefix(next.length);
  }
  return text;
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty()) {
    const auto last = utf8::decode_last(text);
    if (!last.valid || !is_white_space(last.scalar)) break;
    text.remove_suffix(last.length);
  }
  return text;
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto next = utf8::decode(text.substr(at));
    if (!next.valid) {
      // The raw bytes are copied, not the replacement character that decode reports for them.
      out.append(text.substr(at, next.length));
    } else if (next.scalar == U'\u0130') {
      // The full mapping has two characters, which g_unichar_tolower cannot return, as it gives
      // only one.
      out.append("i\u0307");
    } else if (next.scalar == U'\u03A3') {
      // A sigma is final when a cased letter stands before it and none after, ignorable characters
      // skipped. The last one in "ΟΔΟΣ" becomes ς, but a lone "Σ" has nothing before it and
      // becomes σ.
      const bool final =
          cased_before(text.substr(0, at)) && !cased_after(text.substr(at + next.length));
      utf8::append(out, final ? U'\u03C2' : U'\u03C3');
    } else {
      utf8::append(out, g_unichar_tolower(next.scalar));
    }
    at += next.length;
  }
  return out;
}

std::string to_upper(std::string_view text) {
  // GLib applies the full special casing, but also the Turkic and Lithuanian rules of the current
  // locale; those touch only i and U+0307, which are therefore mapped here instead. GLib also stops
  // at a NUL, so a NUL is copied here.
  std::string out;
  out.reserve(text.size());
  // Start of the stretch not yet written out. For "hi", the i at 1 flushes "h" as "H", adds "I"
  // and moves this to 2, so the last flush finds an empty run.
  std::size_t run = 0;
  auto flush = [&](std::size_t end) {
    if (end == run) return;
    const std::unique_ptr<gchar, GFreeDeleter> upper(
        g_utf8_strup(text.data() + run, static_cast<gssize>(end - run)));
    out.append(upper.get());
  };
  for (std::size_t at = 0; at < text.size();) {
    const auto next = utf8::decode(text.substr(at));
    // Invalid bytes end a run as well, because g_utf8_strup needs valid UTF-8.
    if (!next.valid || next.scalar == 0 || next.scalar == U'i' || next.scalar == U'\u0307') {
      flush(at);
      out.append(next.scalar == U'i' ? std::string_view("I") : text.substr(at, next.length));
      run = at + next.length;
    }
    at += next.length;
  }
  flush(text.size());
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::optional<std::uint64_t> parse_decimal(std::string_view digits) {
  // Looks at the first byte only, to refuse an empty text or a sign; from_chars checks the rest.
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // "12a" stops before the end and 18446744073709551616 reports an overflow, so both give nothing.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace platform::text
