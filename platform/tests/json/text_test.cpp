/*
 * Checks JSON reading and writing from text to text: parse makes a Value, write and write_pretty
 * turn it back, and value_end says where one value stops inside a longer text. Number text is
 * measured against a live SQLite connection, while strings, errors and offsets are compared with
 * literals. Results that are to succeed go through must, and those that are to fail go through
 * must_fail, which hands over the error to look at. The tests share no state, so they can run in
 * any order.
 */
#include <cmath>
#include <format>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "platform/src/sqlite/connection.hpp"
#include "platform/tests/support/results.hpp"

namespace platform::json {
namespace {

// Stored documents are compared as text with what SQLite writes, so SQLite itself is the measure.
TEST(JsonText, WritesNumbersAsSqliteDoes) {
  auto db = must(sqlite::Connection::open(":memory:"));
  const double numbers[] = {
      1.0,
      0.1,
      -1.5,
      100.0,
      0.30000000000000004,
      1.0 / 3,
      2.0 / 3,
      1e300,
      1.7e308,
      1e-7,
      1.5e-5,
      0.0001,
      5e-324,
      2.2250738585072014e-308,
      2.5e15,
      1e15,
      1e14,
      3.0e20,
      1.8446744073709552e19,
      9007199254740993.0,
      -0.0,
      0.0,
      123456789012345678.0,
      999999999999999.9,
      0.000123456789012345678,
      1e16,
      -2.5e-300,
  };
  for (double number : numbers) {
    // json_array with one bound double gives a one-element array, so 1.0 comes back as "[1.0]";
    // the brackets are put around the bare number on the left to match.
    std::string sqlite_text = must(db.one<std::string>("SELECT json_array(?1)", number));
    EXPECT_EQ("[" + write(Value(number)) + "]", sqlite_text) << std::format("{}", number);
  }
  // Here the input's spelling decides the type: 1E0 has an exponent and so is a float, written
  // 1.0, while 5 and -3 stay integers. 1e15 needs sixteen digits before the point, one more than
  // the fifteen kept, so it goes to exponent form.
  EXPECT_EQ(write(must(parse("[1E0,5,-3,1e15]"))), "[1.0,5,-3,1.0e+15]");
}

TEST(JsonText, WritesStringsAsSqliteDoes) {
  Array strings{"é",    "\x01",   "\b\f\n\r\t",         "\x1f", "\"\\", "/",
                "\x7f", "\u2028", "say \"hi\"\x01 to\n"};
  EXPECT_EQ(write(strings),
            "[\"é\",\"\\u0001\",\"\\b\\f\\n\\r\\t\",\"\\u001f\",\"\\\"\\\\\",\"/\",\"\x7f\","
            "\"\u2028\",\"say \\\"hi\\\"\\u0001 to\\n\"]");
}

TEST(JsonText, KeepsIntegersApartFromFloats) {
  const std::string text =
      "[9223372036854775807,-9223372036854775808,18446744073709551615,1.0,0.5,"
      "18446744073709551616]";
  Value value = must(parse(text));
  const Array& array = value.as_array();
  // The first two are the ends of the signed 64-bit range. 18446744073709551615 is 2^64 - 1, which
  // fits only unsigned, and the last element is one more than that.
  EXPECT_TRUE(array[0].is_int64());
  EXPECT_TRUE(array[1].is_int64());
  EXPECT_TRUE(array[2].is_uint64());
  EXPECT_TRUE(array[3].is_double());
  EXPECT_TRUE(array[5].is_double()) << "beyond the unsigned range an integer reads as a float";
  // Integers are written in full, but 2^64 became a float and so keeps fifteen digits:
  // 1.84467440737096e+19.
  EXPECT_EQ(write(value),
            "[9223372036854775807,-9223372036854775808,18446744073709551615,1.0,0.5,"
            "1.84467440737096e+19]");
}

// A float keeps fifteen significant digits through its text, as it does through SQLite's.
TEST(JsonText, RoundTripsFifteenDigits) {
  // 0.30000000000000004 is written as 0.3 and so reads back as a different double. That is why the
  // second text is compared with the first, and the number only within a tolerance.
  for (double number : {0.30000000000000004, 1.0 / 3, 9007199254740993.0, 5e-324, 1.7e308}) {
    std::string text = write(Value(number));
    double back = must(parse(text)).as_double();
    EXPECT_EQ(write(Value(back)), text);
    // The tolerance is relative to the number. For 5e-324 the product underflows to zero, so that
    // one has to come back exactly.
    EXPECT_LE(std::abs(back - number), std::abs(number) * 1e-14) << text;
  }
  EXPECT_EQ(must(parse(write(Value(0.1)))).as_double(), 0.1);
}

TEST(JsonText, ReadsEscapesAndUnicode) {
  Value value = must(parse(R"(["\u00e9\ud83d\ude00\n\/", "é😀"])"));
  EXPECT_EQ(value.as_array()[0].as_string(), "é😀\n/");
  EXPECT_EQ(value.as_array()[1].as_string(), "é😀");
}

TEST(JsonText, SyntaxErrorsNameTheFaultAndItsPlace) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1,\n2", "EOF while parsing a list at line 2 column 1"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\"}", "expected `,` or `}` at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"[tru]", "expected ident at line 1 column 5"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"'a'", "expected value at line 1 column 1"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
       "column 3"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\u12g4")", "invalid escape at line 1 column 6"},
      {R"("\ud83d")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\ude00")", "invalid unicode code point at line 1 column 7"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
  };
  for (const Case& c : cases) {
    Error error = must_fail(parse(c.text));
    EXPECT_EQ(error.text(), c.error) << c.text;
    EXPECT_TRUE(error.is(Fault::syntax)) << c.text;
  }
}

