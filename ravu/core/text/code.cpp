/*
 * Turns source text into a Document of coloured spans. Each line goes through one Highlighter, and
 * the tokens it returns supply both the appended text and, through their scopes, the styles. A
 * highlighting error ends the run and discards the partial document. Text must be appended before
 * its span is closed, because a span ends at the document's current length.
 */
#include <array>
#include <format>

#include "ravu/core/text/document.hpp"
#include "ravu/core/text/lines.hpp"
#include "ravu/core/text/syntax.hpp"

namespace ravu::text {
namespace {

// The style of a scope name, by the first prefix that it begins with; the order matters
// ("keyword.operator" before "keyword", "constant.numeric" before "constant").
struct ScopeStyle {
  std::string_view prefix;
  std::string_view style;
};
// The size must equal the number of rows. A spare row would have an empty prefix, which every
// scope begins with, and so would hide the checks after the table.
constexpr std::array<ScopeStyle, 17> kScopeStyles{{
    {"comment", "syntax.comment"},
    {"keyword.operator", "syntax.operator"},
    {"keyword", "syntax.keyword"},
    {"storage", "syntax.keyword"},
    {"constant.numeric", "syntax.number"},
    {"constant.character.escape", "syntax.string"},
    {"string", "syntax.string"},
    {"constant", "syntax.constant"},
    {"entity.name.type", "syntax.type"},
    {"entity.name.class", "syntax.type"},
    {"entity.name.struct", "syntax.type"},
    {"entity.name.enum", "syntax.type"},
    {"entity.name.trait", "syntax.type"},
    {"entity.name.interface", "syntax.type"},
    {"support.type", "syntax.type"},
    {"entity.name.function", "syntax.function"},
    {"support.function", "syntax.function"},
}};

std::optional<std::string_view> style_of_scope(std::string_view scope) {
  for (const auto& row : kScopeStyles) {
    if (scope.starts_with(row.prefix)) return row.style;
  }
  if (scope.starts_with("punctuation")) return "syntax.punctuation";
  if (scope.starts_with("variable")) return "syntax.variable";
  return std::nullopt;
}

// The innermost scope that has a style decides.
std::string_view style_of(const Token& token) {
  // Scopes are read from last to first, so a last scope without a style falls back to the one
  // before it: "comment.line" then "meta.x" gives "syntax.comment".
  for (auto scope = token.scopes.rbegin(); scope != token.scopes.rend(); ++scope) {
    if (auto style = style_of_scope(*scope)) return *style;
  }
  return "syntax.text";
}

}  // namespace

Result<Document> code(std::string_view source, std::string_view language) {
  Document document;
  if (source.empty()) return document;
  Highlighter highlighter(language);
  std::uint64_t number = 0;
  for (std::string_view line : source_lines(source)) {
    auto tokens = highlighter.line(line);
    if (!tokens) return fail(std::format("syntax parsing failed: {}", tokens.error().full()));
    std::size_t line_start = document.length();
    // Counts bytes within the line, as token lengths do, while the document's offsets count
    // characters: a token "é" moves this by 2 and the document by 1.
    std::size_t at = 0;
    for (const auto& token : *tokens) {
      std::size_t start = document.append(line.substr(at, token.length));
      at += token.length;
      std::string_view style = style_of(token);
      // Neighbouring stretches of one style make one span.
      auto& spans = document.spans();
      // The last test keeps a span from growing across a line break, so a comment over three lines
      // gets one span per line.
      if (!spans.empty() && spans.back().end == start && spans.back().style == style &&
          spans.back().start >= line_start) {
        document.extend_last_span();
      } else {
        document.close_span(start, std::string(style));
      }
    }
    document.add_line(
        {.start = line_start, .end = document.length(), .new_number = ++number, .kind = "context"});
  }
  // Markdown embeds this span along with the text, and mark_mentions() uses it to skip names
  // inside code blocks.
  document.add_span({.start = 0, .end = document.length(), .style = "code"});
  return document;
}

}  // namespace ravu::text
