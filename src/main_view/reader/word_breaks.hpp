#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Break opportunities for the words of an HTML body that no line can hold.
namespace zarno::main_view::reader {

// How many characters a word may run without a break before it is given one, and how far apart
// its breaks then stand.
inline constexpr std::size_t kWordBreakStep = 64;

// The HTML with a `<wbr>` after every `kWordBreakStep` characters of each run of text without
// white space, so that the web view lays out a sender's endless word in time linear in its
// length (wrapping one at any character costs it the square). The text is kept as it is: no
// break goes inside a tag, a comment, a character reference, a raw text element (style, script
// and their like), a UTF-8 sequence, or before a combining mark or after a joiner. Pure; any
// thread may call it.
std::string with_word_breaks(std::string_view html);

}  // namespace zarno::main_view::reader
