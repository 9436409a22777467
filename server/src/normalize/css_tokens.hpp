#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarno::server::css {

// The kinds of token of CSS Syntax Level 3.
enum class TokenKind {
  end,
  whitespace,
  comment,
  ident,
  function,    // A name followed by "("; the value is the name.
  at_keyword,  // The value is the name without "@".
  hash,
  string,
  bad_string,
  url,  // The unquoted url(...) form; the value is the address.
  bad_url,
  number,
  percentage,
  dimension,
  delim,
  cdo,
  cdc,
  colon,
  semicolon,
  comma,
  open_square,
  close_square,
  open_paren,
  close_paren,
  open_curly,
  close_curly,
};

// One token: its kind, where it lies in the input, and the decoded value of names, strings and
// url addresses (escapes resolved).
struct Token {
  TokenKind kind = TokenKind::end;
  std::string_view source;
  std::string value;
  // A string, url or comment that the input ended inside of. Written back, it gets its closing
  // quote, parenthesis or "*/".
  bool unterminated = false;
};

// Splits a CSS text into tokens, comments and whitespace included. It borrows the text; a value
// used by one thread.
class Tokenizer {
 public:
  explicit Tokenizer(std::string_view input) : input_(input) {}

  Token next();
  Token peek() const { return Tokenizer(*this).next(); }

 private:
  char at(std::size_t offset) const;
  bool valid_escape(std::size_t offset) const;
  bool starts_identifier(std::size_t offset) const;
  bool starts_number(std::size_t offset) const;
  void consume_escape(std::string& value);
  std::string consume_name();
  Token consume_string(std::size_t start, char quote);
  Token consume_numeric(std::size_t start);
  Token consume_identifier_like(std::size_t start);
  Token consume_url(std::size_t start);
  void consume_bad_url_remnants();
  Token make(TokenKind kind, std::size_t start, std::string value = {}) const;

  std::string_view input_;
  std::size_t position_ = 0;
};

// The text of a token as written back: its source, completed where the input ended inside it.
std::string serialize(const Token& token);

// The url token that holds the address: "url(" + the escaped address + ")".
std::string url_token(std::string_view address);

}  // namespace zarno::server::css
