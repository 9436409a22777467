/*
 * Reads JSON by recursive descent, finds where values end in a text, and writes doubles as text.
 * One Parser serves one call: the functions at the end each make a fresh one, since position,
 * depth and fault are never reset. `value` picks a reader by the first byte, and `object` and
 * `array` call it again for what they hold. Each reader leaves the position just after what it
 * read, or returns false with the fault recorded, and that false passes straight up.
 */
#include "platform/src/json/parser.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <format>
#include <optional>
#include <system_error>

#include "platform/src/hex.hpp"
#include "platform/src/utf8.hpp"

namespace platform::json::detail {

// A dot goes only between a key and what stands before it: the steps "a", 2, "b" give "a[2].b",
// and a leading index gives "[0].b".
std::string path_text(const std::vector<Step>& steps) {
  std::string text;
  for (const Step& step : steps) {
    if (const auto* key = std::get_if<std::string_view>(&step)) {
      if (!text.empty()) text += '.';
      text += *key;
    } else {
      std::format_to(std::back_inserter(text), "[{}]", std::get<std::size_t>(step));
    }
  }
  return text;
}

std::string position_suffix(std::string_view text, std::size_t end) {
  end = std::min(end, text.size());
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return std::format(" at line {} column {}", line, end - line_start);
}

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A recursive-descent reader of one JSON document. The first fault ends it; its text and place are
// kept for the error.
class Parser {
 public:
  explicit Parser(std::string_view text, Repeated repeated = Repeated::keep_last)
      : text_(text), repeated_(repeated) {}

  Result<Parsed> document() {
    Parsed parsed;
    skip_space();
    if (value(parsed.value, &parsed.duplicates)) {
      skip_space();
      if (pos_ < text_.size()) fault("trailing characters");
    }
    // Covers both a value that failed and trailing characters, as either leaves a fault behind.
    if (fault_) return fail(Error(Fault::syntax, *fault_ + position_suffix(text_, fault_end_)));
    return parsed;
  }

  // Skips the value that starts here (after white space) and gives the offset after it.
  std::size_t skip() {
    // The result of `value` is ignored, so on malformed text the offset is where reading stopped.
    Value ignored;
    skip_space();
    value(ignored, nullptr);
    return pos_;
  }

  // Follows the steps from the value that starts here, and gives the offset after the value
  // they lead to.
  std::size_t follow(const std::vector<Step>& steps) {
    // In `{"a":[10,20]}` the steps "a", 1 move to offset 5, then to 9, and the last `skip` returns
    // 11, just after the 20. This relies on `build_` being true, since `string` leaves the name
    // empty otherwise, and on well-formed text, since separators are stepped over rather than
    // checked.
    for (const Step& step : steps) {
      skip_space();
      if (pos_ >= text_.size()) return pos_;
      std::optional<std::size_t> found;
      if (const auto* key = std::get_if<std::string_view>(&step)) {
        // A step that does not suit the value, a key into an array for instance, ends the walk
        // with the offset after that value.
        if (text_[pos_] != '{') return skip();
        ++pos_;
        skip_space();
        while (pos_ < text_.size() && text_[pos_] == '"') {
          std::string name;
          if (!string(name)) return pos_;
          skip_space();
          ++pos_;  // ':'
          skip_space();
          // The search goes on after a match, so the last of several equal keys wins, as with
          // `keep_last`.
          if (name == *key) found = pos_;
          skip();
          skip_space();
          if (pos_ < text_.size() && text_[pos_] == ',') ++pos_;
          skip_space();
        }
      } else {
        if (text_[pos_] != '[') return skip();
        ++pos_;
        for (std::size_t index = 0; pos_ < text_.size() && text_[pos_] != ']'; ++index) {
          skip_space();
          if (index == std::get<std::size_t>(step)) found = pos_;
          skip();
          skip_space();
          if (pos_ < text_.size() && text_[pos_] == ',') ++pos_;
        }
      }
      // Nothing matched: the position is then at the closing bracket, or wherever the scan ended.
      if (!found) return pos_;
      pos_ = *found;
    }
    return skip();
  }

  // Reads the value that starts at `at` (after white space) as `document` would, without building
  // it, and gives the offset after it; none when it is not well formed.
  std::optional<std::size_t> check(std::size_t at) {
    // Every syntax check still runs, but strings, members and elements are not stored. What
    // follows the value is not looked at, whereas `document` refuses trailing characters.
    build_ = false;
    pos_ = std::min(at, text_.size());
    Value scratch;
    skip_space();
    if (!value(scratch, nullptr)) return std::nullopt;
    return pos_;
  }

