/*
 * Checks the UTF-8 helpers and the text functions with tables of inputs and expected results,
 * chosen at the edges: invalid bytes, embedded zeros, cuts inside a character, and letters whose
 * case mapping depends on their neighbours. The tests share no data. The case-mapping test is the
 * one that changes process state, switching the locale through a ForeignLocale that sets "C" again
 * when it goes out of scope.
 */
#include "platform/src/text.hpp"

#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include "platform/src/utf8.hpp"
#include "platform/tests/basics/foreign_locale.hpp"

namespace platform {
namespace {

using namespace std::string_literals;

// One input with what the helpers must say of it. In scalars, an invalid stretch counts as one,
// just as it becomes one U+FFFD in lossy.
struct Bytes {
  std::string bytes;
  bool valid;
  std::size_t scalars;
  std::string lossy;
};

TEST(Utf8, ValidatesCountsAndReplacesEachInvalidStretchOnce) {
  // A stretch is as many bytes as could still begin a character: E2 82 is a cut euro sign and
  // gives one replacement, while A0 cannot follow ED, so ED A0 80 gives three. Literals are split
  // after some hex escapes because a following a or b would be read as another hex digit. The s
  // suffix keeps what comes after a zero byte.
  const Bytes cases[] = {
      {"", true, 0, ""},
      {"a\u00E9\u20AC", true, 3, "a\u00E9\u20AC"},
      {"\U0001F600", true, 1, "\U0001F600"},
      {"e\u0301", true, 2, "e\u0301"},  // a combining mark is a scalar
      {"\U0001F469\u200D\U0001F467", true, 3, "\U0001F469\u200D\U0001F467"},
      {"\xC0\xAF", false, 2, "\uFFFD\uFFFD"},                      // overlong slash
      {"\xED\xA0\x80", false, 3, "\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", false, 4, "\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xE2\x82"
       "a",
       false, 2, "\uFFFDa"},  // a cut sequence
      {"\x80"
       "b\xFF",
       false, 3, "\uFFFDb\uFFFD"},
      {"a\0b"s, true, 3, "a\0b"s},
  };
  for (const auto& [bytes, valid, scalars, lossy] : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    EXPECT_EQ(utf8::valid(bytes), valid);
    EXPECT_EQ(utf8::count(bytes), scalars);
    EXPECT_EQ(utf8::lossy(bytes), lossy);
    // Replacing must leave well-formed text whatever went in.
    EXPECT_TRUE(utf8::valid(utf8::lossy(bytes)));
  }
}

TEST(Utf8, CutsByScalarsAndByBytesOnCharacterBoundaries) {
  // Nine bytes and four scalars: "a" at byte 0, the emoji at 1 to 4, "b" at 5 and the euro sign at
  // 6 to 8. Counts and starts past the end are clamped, not refused.
  const std::string text = "a\U0001F600b\u20AC";
  EXPECT_EQ(utf8::prefix(text, 2), "a\U0001F600");
  EXPECT_EQ(utf8::prefix(text, 9), text);
  EXPECT_EQ(utf8::slice(text, 1, 2), "\U0001F600b");
  EXPECT_EQ(utf8::slice(text, 4, 5), "");
  EXPECT_EQ(utf8::slice(text, 9, 1), "");

  // A limit inside a character falls back to where it starts: 4 bytes would split the emoji, so
  // just "a" is left, and 8 would split the euro sign, so 6 bytes are.
  EXPECT_EQ(utf8::cut_bytes(text, 4), "a");
  EXPECT_EQ(utf8::cut_bytes(text, 5), "a\U0001F600");
  EXPECT_EQ(utf8::cut_bytes(text, 8), "a\U0001F600b");
  EXPECT_EQ(utf8::cut_bytes(text, 9), text);
}

TEST(Utf8, DecodingTheLastCharacterAgreesWithReadingForwards) {
  // A stray continuation byte after a whole character is a replacement of its own and must not
  // swallow that character. A cut sequence is taken as one piece of 2 bytes, and a run of
  // continuation bytes goes one at a time.
  const std::tuple<std::string, char32_t, std::size_t> cases[] = {
      {"a\u00E9", U'\u00E9', 2},
      {"a\U0001F600", U'\U0001F600', 4},
      {"\u00E9\x80", utf8::replacement, 1},
      {"a\xE2\x82", utf8::replacement, 2},
      {"\x80\x80\x80\x80", utf8::replacement, 1},
  };
  for (const auto& [text, scalar, length] : cases) {
    const auto last = utf8::decode_last(text);
    EXPECT_EQ(last.scalar, scalar) << testing::PrintToString(text);
    EXPECT_EQ(last.length, length) << testing::PrintToString(text);
  }
}

TEST(Utf8, AppendWritesEachLengthAndRefusesSurrogates) {
  std::string out;
  // The first four scalars take one to four bytes. The surrogate and the value just past U+10FFFF
  // are written as U+FFFD, not skipped.
  for (char32_t scalar :
       {U'A', U'\u00E9', U'\u20AC', U'\U0001F600', char32_t{0xD800}, char32_t{0x110000}}) {
    utf8::append(out, scalar);
  }
  EXPECT_EQ(out, "A\u00E9\u20AC\U0001F600\uFFFD\uFFFD");
}

TEST(Text, TrimRemovesUnicodeWhiteSpaceOnly) {
  // Spaces inside the text stay, and an invalid byte is not white space, so it stops the trimming.
  const std::pair<std::string, std::string> cases[] = {
      {" \t\r\n a  b \u00A0", "a  b"},
      {"\u3000\u2029x\u2028\u202F", "x"},
      {"\u0085\vx\f", "x"},
      {"\u200Bx\uFEFF", "\u200Bx\uFEFF"},  // zero-width characters are not white space
      {" \u2003 ", ""},
      {"\xFF ", "\xFF"},
  };
  for (const auto& [text, trimmed] : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(text::trim(text), trimmed);
  }
  EXPECT_EQ(text::trim_start(" a "), "a ");
  EXPECT_EQ(text::trim_end(" a "), " a");
  EXPECT_TRUE(text::is_blank("\u00A0\t"));
  EXPECT_FALSE(text::is_blank("\u00A0."));
}

TEST(Text, CaseMappingIsFullAndTheSameInEveryLocale) {
  const ForeignLocale turkish({"tr_TR.UTF-8", "tr_TR.utf8", "az_AZ.UTF-8"});
  struct Case {
    std::string text, lower, upper;
  };
  // Full mapping may change the length, as when "Straße" becomes "STRASSE". Capital sigma lowers
  // to the final form at the end of a word, but to the ordinary one when it stands alone. Under a
  // Turkish locale "istanbul" must still get a plain capital I. Invalid and zero bytes pass
  // through unchanged.
  const Case cases[] = {
      {"Straße", "straße", "STRASSE"},
      {"\uFB01le", "\uFB01le", "FILE"},
      {"istanbul", "istanbul", "ISTANBUL"},
      {"\u0130stanbul", "i\u0307stanbul", "\u0130STANBUL"},
      {"DIŞ", "diş", "DIŞ"},
      {"ΟΔΟΣ ΣΑ", "οδος σα", "ΟΔΟΣ ΣΑ"},
      {"Σ", "σ", "Σ"},
      {"ΑΣ'", "ας'", "ΑΣ'"},
      {"\u01C5", "\u01C6", "\u01C4"},
      {"Éé\u0301", "éé\u0301", "ÉÉ\u0301"},
      {"a\xFF"
       "b\0c"s,
       "a\xFF"
       "b\0c"s,
       "A\xFF"
       "B\0C"s},
  };
  for (const auto& [text, lower, upper] : cases) {
    SCOPED_TRACE(testing::PrintToString(text) + " in " + turkish.name());
    EXPECT_EQ(text::to_lower(text), lower);
    EXPECT_EQ(text::to_upper(text), upper);
  }
}

// The bytes of À lie outside ASCII and stay, though the letter has a lower case.
TEST(Text, AsciiLowerLeavesOtherBytes) { EXPECT_EQ(text::ascii_lower("ÀBc-Z"), "Àbc-z"); }

TEST(Text, PrefixesMatchWhateverTheAsciiCase) {
  EXPECT_TRUE(text::starts_with_ascii_case("HTTPS://host", "https://"));
  EXPECT_TRUE(text::starts_with_ascii_case("re: plans", "RE:"));
  EXPECT_TRUE(text::starts_with_ascii_case("any", ""));
  EXPECT_FALSE(text::starts_with_ascii_case("Fw", "fwd:"));
  // È and è differ in bytes outside ASCII, so they do not match here.
  EXPECT_FALSE(text::starts_with_ascii_case("Ève", "ève"));
}

}  // namespace
}  // namespace platform
