/*
 * Edits the image sources of message HTML by searching a lower-cased copy and cutting the original
 * at the same offsets. This works only while lowering keeps every byte in its place, and it lets
 * addresses and references keep their case. `show_remote` hands each `img` tag to
 * `tag_with_remote_source`, which finds its attributes with `attribute_range`. The Content-ID
 * functions look for `kCidMarker` instead; a reference from `cid_sources` can be passed unchanged
 * to `replace_cid_source`, while `bare_cid` gives the identifier itself.
 */
#include "src/text/message_images.hpp"

#include <algorithm>
#include <format>

#include "platform/src/text.hpp"
#include "src/text/percent_decode.hpp"

namespace zarno::text {
namespace {

// Found in the lower-cased copy, so that "SRC=\"CID:" matches too.
constexpr std::string_view kCidMarker = "src=\"cid:";

// The value of a range that `attribute_range` found: what stands between its double quotes.
std::string_view quoted_value(std::string_view attribute) {
  // Relies on the range ending with the closing quote: for `src="ab"` the opening quote is at 4 of
  // 8 bytes, so two bytes from 5 are taken.
  const auto open = attribute.find('"');
  return attribute.substr(open + 1, attribute.size() - open - 2);
}

// Both views have to cover the same bytes, as ranges found in `lower_tag` cut `tag`. The tag comes
// back unchanged when it has no remote address, an empty one, or no `src` to fill.
std::string tag_with_remote_source(std::string_view tag, std::string_view lower_tag) {
  const auto remote = attribute_range(lower_tag, "data-remote-src");
  if (!remote) return std::string(tag);
  const auto address = quoted_value(tag.substr(remote->start, remote->end - remote->start));
  if (address.empty()) return std::string(tag);
  const auto source = attribute_range(lower_tag, "src");
  if (!source) return std::string(tag);
  const std::string_view scheme = address.starts_with("//") ? "https:" : "";
  return std::format("{}src=\"{}{}\"{}", tag.substr(0, source->start), scheme, address,
                     tag.substr(source->end));
}

}  // namespace

std::optional<ByteRange> attribute_range(std::string_view tag, std::string_view name) {
  // The tag's attributes are walked one by one, so that text inside another attribute's value
  // (a single-quoted one may hold double quotes) is never taken for an attribute.
  constexpr std::string_view kBlanks = " \t\n\f\r";
  constexpr std::string_view kNameEnd = " \t\n\f\r=>/";
  // Starting at the first blank skips the tag's name; a tag without blanks has no attributes to
  // find.
  std::size_t at = std::min(tag.find_first_of(kBlanks), tag.size());
  while (at < tag.size()) {
    at = std::min(tag.find_first_not_of(" \t\n\f\r/", at), tag.size());
    if (at == tag.size() || tag[at] == '>') return std::nullopt;
    const auto start = at;
    // The search begins one past `start`, so even a stray "=" is consumed and the walk always
    // moves on.
    at = std::min(tag.find_first_of(kNameEnd, at + 1), tag.size());
    const auto attribute = tag.substr(start, at - start);
    const bool direct =
        at < tag.size() && tag[at] == '=' && at + 1 < tag.size() && tag[at + 1] == '"';
    at = std::min(tag.find_first_not_of(kBlanks, at), tag.size());
    if (at < tag.size() && tag[at] == '=') {
      at = std::min(tag.find_first_not_of(kBlanks, at + 1), tag.size());
      if (at < tag.size() && (tag[at] == '"' || tag[at] == '\'')) {
        const auto closing = tag.find(tag[at], at + 1);
        if (closing == std::string_view::npos) return std::nullopt;
        at = closing + 1;
      } else {
        at = std::min(tag.find_first_of(" \t\n\f\r>", at), tag.size());
      }
    }
    if (attribute == name) {
      // The first attribute of the name decides, even when it is not usable. In `<img src="">` the
      // range is 5 to 11; `src = ""` or a name after a tab gives none.
      if (!direct || tag[start - 1] != ' ') return std::nullopt;
      return ByteRange{start, at};
    }
  }
  return std::nullopt;
}

std::string show_remote(std::string_view html) {
  const auto lower = platform::text::ascii_lower(html);
  const std::string_view lowered = lower;
  std::string out;
  out.reserve(html.size());
  std::size_t at = 0;
  for (;;) {
    const auto open = lowered.find("<img", at);
    if (open == std::string_view::npos) break;
    out += html.substr(at, open - at);
    // Moved before the search for ">", so that a tag that never closes is copied whole by the last
    // append.
    at = open;
    const auto close = lowered.find('>', open);
    if (close == std::string_view::npos) break;
    const auto length = close + 1 - open;
    out += tag_with_remote_source(html.substr(open, length), lowered.substr(open, length));
    at = close + 1;
  }
  out += html.substr(at);
  return out;
}

std::vector<std::string> cid_sources(std::string_view html) {
  const auto lower = platform::text::ascii_lower(html);
  std::vector<std::string> references;
  std::size_t at = 0;
  for (;;) {
    const auto marker = lower.find(kCidMarker, at);
    if (marker == std::string::npos) return references;
    const auto start = marker + kCidMarker.size();
    const auto close = html.find('"', start);
    if (close == std::string_view::npos) return references;
    const auto reference = html.substr(start, close - start);
    if (!std::ranges::contains(references, reference)) references.emplace_back(reference);
    at = close + 1;
  }
}

std::string replace_cid_source(std::string_view html, std::string_view reference,
                               std::string_view replacement) {
  const auto lower = platform::text::ascii_lower(html);
  std::string out;
  out.reserve(html.size());
  std::size_t at = 0;
  for (;;) {
    const auto marker = lower.find(kCidMarker, at);
    if (marker == std::string::npos) break;
    const auto start = marker + kCidMarker.size();
    const auto close = html.find('"', start);
    if (close == std::string_view::npos) break;
    // `at` stays behind the last attribute handled, so each byte is copied once. Searching goes on
    // in the copy of the original, so an inserted `replacement` is never scanned for markers.
    out += html.substr(at, marker - at);
    if (html.substr(start, close - start) == reference) {
      out += replacement;
    } else {
      out += html.substr(marker, close + 1 - marker);
    }
    at = close + 1;
  }
  out += html.substr(at);
  return out;
}

std::string bare_cid(std::string_view reference) {
  // Decoding comes before the brackets are removed, so "%3Cx1%3E" becomes "<x1>" and then "x1". A
  // "+" stays a plus, and a reference that does not decode is used as it stands.
  auto decoded = percent_decode(reference, platform::percent::Plus::literal, Escapes::strict);
  std::string_view cid = decoded ? std::string_view(*decoded) : reference;
  if (cid.starts_with('<')) cid.remove_prefix(1);
  if (cid.ends_with('>')) cid.remove_suffix(1);
  return std::string(cid);
}

}  // namespace zarno::text