 private:
  // Returns false so that a reader can record and leave in one statement. Only the first fault is
  // kept. `at` is given when the blamed text has already been read, so that the next byte is not
  // counted.
  bool fault(std::string text, std::optional<std::size_t> at = std::nullopt) {
    if (!fault_) {
      fault_ = std::move(text);
      // A fault on a byte counts that byte; one at the end of the text counts nothing more.
      fault_end_ = at ? *at : pos_ < text_.size() ? pos_ + 1 : text_.size();
    }
    return false;
  }

  void skip_space() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
  }

  bool value(Value& out, std::vector<Duplicate>* duplicates) {
    if (pos_ >= text_.size()) return fault("EOF while parsing a value");
    switch (text_[pos_]) {
      case '{': return object(out, duplicates);
      case '[': return array(out, duplicates);
      case '"': {
        std::string text;
        if (!string(text)) return false;
        if (build_) out = String(text);
        return true;
      }
      case 't': return literal("true", out, true);
      case 'f': return literal("false", out, false);
      case 'n': return literal("null", out, nullptr);
      default:
        if (text_[pos_] == '-' || (text_[pos_] >= '0' && text_[pos_] <= '9')) return number(out);
        return fault("expected value");
    }
  }

  // Compares byte by byte so that the fault falls on the first wrong one. The byte after the word
  // is left to the caller: "truex" at the top level fails as trailing characters.
  template <class T>
  bool literal(std::string_view word, Value& out, T result) {
    for (char c : word) {
      if (pos_ >= text_.size()) return fault("EOF while parsing a value");
      if (text_[pos_] != c) return fault("expected ident");
      ++pos_;
    }
    out = result;
    return true;
  }

  // Counts open objects and arrays, which bounds the recursion and so the stack. `depth_` goes
  // down only when one is closed, as a fault ends the reading anyway.
  bool enter() {
    if (++depth_ > max_depth) return fault("recursion limit exceeded");
    return true;
  }

