/*
 * Turns bytes into percent escapes and back, in one pass each way.
 */
#include "platform/src/percent.hpp"

#include <format>

#include "platform/src/hex.hpp"

namespace platform::percent {

void append_escape(std::string& out, unsigned char byte) {
  std::format_to(std::back_inserter(out), "%{:02X}", byte);
}

std::string encode(std::string_view text, const Keep& keep, Plus plus) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // `keep` is asked first, so a space that it holds stays a space even with `Plus::space`.
    if (keep.contains(byte)) {
      out.push_back(c);
    } else if (c == ' ' && plus == Plus::space) {
      out.push_back('+');
    } else {
      append_escape(out, byte);
    }
  }
  return out;
}

Result<std::string> decode(std::string_view encoded, Plus plus) {
  std::string out;
  out.reserve(encoded.size());
  for (std::size_t at = 0; at < encoded.size(); ++at) {
    const char c = encoded[at];
    if (c == '+' && plus == Plus::space) {
      out.push_back(' ');
    } else if (c != '%') {
      out.push_back(c);
    } else {
      // `at + 1` is at most the size, so `substr` cannot throw; after a final "%" it gives an
      // empty text, which cannot yield the one byte required.
      auto byte = hex::decode(encoded.substr(at + 1, 2));
      if (!byte || byte->size() != 1) {
        return fail(std::format("invalid percent escape at byte {}", at));
      }
      out += *byte;
      // With the loop's own step this passes the whole escape: "%41" at 0 goes on at 3.
      at += 2;
    }
  }
  return out;
}

}  // namespace platform::percent
