#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/error.hpp"

// The syntax set of the code views: grammars of about two hundred common languages, embedded in
// the program compressed. A grammar's rules are Oniguruma patterns that give the text they match a
// scope name ("comment.line", "keyword.control", "string.quoted.double"...), and may open a region
// ("begin" to "end", such as a block comment or a string) with rules of its own.
//
// Most languages are a short entry over the rules of a family of languages that share a shape
// (C-like braces, shells, Lisps...): the entry gives its comment and string forms and its words,
// and the family places them. The grammar files (grammars/*.json) say how.
//
// The set's index (names and tokens) is read once, on first use; a language's rules are compiled
// on the first use of that language. Both are then only read, so any thread may highlight.
namespace ravu::text {

class Syntax;
struct EndPattern;

// An embedded language: its name and the tokens (aliases and file extensions) that name it too.
struct Language {
  std::string name;
  std::vector<std::string> tokens;
};

// Every embedded language, in the order in which a lookup tries them.
const std::vector<Language>& languages();

// The name of the language that a lookup by this token finds, or none for plain text.
std::optional<std::string_view> language_named(std::string_view token);

// Compiles the rules of the named language now, or says why they do not compile. The views never
// need it (a highlighter compiles on first use and shows plain text when it cannot); it lets a
// check of the set find a broken grammar.
Result<void> prepare(std::string_view name);

// A stretch of a line and the scopes that it lies in, outermost first.
struct Token {
  std::size_t length = 0;  // In bytes.
  std::vector<std::string_view> scopes;
};

// Highlights one text line by line, carrying open regions from one line to the next. Holds
// nothing but its syntax and the stack of open regions; one highlighter per text.
class Highlighter {
 public:
  // The syntax whose name or one of whose tokens equals the language, ignoring ASCII case and
  // surrounding blanks; the plain-text syntax when none does.
  explicit Highlighter(std::string_view language);
  ~Highlighter();
  Highlighter(const Highlighter&) = delete;
  Highlighter& operator=(const Highlighter&) = delete;

  // The tokens of the next line (with its line feed), which together cover the whole line. Fails
  // when the regular expression engine does.
  Result<std::vector<Token>> line(std::string_view line);

  // Regions open inside each other at most this deep; a region that would open deeper is coloured
  // as a match of its start only. A region nested in itself (a nested comment) only counts once.
  static constexpr std::size_t kDeepest = 32;

 private:
  // An open region: its rule, how many times it opened inside itself, and its end pattern when
  // that was made from the text that opened it (a heredoc's word).
  struct Open {
    std::size_t rule;
    std::size_t depth = 1;
    std::shared_ptr<const EndPattern> end;
  };
  const Syntax* syntax_;
  std::vector<Open> open_;  // Innermost last.
};

}  // namespace ravu::text