  bool object(Value& out, std::vector<Duplicate>* duplicates) {
    if (!enter()) return false;
    ++pos_;
    Object& object = out.emplace_object();
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      --depth_;
      return true;
    }
    while (true) {
      if (pos_ >= text_.size()) return fault("EOF while parsing an object");
      if (text_[pos_] != '"') return fault("key must be a string");
      std::string key;
      if (!string(key)) return false;
      // Taken before the white space and the colon are passed, so a duplicate is reported just
      // after its key's closing quote.
      std::size_t key_end = pos_;
      skip_space();
      if (pos_ >= text_.size()) return fault("EOF while parsing an object");
      if (text_[pos_] != ':') return fault("expected `:`");
      ++pos_;
      skip_space();
      Value member;
      // The step is a view of the local `key`, so it must be popped before `key` goes out of
      // scope, on failure too.
      if (build_) steps_.emplace_back(std::string_view(key));
      bool read = value(member, duplicates);
      if (build_) steps_.pop_back();
      if (!read) return false;
      // Both calls tell by `second` whether the key was new; they differ in which value stays. The
      // value has been read in full either way, so a fault or a repeated key inside one that is
      // dropped still counts.
      bool added = build_ && (repeated_ == Repeated::keep_first
                                  ? object.emplace(key, std::move(member)).second
                                  : object.insert_or_assign(key, std::move(member)).second);
      if (build_ && !added && duplicates) {
        // The step for this key is already popped, so the path names the object that holds the
        // key, not the member.
        duplicates->push_back({path_text(steps_), key, key_end});
      }
      skip_space();
      if (pos_ >= text_.size()) return fault("EOF while parsing an object");
      if (text_[pos_] == '}') break;
      if (text_[pos_] != ',') return fault("expected `,` or `}`");
      ++pos_;
      skip_space();
      // Checked here because the loop would otherwise report the brace as a key that is not a
      // string.
      if (pos_ < text_.size() && text_[pos_] == '}') return fault("trailing comma");
    }
    ++pos_;
    --depth_;
    return true;
  }

  bool array(Value& out, std::vector<Duplicate>* duplicates) {
    if (!enter()) return false;
    ++pos_;
    Array& array = out.emplace_array();
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      --depth_;
      return true;
    }
    while (true) {
      Value element;
      // The size before the element is added is the element's index.
      if (build_) steps_.emplace_back(array.size());
      bool read = value(element, duplicates);
      if (build_) steps_.pop_back();
      if (!read) return false;
      if (build_) array.push_back(std::move(element));
      skip_space();
      if (pos_ >= text_.size()) return fault("EOF while parsing a list");
      if (text_[pos_] == ']') break;
      if (text_[pos_] != ',') return fault("expected `,` or `]`");
      ++pos_;
      skip_space();
      if (pos_ < text_.size() && text_[pos_] == ']') return fault("trailing comma");
      if (pos_ >= text_.size()) return fault("EOF while parsing a value");
    }
    ++pos_;
    --depth_;
    return true;
  }

  std::optional<std::uint32_t> hex4() {
    // The subtraction cannot wrap, because the position never passes the end of the text. Moving
    // to the end makes the fault count the whole text, even if a closing quote is among the few
    // bytes left.
    if (text_.size() - pos_ < 4) {
      pos_ = text_.size();
      fault("EOF while parsing a string");
      return std::nullopt;
    }
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i, ++pos_) {
      auto digit = hex::digit_value(text_[pos_]);
      if (!digit) {
        fault("invalid escape");
        return std::nullopt;
      }
      code = code * 16 + *digit;
    }
    return code;
  }

  bool escape(std::string& out) {
    if (pos_ >= text_.size()) return fault("EOF while parsing a string");
    char c = text_[pos_];
    // The two strings run in parallel: the character at an index in `from` stands for the one at
    // the same index in `to`.
    constexpr std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
    if (auto at = from.find(c); at != std::string_view::npos) {
      if (build_) out += to[at];
      ++pos_;
      return true;
    }
    if (c != 'u') return fault("invalid escape");
    ++pos_;
    auto code = hex4();
    if (!code) return false;
    // A low surrogate cannot come first. The digits are already read, so the fault is placed on
    // the last of them.
    if (*code >= 0xDC00 && *code <= 0xDFFF) return fault("invalid unicode code point", pos_);
    // A high surrogate needs a second escape directly after it, and the two make one code point:
    // D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (*code >= 0xD800 && *code <= 0xDBFF) {
      if (text_.substr(pos_, 2) != "\\u") {
        return fault("lone leading surrogate in hex escape", pos_);
      }
      pos_ += 2;
      auto low = hex4();
      if (!low) return false;
      if (*low < 0xDC00 || *low > 0xDFFF) return fault("invalid unicode code point", pos_);
      *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
    }
    if (build_) utf8::append(out, static_cast<char32_t>(*code));
    return true;
  }

  // Starts on the opening quote and ends after the closing one. Text is appended to `out`, which
  // the caller passes empty. Each round takes a run of plain bytes and then the one item that
  // stopped it: the quote, an escape, a control character or a multi-byte sequence.
  bool string(std::string& out) {
    ++pos_;
    while (true) {
      // A run of plain ASCII is passed over through a pointer: most of a list's text is such runs.
      const char* const begin = text_.data();
      const char* at = begin + pos_;
      const char* const end = begin + text_.size();
      while (at < end) {
        const auto c = static_cast<unsigned char>(*at);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++at;
      }
      // An offset from the start of the text, not the length of the run.
      const auto run = static_cast<std::size_t>(at - begin);
      if (build_) out.append(text_.substr(pos_, run - pos_));
      pos_ = run;
      if (pos_ >= text_.size()) return fault("EOF while parsing a string");
      unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c == '\\') {
        ++pos_;
        if (!escape(out)) return false;
      } else if (c < 0x20) {
        return fault("control character (\\u0000-\\u001F) found while parsing a string");
      } else {
        // Decoded to check it; the bytes themselves are copied unchanged.
        const utf8::Decoded next = utf8::decode(text_.substr(pos_));
        if (!next.valid) return fault("invalid unicode code point");
        if (build_) out.append(text_.substr(pos_, next.length));
        pos_ += next.length;
      }
    }
  }

  // First walks the literal by the JSON grammar, which is stricter than `from_chars`, and then
  // converts exactly the characters it passed.
  bool number(Value& out) {
    std::size_t start = pos_;
    auto digit = [&] { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; };
    auto digits = [&] {
      if (!digit())
        return pos_ >= text_.size() ? fault("EOF while parsing a value") : fault("invalid number");
      while (digit()) ++pos_;
      return true;
    };
    if (text_[pos_] == '-') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '0') {
      ++pos_;
      // A zero may not be followed by another digit: "01" fails on the 1, while "0" and "0.5" go
      // on.
      if (digit()) return fault("invalid number");
    } else if (!digits()) {
      return false;
    }
    bool integral = true;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      integral = false;
      ++pos_;
      if (!digits()) return false;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      integral = false;
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!digits()) return false;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    // Tries the narrowest fit first: 9223372036854775807 is signed, 9223372036854775808 is
    // unsigned, and 18446744073709551616 fits neither and falls through to a double. So does a
    // negative number below the signed range, since the unsigned conversion takes no minus sign.
    if (integral) {
      std::int64_t signed_number;
      if (auto [end, error] = std::from_chars(first, last, signed_number); error == std::errc{}) {
        out = signed_number;
        return true;
      }
      std::uint64_t unsigned_number;
      if (auto [end, error] = std::from_chars(first, last, unsigned_number); error == std::errc{}) {
        out = unsigned_number;
        return true;
      }
    }
    double number = 0;
    auto [end, error] = std::from_chars(first, last, number);
    if (error == std::errc::result_out_of_range) {
      // Too small a number reads as zero; only one too large for a double is refused.
      std::string_view literal(first, last);
      std::size_t e = literal.find_first_of("eE");
      // The sign of the exponent tells the two cases apart: 1e-400 becomes 0 and 1e400 is refused.
      // Reading `e + 1` stays inside the literal because the grammar above requires a digit after
      // the e.
      if (e == std::string_view::npos || literal[e + 1] != '-') {
        return fault("number out of range", pos_);
      }
      number = 0;
    }
    out = number;
    return true;
  }

  std::string_view text_;
  Repeated repeated_;
  // Offset of the next unread byte, at most the size of the text.
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
  std::vector<Step> steps_;  // where the reader stands, for the paths of repeated keys
  bool build_ = true;        // false while a value is only checked
  std::optional<std::string> fault_;
  // Offset just after the blamed byte, as `position_suffix` expects; it has meaning only when
  // `fault_` is set.
  std::size_t fault_end_ = 0;
};

}  // namespace

