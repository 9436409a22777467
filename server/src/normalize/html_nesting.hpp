#pragma once

#include <cstddef>
#include <string_view>

namespace zarno::server {

// How deeply elements may nest in HTML that is stored or sent.
inline constexpr int kHtmlNestingLimit = 256;

// Mail whose estimated nesting passes this is not given to the parser at all.
inline constexpr std::size_t kUnparsedNesting = 8 * kHtmlNestingLimit;

// A cheap estimate, from the tags alone, of how deeply the elements of this HTML nest. The parser
// takes time that grows with the square of the nesting, so mail whose estimate passes
// kUnparsedNesting is refused before it is parsed.
std::size_t estimated_nesting(std::string_view html);

}  // namespace zarno::server
