#pragma once

#include <optional>
#include <string>
#include <string_view>

// The pieces of composed bodies: plain text as HTML paragraphs, the quoted earlier message of a
// reply, the block of a forward and the signature; and the quoted tail of a received message. A
// line is what lies between line feeds. Every function is pure and may be called from any thread.
namespace zarno::text {

// A received plain-text message cut where its quoted tail begins.
struct SplitQuote {
  // The new text above the quote, its end trimmed; the whole message when nothing was cut off.
  std::string text;
  // The quote with its ">" markers and the attribution line above it, its end trimmed.
  std::optional<std::string> quote;

  bool operator==(const SplitQuote&) const = default;
};

// Cuts off a quote that runs to the end of the message: from the first line that begins with ">"
// (or the attribution line just above it, blank lines between), where every later line is quoted,
// blank or an attribution. A quote followed by new text is not cut.
SplitQuote split_quote(std::string_view message);

// The text as one HTML paragraph: each line's words joined by single spaces, the lines joined by
// "<br>", and "&" and "<" escaped. A line that ends in white space keeps one space before its
// "<br>", so a signature separator "-- " survives.
std::string text_block(std::string_view text);

// The text with the lines that a sender wrapped joined again: a line is added to the one above it
// when that one holds at least 60 characters and both are quoted to the same depth. Blank lines and
// lines of only quote markers end a paragraph.
std::string reflow(std::string_view text);

// The earlier message of a reply as an HTML blockquote of its reflowed text; "" when there is no
// earlier text or it is blank.
std::string quote_block(std::optional<std::string_view> earlier);

// The forwarded message as an HTML blockquote: its header lines as they are, then, below a blank
// line, its reflowed text when it has any.
std::string forward_block(std::string_view header, std::optional<std::string_view> body);

// The signature as an HTML paragraph under the separator line "-- "; "" when there is none or it
// is empty.
std::string signature_block(std::optional<std::string_view> signature);

// The body with its signature block swapped: the old signature's block is cut off the end when the
// body still ends with it unchanged, and the new block is added. A body left empty gets an empty
// paragraph above a new signature, for the writer's cursor.
std::string with_signature(std::string_view body, std::optional<std::string_view> old_signature,
                           std::optional<std::string_view> new_signature);

}  // namespace zarno::text
