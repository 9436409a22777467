/*
 * Cuts a CSS text into tokens in one forward pass and writes tokens back as text. next() looks at
 * the first byte, hands over to the consume function for that kind of token, and that function
 * moves position_ past what it read before make() takes the source slice. The sources therefore
 * join up to the whole input without gaps. Malformed input never fails: it comes out as a
 * bad_string, bad_url or delim token, or with unterminated set, which serialize() uses to complete
 * the text.
 */
#include "server/src/normalize/css_tokens.hpp"

#include <format>

namespace zarno::server::css {
namespace {

bool is_newline(char c) { return c == '\n' || c == '\r' || c == '\f'; }
bool is_whitespace(char c) { return c == ' ' || c == '\t' || is_newline(c); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Every byte from 0x80 up counts as a name character, so a UTF-8 character stays whole in a name
// without being decoded. The cast matters where char is signed and such bytes are negative.
bool is_name_start(char c) {
  return is_letter(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool is_name(char c) { return is_name_start(c) || is_digit(c) || c == '-'; }
bool is_non_printable(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 0x08 || u == 0x0b || (u >= 0x0e && u <= 0x1f) || u == 0x7f;
}

// Only the text is folded, so the second argument must already be in lower case.
bool equals_ascii_lower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Expects a code point of at most 0x10ffff that is no surrogate; consume_escape replaces others
// first. For example, 0x20ac becomes the bytes e2 82 ac.
void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xe0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
}

}  // namespace

// Past the end this gives a NUL, which the input may also contain. Where a NUL would pass the test
// being made, the caller has to compare the position with the input size as well.
char Tokenizer::at(std::size_t offset) const {
  const std::size_t index = position_ + offset;
  return index < input_.size() ? input_[index] : '\0';
}

// The length check is essential: the NUL that at() gives past the end is no newline, so a
// backslash as the last byte would otherwise pass as an escape.
bool Tokenizer::valid_escape(std::size_t offset) const {
  return position_ + offset + 1 < input_.size() && at(offset) == '\\' &&
         !is_newline(at(offset + 1));
}

// Only looks ahead. A hyphen needs a name start, a second hyphen or an escape after it: "-a" and
// "--" start a name, "-1" and a lone "-" do not.
bool Tokenizer::starts_identifier(std::size_t offset) const {
  if (position_ + offset >= input_.size()) return false;
  const char c = at(offset);
  if (c == '-') {
    return (position_ + offset + 1 < input_.size() &&
            (is_name_start(at(offset + 1)) || at(offset + 1) == '-')) ||
           valid_escape(offset + 1);
  }
  if (is_name_start(c)) return true;
  return valid_escape(offset);
}

// Only looks ahead, at most three bytes: "5", ".5", "+5" and "-.5" start a number, while "+a", "."
// and "-." do not.
bool Tokenizer::starts_number(std::size_t offset) const {
  if (position_ + offset >= input_.size()) return false;
  const char c = at(offset);
  const bool has_next = position_ + offset + 1 < input_.size();
  const bool has_third = position_ + offset + 2 < input_.size();
  if (c == '+' || c == '-') {
    return (has_next && is_digit(at(offset + 1))) ||
           (has_third && at(offset + 1) == '.' && is_digit(at(offset + 2)));
  }
  if (c == '.') return has_next && is_digit(at(offset + 1));
  return is_digit(c);
}

// Consumes a backslash and what it escapes; the caller has checked that the escape is valid.
void Tokenizer::consume_escape(std::string& value) {
  ++position_;
  if (position_ >= input_.size()) {
    append_utf8(value, U'\uFFFD');
    return;
  }
  if (is_hex(input_[position_])) {
    char32_t code = 0;
    // Six digits at most, so the value stays within 0xffffff and cannot overflow.
    for (int digits = 0; digits < 6 && position_ < input_.size() && is_hex(input_[position_]);
         ++digits) {
      const char c = input_[position_++];
      code = code * 16 + static_cast<char32_t>(is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    // One whitespace after the digits belongs to the escape, with CR LF counting as one. It
    // separates the escape from a following hex digit: "\41 B" reads as "AB", but "\41B" is the
    // single code 0x41b.
    if (at(0) == '\r' && at(1) == '\n') {
      position_ += 2;
    } else if (position_ < input_.size() && is_whitespace(input_[position_])) {
      ++position_;
    }
    // NUL, surrogates and codes beyond Unicode have no valid UTF-8 form here and become the
    // replacement character.
    if (code == 0 || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) code = U'\uFFFD';
    append_utf8(value, code);
    return;
  }
  // Any other character stands for itself, a multi-byte one whole.
  std::size_t length = 1;
  const auto lead = static_cast<unsigned char>(input_[position_]);
  if (lead >= 0xf0) {
    length = 4;
  } else if (lead >= 0xe0) {
    length = 3;
  } else if (lead >= 0xc0) {
    length = 2;
  }
  // A character cut off by the end of the input yields only the bytes that are there.
  length = std::min(length, input_.size() - position_);
  value.append(input_.substr(position_, length));
  position_ += length;
}

// Returns the name with its escapes resolved, so it may differ from the source text. It is empty
// if no name character or escape is next; callers check for that first.
std::string Tokenizer::consume_name() {
  std::string name;
  while (position_ < input_.size()) {
    if (is_name(input_[position_])) {
      name += input_[position_++];
    } else if (valid_escape(0)) {
      consume_escape(name);
    } else {
      break;
    }
  }
  return name;
}

// The source runs from start to the current position, so position_ must already stand behind the
// token's last byte. It is a view into the input and lives only as long as that text.
Token Tokenizer::make(TokenKind kind, std::size_t start, std::string value) const {
  return Token{kind, input_.substr(start, position_ - start), std::move(value)};
}

// Starts behind the opening quote. The other kind of quote is ordinary text inside the string.
Token Tokenizer::consume_string(std::size_t start, char quote) {
  std::string value;
  while (true) {
    if (position_ >= input_.size()) {
      Token token = make(TokenKind::string, start, std::move(value));
      token.unterminated = true;
      return token;
    }
    const char c = input_[position_];
    if (c == quote) {
      ++position_;
      return make(TokenKind::string, start, std::move(value));
    }
    // The newline is not consumed, so it becomes the next whitespace token. The bad string carries
    // no value.
    if (is_newline(c)) return make(TokenKind::bad_string, start);
    if (c == '\\') {
      // A backslash as the very last byte is stepped over and adds nothing to the value; the next
      // round then reports the unterminated string.
      if (position_ + 1 >= input_.size()) {
        ++position_;
      } else if (is_newline(input_[position_ + 1])) {
        // A backslash before a newline continues the string on the next line and adds nothing to
        // the value. With CR LF three bytes are skipped, otherwise the LF would end the string as
        // bad.
        position_ += (input_[position_ + 1] == '\r' && at(2) == '\n') ? 3 : 2;
      } else {
        consume_escape(value);
      }
      continue;
    }
    value += c;
    ++position_;
  }
}

// Reads sign, digits, fraction and exponent, then decides the kind by what follows: "12" is a
// number, "12%" a percentage and "12px" a dimension with the value "px". The numeric value itself
// is not computed.
Token Tokenizer::consume_numeric(std::size_t start) {
  if (at(0) == '+' || at(0) == '-') ++position_;
  while (is_digit(at(0)) && position_ < input_.size()) ++position_;
  if (at(0) == '.' && is_digit(at(1)) && position_ + 1 < input_.size()) {
    position_ += 1;
    while (is_digit(at(0)) && position_ < input_.size()) ++position_;
  }
  // An e is an exponent only if a digit follows it, directly or after a sign. In "1e3" it is one;
  // in "1em" it is left for the unit.
  if ((at(0) == 'e' || at(0) == 'E') && position_ + 1 < input_.size()) {
    const bool sign = at(1) == '+' || at(1) == '-';
    if (is_digit(at(sign ? 2 : 1)) && position_ + (sign ? 2 : 1) < input_.size()) {
      position_ += sign ? 2 : 1;
      while (is_digit(at(0)) && position_ < input_.size()) ++position_;
    }
  }
  if (starts_identifier(0)) {
    std::string unit = consume_name();
    return make(TokenKind::dimension, start, std::move(unit));
  }
  if (at(0) == '%' && position_ < input_.size()) {
    ++position_;
    return make(TokenKind::percentage, start);
  }
  return make(TokenKind::number, start);
}

Token Tokenizer::consume_identifier_like(std::size_t start) {
  std::string name = consume_name();
  if (at(0) == '(' && position_ < input_.size()) {
    ++position_;
    // The name is compared after its escapes are resolved, so "\75rl(" is recognised as url too.
    if (equals_ascii_lower(name, "url")) {
      // Stops at the last whitespace before the argument, so that one stays outside the function
      // token and becomes a token of its own when a quoted string follows.
      while (is_whitespace(at(0)) && is_whitespace(at(1)) && position_ + 1 < input_.size()) {
        ++position_;
      }
      const char first = at(0);
      const bool quoted = first == '"' || first == '\'' ||
                          (is_whitespace(first) && (at(1) == '"' || at(1) == '\''));
      // A quoted address makes this an ordinary function token, with the string as a later token;
      // only the unquoted form is read whole as a url.
      if (!quoted) return consume_url(start);
    }
    return make(TokenKind::function, start, std::move(name));
  }
  return make(TokenKind::ident, start, std::move(name));
}

Token Tokenizer::consume_url(std::size_t start) {
  std::string value;
  while (position_ < input_.size() && is_whitespace(input_[position_])) ++position_;
  while (true) {
    if (position_ >= input_.size()) {
      Token token = make(TokenKind::url, start, std::move(value));
      token.unterminated = true;
      return token;
    }
    const char c = input_[position_];
    if (c == ')') {
      ++position_;
      return make(TokenKind::url, start, std::move(value));
    }
    // Whitespace may only trail the address. "url(a )" has the value "a", while "url(a b)" is a
    // bad url.
    if (is_whitespace(c)) {
      while (position_ < input_.size() && is_whitespace(input_[position_])) ++position_;
      if (position_ >= input_.size()) {
        Token token = make(TokenKind::url, start, std::move(value));
        token.unterminated = true;
        return token;
      }
      if (input_[position_] == ')') {
        ++position_;
        return make(TokenKind::url, start, std::move(value));
      }
      consume_bad_url_remnants();
      return make(TokenKind::bad_url, start);
    }
    if (c == '"' || c == '\'' || c == '(' || is_non_printable(c)) {
      consume_bad_url_remnants();
      return make(TokenKind::bad_url, start);
    }
    if (c == '\\') {
      if (valid_escape(0)) {
        consume_escape(value);
        continue;
      }
      consume_bad_url_remnants();
      return make(TokenKind::bad_url, start);
    }
    value += c;
    ++position_;
  }
}

// Skips to behind the closing parenthesis, or to the end of the input, so that the rest of a
// broken address is not read as CSS. Escapes are consumed whole because an escaped ")" does not
// close the url.
void Tokenizer::consume_bad_url_remnants() {
  while (position_ < input_.size()) {
    if (input_[position_] == ')') {
      ++position_;
      return;
    }
    if (valid_escape(0)) {
      std::string ignored;
      consume_escape(ignored);
    } else {
      ++position_;
    }
  }
}

// Each call consumes at least one byte until the input is used up; after that it returns an end
// token with an empty source every time. A loop up to the end token therefore terminates.
Token Tokenizer::next() {
  const std::size_t start = position_;
  if (position_ >= input_.size()) return make(TokenKind::end, start);
  const char c = input_[position_];

  if (c == '/' && at(1) == '*' && position_ + 1 < input_.size()) {
    const std::size_t close = input_.find("*/", position_ + 2);
    if (close == std::string_view::npos) {
      position_ = input_.size();
      Token token = make(TokenKind::comment, start);
      token.unterminated = true;
      return token;
    }
    position_ = close + 2;
    return make(TokenKind::comment, start);
  }
  if (is_whitespace(c)) {
    while (position_ < input_.size() && is_whitespace(input_[position_])) ++position_;
    return make(TokenKind::whitespace, start);
  }
  if (c == '"' || c == '\'') {
    ++position_;
    return consume_string(start, c);
  }
  if (is_digit(c)) return consume_numeric(start);
  if (is_name_start(c)) return consume_identifier_like(start);

  switch (c) {
    case '#':
      // Any name character may follow, a digit included: "#1a" is a hash with the value "1a". A
      // lone "#" falls through to delim.
      if (position_ + 1 < input_.size() && (is_name(at(1)) || valid_escape(1))) {
        ++position_;
        std::string name = consume_name();
        return make(TokenKind::hash, start, std::move(name));
      }
      break;
    case '+':
    case '.':
      if (starts_number(0)) return consume_numeric(start);
      break;
    case '-':
      if (starts_number(0)) return consume_numeric(start);
      // Must be tested before the identifier, since "--" also starts a name and "-->" would
      // otherwise split into an ident and a delim.
      if (at(1) == '-' && at(2) == '>' && position_ + 2 < input_.size()) {
        position_ += 3;
        return make(TokenKind::cdc, start);
      }
      if (starts_identifier(0)) return consume_identifier_like(start);
      break;
    case '<':
      if (input_.substr(position_, 4) == "<!--") {
        position_ += 4;
        return make(TokenKind::cdo, start);
      }
      break;
    case '@':
      if (starts_identifier(1)) {
        ++position_;
        std::string name = consume_name();
        return make(TokenKind::at_keyword, start, std::move(name));
      }
      break;
    case '\\':
      if (valid_escape(0)) return consume_identifier_like(start);
      break;
    default: break;
  }

  // Whatever no case above claimed is a token of exactly one byte.
  ++position_;
  // The two tables are matched by index, so a character and its kind must be added at the same
  // place in both.
  static constexpr std::string_view kSingles = "()[]{},:;";
  static constexpr TokenKind kSingleKinds[] = {
      TokenKind::open_paren,   TokenKind::close_paren, TokenKind::open_square,
      TokenKind::close_square, TokenKind::open_curly,  TokenKind::close_curly,
      TokenKind::comma,        TokenKind::colon,       TokenKind::semicolon,
  };
  if (const auto index = kSingles.find(c); index != std::string_view::npos) {
    return make(kSingleKinds[index], start);
  }
  return make(TokenKind::delim, start);
}

std::string serialize(const Token& token) {
  std::string text(token.source);
  if (!token.unterminated) return text;
  switch (token.kind) {
    case TokenKind::string:
      // A backslash left at the end would escape the closing quote.
      if (text.ends_with('\\')) text.pop_back();
      text += token.source.front();
      break;
    // Rebuilt from the decoded value instead of completed, so trailing whitespace is dropped: an
    // input that ends after "url(a " gives "url(a)".
    case TokenKind::url: return url_token(token.value);
    case TokenKind::comment: text += text.ends_with('*') && text.size() > 2 ? "/" : "*/"; break;
    default: break;
  }
  return text;
}

std::string url_token(std::string_view address) {
  std::string text = "url(";
  for (const char c : address) {
    if (c == '"' || c == '\'' || c == '(' || c == ')' || c == '\\' || is_whitespace(c) ||
        is_non_printable(c)) {
      // The space ends the hex digits, so the next character is not read as one of them: "a)b" is
      // written as "a\29 b", and consume_escape drops that space again.
      text += std::format("\\{:x} ", static_cast<unsigned char>(c));
    } else {
      text += c;
    }
  }
  text += ')';
  return text;
}

}  // namespace zarno::server::css
