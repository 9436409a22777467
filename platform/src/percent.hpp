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
// What one path segment of a URI keeps: the unreserved characters, the sub-delimiters, ":" and
// "@"; a "/" is encoded, so it cannot split the segment.
inline constexpr Keep segment("-._~!$&'()*+,;=:@");
// What the names and values of a form-encoded body or query keep (with spaces as plus signs).
inline constexpr Keep form("*-._");
// The attribute characters of an extended header parameter (a file name in UTF-8).
inline constexpr Keep attribute("!#$&+-.^_`|~");

// How a plus sign is read and how a space is written: as themselves, or as each other as in
// form-encoded bodies and queries.
enum class Plus { literal, space };

// Appends the escape of one byte: "%" and two upper-case hexadecimal digits.
void append_escape(std::string& out, unsigned char byte);

// The bytes of the text, percent-encoded except those that `keep` holds; with `Plus::space` a
// space is written as "+" (keep a "+" out of `keep` then, as `form` does).
std::string encode(std::string_view text, const Keep& keep, Plus plus = Plus::literal);

// The bytes that the encoded text stands for, with "+" read as `plus` says. A "%" that is not
// followed by two hexadecimal digits fails. The result may be any bytes; callers that want text
// check it with utf8::valid.
Result<std::string> decode(std::string_view encoded, Plus plus = Plus::literal);

}  // namespace platform::percent
