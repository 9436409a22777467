/*
 * Cuts the quoted tail off a plain-text message and builds the HTML of composed bodies. The
 * builders meet in text_block, which does the escaping; quote_block and forward_block send the
 * earlier text through reflow first, because the line breaks it removes become "<br>" afterwards.
 * with_signature finds an old signature by building its block again and comparing that with the
 * end of the body, so a change to what signature_block or text_block writes stops blocks in
 * existing bodies from being recognised.
 */
#include "src/text/quoting.hpp"

#include <algorithm>
#include <format>
#include <span>
#include <vector>

#include "platform/src/markup.hpp"
#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"
#include "src/text/words.hpp"

namespace zarno::text {
namespace {

using platform::text::is_blank;
using platform::text::trim;
using platform::text::trim_end;

template <class Pieces>
std::string join(const Pieces& pieces, std::string_view separator) {
  std::string out;
  bool first = true;
  for (const auto& piece : pieces) {
    if (!first) out += separator;
    out += piece;
    first = false;
  }
  return out;
}

bool is_quoted(std::string_view line) { return line.starts_with('>'); }

// "On Monday Jane wrote:", "-----Original Message-----", "---------- Forwarded message ---".
bool is_attribution(std::string_view line) {
  if (trim_end(line).ends_with("wrote:")) return true;
  if (!line.starts_with("--")) return false;
  // For a line of only dashes find_first_not_of gives npos, on which substr would throw; the
  // minimum makes it the line's length and the title empty.
  const auto dashes = std::min(line.find_first_not_of('-'), line.size());
  const auto title = platform::text::ascii_lower(platform::text::trim_start(line.substr(dashes)));
  return title.starts_with("original message") || title.starts_with("forwarded message");
}

// The leading run of quote markers and spaces of a line.
std::string_view quote_prefix(std::string_view line) {
  return line.substr(0, std::min(line.find_first_not_of("> "), line.size()));
}

// Spacing between the markers does not count: "> > a" and ">>a" are both two deep.
std::size_t quote_depth(std::string_view line) {
  return static_cast<std::size_t>(std::ranges::count(quote_prefix(line), '>'));
}

}  // namespace

SplitQuote split_quote(std::string_view message) {
  const auto all = lines(message);
  const auto first = std::ranges::find_if(all, is_quoted);
  const bool quoted_to_end = std::all_of(first, all.end(), [](std::string_view line) {
    return is_quoted(line) || is_attribution(line) || is_blank(line);
  });
  // Without a quoted line the range given to all_of is empty and the answer true, so the missing
  // quote needs its own test.
  if (first == all.end() || !quoted_to_end) return {std::string(message), std::nullopt};

  auto start = first;
  // `above` steps over blank lines only to look for an attribution. If there is none, `start`
  // stays at the first quoted line, and the blanks fall to the head, where trim_end removes them.
  auto above = first;
  while (above != all.begin() && is_blank(*std::prev(above))) --above;
  if (above != all.begin() && is_attribution(*std::prev(above))) start = std::prev(above);

  const std::span<const std::string_view> head(all.begin(), start);
  const std::span<const std::string_view> tail(start, all.end());
  return {std::string(trim_end(join(head, "\n"))), std::string(trim_end(join(tail, "\n")))};
}

std::string text_block(std::string_view text) {
  const auto all = lines(text);
  std::string out = "<p>";
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto line = all[i];
    const auto line_words = words(line);
    std::string joined = join(line_words, " ");
    const bool last = i + 1 == all.size();
    // words has already dropped the white space at the line's end, so the uncut line is asked for
    // it. A line without words gets no space, nor does the last one, which has no "<br>" after it.
    if (!last && !joined.empty() &&
        platform::text::is_white_space(platform::utf8::decode_last(line).scalar)) {
      joined += ' ';
    }
    // Only "&" and "<" can change how the paragraph parses, so only they are escaped.
    platform::markup::append_escaped(out, joined, "&<");
    if (!last) out += "<br>";
  }
  out += "</p>";
  return out;
}

std::string reflow(std::string_view text) {
  static constexpr std::size_t kWrapped = 60;
  std::vector<std::string> out;
  for (const auto line : lines(text)) {
    const auto trimmed = trim_end(line);
    // The markers of a joined line are dropped, since the line above already carries them: a long
    // "> a" followed by "> b" becomes "> a b". A line of only markers leaves nothing here and so
    // is not joined.
    const auto rest = trimmed.substr(quote_prefix(trimmed).size());
    // The length is that of the paragraph gathered so far, not of the last source line. Once it
    // has reached 60 characters, further lines of the same depth keep joining it, short ones too,
    // until an empty line or another depth comes.
    const bool joins = !out.empty() && platform::utf8::count(out.back()) >= kWrapped &&
                       !rest.empty() && quote_depth(out.back()) == quote_depth(trimmed);
    if (joins) {
      out.back() += ' ';
      out.back() += rest;
    } else {
      out.emplace_back(trimmed);
    }
  }
  return join(out, "\n");
}

std::string quote_block(std::optional<std::string_view> earlier) {
  if (!earlier || is_blank(*earlier)) return "";
  return std::format("<blockquote>{}</blockquote>", text_block(reflow(trim(*earlier))));
}

// The header does not go through reflow, which would join a header line of 60 or more characters
// with the one below it.
std::string forward_block(std::string_view header, std::optional<std::string_view> body) {
  const auto body_block =
      !body || is_blank(*body) ? std::string() : "<p></p>" + text_block(reflow(trim(*body)));
  return std::format("<blockquote>{}{}</blockquote>", text_block(header), body_block);
}

std::string signature_block(std::optional<std::string_view> signature) {
  if (!signature || signature->empty()) return "";
  return text_block(std::format("-- \n{}", *signature));
}

std::string with_signature(std::string_view body, std::optional<std::string_view> old_signature,
                           std::optional<std::string_view> new_signature) {
  const auto old_block = signature_block(old_signature);
  // Only an exact match at the very end is cut. With the old signature "Ann", "<p>Hi</p><p>--
  // <br>Ann</p>" becomes "<p>Hi</p>"; a block the writer has edited stays, and the new one follows
  // it.
  if (!old_block.empty() && body.ends_with(old_block)) body.remove_suffix(old_block.size());
  const auto new_block = signature_block(new_signature);
  std::string result(body);
  if (result.empty() && !new_block.empty()) result = "<p></p>";
  return result + new_block;
}

}  // namespace zarno::text
