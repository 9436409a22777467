#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Short labels of the lists: the letters of a sender's face and counted nouns. Every function is
// pure and may be called from any thread.
namespace zarno::text {

// The first characters, upper-cased, of the first two words of a name or address, where words
// are cut at white space, "@", ".", "_" and "-": "north.star" gives "NS". "?" when there are no
// words.
std::string initials(std::string_view name);

// The number of waiting senders with its noun, digits grouped by commas: "1 request",
// "1,234 requests".
std::string requests_words(std::uint64_t count);

}  // namespace zarno::text