Result<Parsed> parse_noting_duplicates(std::string_view text, Repeated repeated) {
  return Parser(text, repeated).document();
}

std::size_t end_of(std::string_view text, const std::vector<Step>& steps) {
  return Parser(text).follow(steps);
}

std::optional<std::size_t> checked_end(std::string_view text, std::size_t at) {
  return Parser(text).check(at);
}

void write_number(double number, std::string& out) {
  // JSON has no NaN and no infinity. NaN becomes null, and an infinity becomes a literal too large
  // for a double, which is still a number by JSON's grammar.
  if (std::isnan(number)) {
    out += "null";
    return;
  }
  if (std::isinf(number)) {
    out += number < 0 ? "-9.0e+999" : "9.0e+999";
    return;
  }
  // Minus zero compares equal too and is written without its sign.
  if (number == 0) {
    out += "0.0";
    return;
  }
  // Fifteen significant digits without their trailing zeros, laid out as printf's %.15g: an
  // exponent below -4 or from 15 up takes the exponent form. That is SQLite's own text of a float,
  // which stored documents are compared with.
  char buffer[32];
  // One digit before the point and 14 after it make the fifteen. The sign is dropped here and
  // written separately below, so `digits` holds digits alone.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::abs(number),
                                    std::chars_format::scientific, 14);
  std::string_view scientific(buffer, end);
  std::size_t e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = 0;
  std::string_view exponent_text = scientific.substr(e + 1);
  // `from_chars` does not accept a leading plus.
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  if (number < 0) out += '-';
  // The exponent is that of the rounded text, so 999999999999999.9 rounds up to exponent 15 and is
  // written "1.0e+15". The exponent has at least two digits: 1.5e-7 gives "1.5e-07".
  if (exponent < -4 || exponent >= 15) {
    out += digits[0];
    out += '.';
    out += digits.size() > 1 ? std::string_view(digits).substr(1) : "0";
    std::format_to(std::back_inserter(out), "e{}{:02}", exponent < 0 ? '-' : '+',
                   std::abs(exponent));
  } else if (exponent < 0) {
    out += "0.";
    // For 0.00012 the exponent is -4, so three zeros come before the digits 12.
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  } else {
    // Number of digits before the point. 1200 has the digits "12" and `whole` 4, so two zeros are
    // filled in for "1200.0"; the ".0" makes `number` read it back as a double, not an integer.
    // 1234.5 has five digits and is split after the fourth.
    auto whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      out += digits;
      out.append(whole - digits.size(), '0');
      out += ".0";
    } else {
      out += std::string_view(digits).substr(0, whole);
      out += '.';
      out += std::string_view(digits).substr(whole);
    }
  }
}

}  // namespace platform::json::detail
