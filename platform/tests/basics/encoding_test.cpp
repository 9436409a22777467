/*
 * Checks percent, base64 and hex coding in both directions with tables of text and expected
 * output. Accepted rows are mostly encoded and decoded back, so one row pins both functions, while
 * separate lists hold malformed input that must fail. The strict and lenient base64 decoders are
 * tested apart because they treat the same text differently: "YWJ" is refused by one and gives
 * "ab" in the other.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/src/base64.hpp"
#include "platform/src/hex.hpp"
#include "platform/src/percent.hpp"
#include "platform/tests/support/results.hpp"

namespace platform {
namespace {

using namespace std::string_literals;

TEST(Percent, EncodesEveryByteOutsideTheKeptSet) {
  struct Case {
    std::string text;
    const percent::Keep& keep;
    std::string encoded;
  };
  // Escapes are written per byte, not per character: U+00FC is C3 BC in UTF-8 and becomes %C3%BC.
  // The same text under two sets shows their difference, as !'()* stay in a component but are
  // escaped as not unreserved.
  const Case cases[] = {
      {"a b/\u00FC", percent::component, "a%20b%2F%C3%BC"},
      {"A-Z_0.9~!'()*", percent::component, "A-Z_0.9~!'()*"},
      {"A-Z_0.9~!'()*", percent::unreserved, "A-Z_0.9~%21%27%28%29%2A"},
      {"from:ann?&=#%+", percent::unreserved, "from%3Aann%3F%26%3D%23%25%2B"},
      {"r\u00E9sum\u00E9 \U0001F600.pdf", percent::attribute,
       "r%C3%A9sum%C3%A9%20%F0%9F%98%80.pdf"},
      {"a`|^#$&+", percent::attribute, "a`|^#$&+"},
      {"\0\xFF"s, percent::unreserved, "%00%FF"},
      {"", percent::unreserved, ""},
  };
  for (const auto& [text, keep, encoded] : cases) {
    EXPECT_EQ(percent::encode(text, keep), encoded);
    // Decoding needs no set, since an escape says by itself which byte it stands for.
    EXPECT_EQ(must(percent::decode(encoded)), text);
  }
}

TEST(Percent, FormEncodingWritesSpacesAsPlusSigns) {
  const std::string value = "a b+c&d=e/~*";
  const std::string encoded = percent::encode(value, percent::form, percent::Plus::space);
  // A space takes the plus sign, so a real plus must become %2B or it would come back as a space.
  EXPECT_EQ(encoded, "a+b%2Bc%26d%3De%2F%7E*");
  EXPECT_EQ(must(percent::decode(encoded, percent::Plus::space)), value);
  EXPECT_EQ(percent::encode("a/b c:@;", percent::segment), "a%2Fb%20c:@;");
}

TEST(Percent, DecodesEitherCaseAndPlusAsAskedAndRefusesBadEscapes) {
  // Unless asked otherwise, a plus sign stays a plus sign.
  EXPECT_EQ(must(percent::decode("%2f%2F+a")), "//+a");
  EXPECT_EQ(must(percent::decode("a+b%2B", percent::Plus::space)), "a b+");
  // The result is bytes and need not be valid UTF-8.
  EXPECT_EQ(must(percent::decode("%FF")), "\xFF");
  // Cut-off escapes, digits that are not hex, a sign that a lenient number parser would take, and
  // a doubled percent, which is no escape for itself.
  for (const char* bad : {"%", "a%2", "%zz", "%+1", "%%"}) {
    EXPECT_EQ(must_fail(percent::decode(bad)).text().starts_with("invalid percent escape"), true)
        << bad;
  }
}

TEST(Base64, EncodesBothAlphabetsWithAndWithoutPadding) {
  using enum base64::Alphabet;
  using enum base64::Padding;
  struct Case {
    std::string bytes;
    base64::Alphabet alphabet;
    base64::Padding padding;
    std::string text;
  };
  // FB FF BF splits into the six-bit values 62, 63, 62, 63, the two places where the alphabets
  // differ: +/+/ against -_-_. The s suffix on "\0" keeps the zero byte, which would otherwise end
  // the string.
  const Case cases[] = {
      {"", standard, padded, ""},
      {"abc", standard, padded, "YWJj"},
      {"\xFF\xFF", standard, padded, "//8="},
      {"\0"s, standard, padded, "AA=="},
      {"\xFB\xFF\xBF", standard, padded, "+/+/"},
      {"\xFB\xFF\xBF", url, unpadded, "-_-_"},
      {"\xFF\xFF", url, unpadded, "__8"},
      {"\xFF\xFF", url, padded, "__8="},
      {"a", standard, unpadded, "YQ"},
  };
  for (const auto& [bytes, alphabet, padding, text] : cases) {
    EXPECT_EQ(base64::encode(bytes, alphabet, padding), text);
    EXPECT_EQ(must(base64::decode(text, alphabet, padding)), bytes) << text;
  }
  // 100 bytes make 34 groups of three, the last one partial, and 34 * 4 = 136.
  EXPECT_EQ(base64::encode(std::string(100, 'x')).size(), 136);
  // 32 bytes are ten full groups, 40 characters, and two more bytes that take 3 without padding.
  EXPECT_EQ(base64::encode(std::string(32, 'x'), url, unpadded).size(), 43);
}

TEST(Base64, StrictDecodingAcceptsOnlyTheCanonicalForm) {
  using enum base64::Alphabet;
  using enum base64::Padding;
  struct Case {
    std::string text;
    base64::Alphabet alphabet;
    base64::Padding padding;
  };
  // Besides wrong padding, spaces and the other alphabet, this covers unused bits that are not
  // zero. In "YR" the R is 17, binary 010001, and its last four bits belong to no byte; accepting
  // it would give "a" a second spelling beside "YQ".
  const Case refused[] = {
      {"YWJ", standard, padded},    {"YW=j", standard, padded},     {"AB==", standard, padded},
      {"AB=", standard, padded},    {"YWJ=", standard, padded},     {"YW Jj", standard, padded},
      {"YWJj\n", standard, padded}, {"YQ==YWJj", standard, padded}, {"====", standard, padded},
      {"-_8=", standard, padded},   {"//8=", url, padded},          {"YQ==", standard, unpadded},
      {"Y", url, unpadded},         {"YR", url, unpadded},
  };
  for (const auto& [text, alphabet, padding] : refused) {
    EXPECT_EQ(must_fail(base64::decode(text, alphabet, padding)).text(), "Invalid base64 data")
        << text;
  }
}

TEST(Base64, LenientDecodingSkipsLineBreaksAndMissingPadding) {
  // Padding ends a group but not the input, so "YQ==YQ" gives two bytes. A single character left
  // over holds six bits, too few for a byte, and is dropped.
  const std::pair<std::string, std::string> decoded[] = {
      {"YW Jj\r\n\tYWJj", "abcabc"},
      {"YWJ", "ab"},
      {"YQ", "a"},
      {"YQ==YQ", "aa"},
      {"YWJjY", "abc"},
      {"", ""},
      {"==", ""},
  };
  for (const auto& [text, bytes] : decoded) EXPECT_EQ(must(base64::decode_lenient(text)), bytes);
  // Leniency does not extend to the URL alphabet, other punctuation or bytes outside ASCII.
  for (const char* bad : {"YQ-", "YQ_", "YQ.=", "\xC3\xA9"}) {
    EXPECT_EQ(must_fail(base64::decode_lenient(bad)).text(), "Invalid base64 data") << bad;
  }
}

TEST(Hex, WritesLowerCaseAndReadsWhatIsAsked) {
  EXPECT_EQ(hex::encode("\0\x0a\xff"s), "000aff");
  EXPECT_EQ(must(hex::decode("000aFF")), "\0\x0a\xff"s);
  // With the second argument true, upper-case digits are refused, as the "0A" below shows.
  EXPECT_EQ(must(hex::decode("000aff", true)), "\0\x0a\xff"s);
  must_fail(hex::decode("0A", true));
  must_fail(hex::decode("abc"));
  must_fail(hex::decode("0g"));
}

}  // namespace
}  // namespace platform
