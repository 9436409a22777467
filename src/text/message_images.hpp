#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The images of stored message HTML, rewritten as text without parsing the HTML. A stored
// message keeps each remote image's address in `data-remote-src` and leaves its `src` empty; an
// image that travels in the message is referenced as `src="cid:..."`. Tags and attribute names
// match in any letter case; only double-quoted attribute values are seen. Every function is pure
// and may be called from any thread.
namespace zarno::text {

// A stretch of a text in bytes, the end exclusive.
struct ByteRange {
  std::size_t start;
  std::size_t end;

  bool operator==(const ByteRange&) const = default;
};

// Where the attribute `name="value"` stands in the tag, from the name's first letter through the
// closing double quote; none when the tag's first attribute of that name is written otherwise or
// does not follow a space. The tag's attributes are read in turn, so a text inside another
// attribute's value never matches. Matching is exact, so callers pass a lower-cased tag and name.
std::optional<ByteRange> attribute_range(std::string_view tag, std::string_view name);

// The HTML with each `img` tag's remote address put back into its `src` ("https:" in front of an
// address that begins with "//"), for a message whose remote images the user allows. Everything
// else is copied byte for byte.
std::string show_remote(std::string_view html);

// The Content-ID references of the HTML's `src="cid:..."` attributes, in order of first
// appearance, without repeats, their case kept.
std::vector<std::string> cid_sources(std::string_view html);

// The HTML with every `src="cid:..."` attribute whose reference equals `reference` exactly
// replaced by `replacement`, which stands for the whole attribute (usually `src="data:..."`).
std::string replace_cid_source(std::string_view html, std::string_view reference,
                               std::string_view replacement);

// The Content-ID that a reference names: percent-decoded when it decodes, without one "<" in front
// and one ">" at the end.
std::string bare_cid(std::string_view reference);

}  // namespace zarno::text
