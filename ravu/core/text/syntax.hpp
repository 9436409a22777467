#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/error.hpp"

// The syntax set of the code views: grammars of common languages, embedded in the program, whose
// rules are Oniguruma patterns that give the text they match a scope name ("comment.line",
// "keyword.control", "string.quoted.double"...), and may open a region ("begin" to "end", such as
// a block comment or a string) with rules of its own. The set is loaded once, on first use, and
// then only read, so any thread may highlight with it.
namespace ravu::text {

class Syntax;

// A stretch of a line and the scopes that it lies in, outermost first.
struct Token {
  std::size_t length = 0;  // In bytes.
  std::vector<std::string_view> scopes;
};

// Highlights one text line by line, carrying open regions from one line to the next. Holds
// nothing but its syntax and the stack of open regions; one highlighter per text.
class Highlighter {
 public:
  // The syntax whose name or one of whose tokens (a language name or file extension) equals the
  // language, ignoring ASCII case; the plain-text syntax when none does.
  explicit Highlighter(std::string_view language);
  ~Highlighter();
  Highlighter(const Highlighter&) = delete;
  Highlighter& operator=(const Highlighter&) = delete;

  // The tokens of the next line (with its line feed), which together cover the whole line. Fails
  // when the regular expression engine does.
  Result<std::vector<Token>> line(std::string_view line);

 private:
  const Syntax* syntax_;
  std::vector<std::size_t> open_;  // Indices of the open region rules, innermost last.
};

}  // namespace ravu::text