TEST(JsonText, BoundsTheDepth) {
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse(nested(max_depth)).has_value());
  // The 129th bracket is the first one too deep, which ties this text to a max_depth of 128;
  // changing the constant means changing the column here.
  EXPECT_EQ(must_fail(parse(nested(max_depth + 1))).text(),
            "recursion limit exceeded at line 1 column 129");
  // With this many open brackets the depth limit has to stop the reading early, or a reader that
  // recurses would use stack for all 100000 levels.
  EXPECT_FALSE(parse(std::string(100000, '[')).has_value());
}

// A value's end is found by reading it as a document is read, so what parse refuses has no end.
TEST(JsonText, FindsWhereAValueEndsAsParseReadsIt) {
  struct Case {
    std::string text;
    std::size_t at;
    // The offset just past the value, or nothing where no whole value can be read from `at`.
    std::optional<std::size_t> end;
  };
  // Offsets count bytes, and blanks before a value are skipped. From 5 in the second text, the
  // blank at 5 is passed over, é takes bytes 7 and 8, and the closing quote at 11 gives 12.
  // Brackets inside a string do not count, as the first case shows.
  const Case cases[] = {
      {R"({"a":[1,{"b":"} ] \"x"}],"c":null} tail)", 0, 34},
      {R"(["x", "é\\", -1.5e3, true] ,)", 1, 4},
      {R"(["x", "é\\", -1.5e3, true] ,)", 5, 12},
      {R"(["x", "é\\", -1.5e3, true] ,)", 13, 20},
      {R"(["x", "é\\", -1.5e3, true] ,)", 0, 27},
      {"{}", 0, 2},
      {R"({"a":tru})", 0, std::nullopt},
      {R"({"a" 1})", 0, std::nullopt},
      {R"({"a":1,})", 0, std::nullopt},
      {R"({"a":"\q"})", 0, std::nullopt},
      {"{\"a\":\"\xff\"}", 0, std::nullopt},
      {R"({"a":[1 2]})", 0, std::nullopt},
      {R"({"a":"})", 0, std::nullopt},
      {"[1,2", 0, std::nullopt},
      {"  ", 0, std::nullopt},
      {"[1]", 3, std::nullopt},
      {"[1]", 9, std::nullopt},
      {std::string(max_depth + 1, '[') + std::string(max_depth + 1, ']'), 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(value_end(c.text, c.at), c.end) << c.text << " at " << c.at;
    // The piece cut out from `at` to the end found must parse by itself, which ties value_end to
    // parse and not just to the offsets listed here.
    if (c.end) {
      EXPECT_TRUE(parse(std::string_view(c.text).substr(c.at, *c.end - c.at)).has_value())
          << c.text;
    }
  }
}

TEST(JsonText, RepeatedKeyKeepsItsFirstPlaceAndLastValue) {
  // The second "a" replaces the value 1 in the place made by the first, so "a" is still written
  // before "b".
  Value value = must(parse(R"({"a":1,"b":2,"a":3})"));
  EXPECT_EQ(write(value), R"({"a":3,"b":2})");
  // Read keeping the first, the first value stays, nested too, and the depth is bounded the same.
  EXPECT_EQ(write(must(parse_keeping_first(R"({"a":1,"b":{"c":2,"c":[4]},"a":3})"))),
            R"({"a":1,"b":{"c":2}})");
  EXPECT_FALSE(
      parse_keeping_first(std::string(max_depth + 1, '[') + std::string(max_depth + 1, ']'))
          .has_value());
}

TEST(JsonText, EraseKeepsTheOrderOfTheOtherKeys) {
  Value value = must(parse(R"({"a":1,"b":2,"c":3,"d":4})"));
  // The answer says whether the key was there. Filling the gap with the last member would be
  // quicker but would write d, b, c, which the comparison below rules out.
  EXPECT_TRUE(erase(value.as_object(), "a"));
  EXPECT_FALSE(erase(value.as_object(), "x"));
  value.as_object()["e"] = 5;
  EXPECT_EQ(write(value), R"({"b":2,"c":3,"d":4,"e":5})");
}

TEST(JsonText, PrettyFormPutsEachMemberOnALine) {
  Value value = must(parse(R"({"a":[1,{}],"b":[]})"));
  // Two blanks are added for each level, while an empty array or object stays closed up on its
  // line.
  EXPECT_EQ(write_pretty(value), "{\n  \"a\": [\n    1,\n    {}\n  ],\n  \"b\": []\n}");
  EXPECT_EQ(must(parse(write_pretty(value))), value);
}

}  // namespace
}  // namespace platform::json
