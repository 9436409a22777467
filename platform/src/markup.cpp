/*
 * Replaces markup characters with character references in one pass over the bytes; `escaped` runs
 * `append_escaped` on a fresh string.
 */
#include "platform/src/markup.hpp"

namespace platform::markup {

void append_escaped(std::string& out, std::string_view text, std::string_view specials) {
  for (const char c : text) {
    if (!specials.contains(c)) {
      out += c;
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      // A special that has no reference here is still copied, so no byte is lost.
      default: out += c;
    }
  }
}

std::string escaped(std::string_view text, std::string_view specials) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, specials);
  return out;
}

}  // namespace platform::markup
