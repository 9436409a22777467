/*
 * Turns percent-escapes back into bytes: strict leaves the work to the platform decoder and
 * refuses a bad result, while lenient walks the text byte by byte and repairs what it gathered.
 */
#include "src/text/percent_decode.hpp"

#include "platform/src/hex.hpp"
#include "platform/src/utf8.hpp"

namespace zarno::text {

std::optional<std::string> percent_decode(std::string_view text, platform::percent::Plus plus,
                                          Escapes escapes) {
  if (escapes == Escapes::strict) {
    auto bytes = platform::percent::decode(text, plus);
    if (!bytes || !platform::utf8::valid(*bytes)) return std::nullopt;
    return *std::move(bytes);
  }
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '%') {
      // at + 1 is at most size(), where substr gives an empty view and does not throw, so a final
      // "%" spells no byte and is kept.
      if (auto byte = platform::hex::decode(text.substr(at + 1, 2)); byte && byte->size() == 1) {
        bytes += *byte;
        at += 2;
      } else {
        bytes += '%';
      }
    } else if (c == '+' && plus == platform::percent::Plus::space) {
      bytes += ' ';
    } else {
      bytes += c;
    }
  }
  // The repair waits until every escape is decoded, because one character can be spread over
  // several, as in "%C3%A9".
  return platform::utf8::lossy(bytes);
}

}  // namespace zarno::text
