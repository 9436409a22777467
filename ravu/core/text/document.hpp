#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/error.hpp"

// The styled text that the rich-text and code views show: plain text, styled spans over it and,
// for code and diffs, one record per source line. Offsets count characters (Unicode scalar
// values), never bytes, and an end is exclusive. A document is a plain value; every function here
// is pure and may run on any thread.
namespace ravu::text {

// A styled range of the text: "strong", "link" (with the destination as value), "code" (with the
// value "inline" for inline code), "syntax.keyword", "diff.add" and the like.
struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string style;
  std::optional<std::string> value;
};

// One source line of a code view or a diff: where it lies in the text, its line numbers in the
// old and new file, and its kind ("context", "add", "remove", "header" or "hunk").
struct Line {
  std::size_t start = 0;
  std::size_t end = 0;
  std::optional<std::uint64_t> old_number;
  std::optional<std::uint64_t> new_number;
  std::string_view kind;
};

// The document under construction keeps the running character count of its text, so that every
// append adds to it and a span closes at the current end. Spans are listed in the order they were
// closed.
class Document {
 public:
  const std::string& text() const { return text_; }
  std::size_t length() const { return length_; }
  const std::vector<Span>& spans() const { return spans_; }
  const std::vector<Line>& lines() const { return lines_; }
  const std::vector<std::string>& diagnostics() const { return diagnostics_; }

  // Appends the text (valid UTF-8) and returns the character offset where it begins.
  std::size_t append(std::string_view text);
  // Records a span from `start` to the current end; an empty one is dropped.
  void close_span(std::size_t start, std::string style, std::optional<std::string> value = {});
  void add_span(Span span);
  // Moves the end of the last span recorded to the current end.
  void extend_last_span() { spans_.back().end = length_; }
  void add_line(Line line) { lines_.push_back(line); }
  void add_diagnostic(std::string text) { diagnostics_.push_back(std::move(text)); }
  // When the text is not empty and ends with fewer than `count` line feeds, appends line feeds
  // until it ends with `count`: what keeps blocks of a message apart.
  void separate(std::size_t count);
  // Appends another document: its text, its spans shifted to where it now begins, and its
  // diagnostics. Its lines are dropped.
  void embed(const Document& other);
  // Removes every trailing line feed and clamps the spans to the shorter text, dropping those that
  // became empty.
  void trim_trailing_line_feeds();

  // The compact JSON text: "text", "spans", "lines", then "diagnostics" when there are any.
  std::string json() const;

 private:
  std::string text_;
  std::size_t length_ = 0;
  std::vector<Span> spans_;
  std::vector<Line> lines_;
  std::vector<std::string> diagnostics_;
};

// Markdown (CommonMark with tables, strikethrough and task lists) as a document. Soft line breaks
// become `soft_break`. Fails only when a code block's highlighting fails; a broken diff block is
// shown as plain code with a diagnostic.
Result<Document> markdown(std::string_view source, std::string_view soft_break);

// Source code with syntax colours, the syntax found by name or file extension (plain text when
// none matches), one "context" line record per line numbered from 1 and one "code" span over the
// whole. Fails with "syntax parsing failed: ..." when the highlighter fails.
Result<Document> code(std::string_view source, std::string_view language);

// A unified diff: every line classified and numbered in the old and new file, added, removed and
// hunk lines styled, one "code" span over the whole. Fails with "invalid unified diff at line N".
Result<Document> unified_diff(std::string_view source);

// The start and count of a hunk header's range ("12,3", or "12" for a count of 1); none when
// either number is empty or not an unsigned decimal that fits.
std::optional<std::pair<std::uint64_t, std::uint64_t>> hunk_range(std::string_view range);

// Adds a "mention" span over every "@" followed by one of the names (one per line of `names`,
// ignoring case), outside code and links, after white space or an opening character.
void mark_mentions(Document& document, std::string_view names);

// The Markdown text with a line feed inserted before every ordered list item numbered other than
// 1 that directly follows a paragraph line, so that it starts a list, as a writer of such a
// message meant. Fenced code is left as it is.
std::string lenient_lists(std::string_view source);

}  // namespace ravu::text
