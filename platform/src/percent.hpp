#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/src/error.hpp"

// Percent-encoding of URL parts and header parameters. Every function is pure and may be called
// from any thread.
namespace platform::percent {

// The bytes that percent-encoding leaves as they are; every other byte becomes "%" and two
// upper-case hexadecimal digits.
class Keep {
 public:
  // The ASCII letters and digits together with the given punctuation.
  constexpr explicit Keep(std::string_view punctuation) {
    for (char c = 'A'; c <= 'Z'; ++c) add(c);
    for (char c = 'a'; c <= 'z'; ++c) add(c);
    for (char c = '0'; c <= '9'; ++c) add(c);
    for (char c : punctuation) add(c);
  }

  constexpr bool contains(unsigned char byte) const {
    return (words_[byte / 64] >> (byte % 64) & 1) != 0;
  }

 private:
  constexpr void add(char c) {
    const auto byte = static_cast<unsigned char>(c);
    words_[byte / 64] |= std::uint64_t{1} << (byte % 64);
  }

  std::array<std::uint64_t, 4> words_{};
};

// The unreserved characters of URIs: letters, digits and - . _ ~
inline constexpr Keep unreserved("-._~");
// What a URI component written by a web page keeps: the unreserved characters and ! ' ( ) *
inline constexpr Keep component("-._~!'()*");
// The attribute characters of an extended header parameter (a file name in UTF-8).
inline constexpr Keep attribute("!#$&+-.^_`|~");

// The bytes of the text, percent-encoded except those that `keep` holds.
std::string encode(std::string_view text, const Keep& keep);

// How a decoder reads a plus sign: as itself (paths), or as a space (form-encoded queries).
enum class Plus { literal, space };

// The bytes that the encoded text stands for. A "%" that is not followed by two hexadecimal
// digits fails. The result may be any bytes; callers that want text check it with utf8::valid.
Result<std::string> decode(std::string_view encoded, Plus plus = Plus::literal);

}  // namespace platform::percent
