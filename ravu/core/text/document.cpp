/*
 * Builds up styled text and writes it out as JSON. The text and its character count change
 * together, so that offsets can be taken from the count without rescanning the text. Spans refer
 * to those offsets, which is why embedding shifts them and trimming clamps them.
 */
#include "ravu/core/text/document.hpp"

#include <algorithm>
#include <utility>

#include "platform/src/json/value.hpp"
#include "platform/src/utf8.hpp"

namespace ravu::text {

namespace json = platform::json;

// Only the new piece is counted, so it must hold whole characters; one split over two calls could
// be counted wrongly.
std::size_t Document::append(std::string_view text) {
  std::size_t start = length_;
  text_ += text;
  length_ += platform::utf8::count(text);
  return start;
}

void Document::close_span(std::size_t start, std::string style, std::optional<std::string> value) {
  add_span({.start = start, .end = length_, .style = std::move(style), .value = std::move(value)});
}

void Document::add_span(Span span) {
  if (span.start < span.end) spans_.push_back(std::move(span));
}

// Line feeds already there count, even those that came from a code block: "a\n" with a count of 2
// gains one, and "a\n\n\n" stays as it is. Empty text gets none, so a document does not open with
// blank lines.
void Document::separate(std::size_t count) {
  if (text_.empty()) return;
  std::size_t have = 0;
  while (have < text_.size() && text_[text_.size() - 1 - have] == '\n') ++have;
  if (have < count) append(std::string(count - have, '\n'));
}

void Document::embed(const Document& other) {
  // The shift is in characters: after 5 characters of text, a span 0 to 3 becomes 5 to 8.
  std::size_t shift = append(other.text_);
  for (const auto& span : other.spans_) {
    Span moved = span;
    moved.start += shift;
    moved.end += shift;
    spans_.push_back(std::move(moved));
  }
  diagnostics_.insert(diagnostics_.end(), other.diagnostics_.begin(), other.diagnostics_.end());
}

void Document::trim_trailing_line_feeds() {
  // Text made only of line feeds has no such position and becomes empty.
  std::size_t kept = text_.find_last_not_of('\n');
  text_.resize(kept == std::string::npos ? 0 : kept + 1);
  length_ = platform::utf8::count(text_);
  // With "ab\n\n" cut to "ab", a span 0 to 3 becomes 0 to 2, and a span 2 to 4 is erased below.
  for (auto& span : spans_) span.end = std::min(span.end, length_);
  std::erase_if(spans_, [](const Span& span) { return span.start >= span.end; });
}

namespace {

json::Value number_or_null(const std::optional<std::uint64_t>& number) {
  return number ? json::Value(*number) : json::Value(nullptr);
}

}  // namespace

std::string Document::json() const {
  json::Array spans;
  spans.reserve(spans_.size());
  for (const auto& span : spans_) {
    json::Object object{{"start", span.start}, {"end", span.end}, {"style", span.style}};
    // The key is left out when a span has no value, whereas a missing line number is written as
    // null.
    if (span.value) object.emplace("value", *span.value);
    spans.emplace_back(std::move(object));
  }
  json::Array lines;
  lines.reserve(lines_.size());
  for (const auto& line : lines_) {
    lines.emplace_back(json::Object{{"start", line.start},
                                    {"end", line.end},
                                    {"old", number_or_null(line.old_number)},
                                    {"new", number_or_null(line.new_number)},
                                    {"kind", line.kind}});
  }
  json::Object document{{"text", text_}, {"spans", std::move(spans)}, {"lines", std::move(lines)}};
  if (!diagnostics_.empty()) {
    json::Array diagnostics(diagnostics_.begin(), diagnostics_.end());
    document.emplace("diagnostics", std::move(diagnostics));
  }
  return json::write(document);
}

}  // namespace ravu::text
