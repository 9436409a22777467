#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// Cutting texts into lines and words, for the text functions of the windows. Every function is pure
// and may be called from any thread.
namespace zarno::text {

// The pieces of the text between line feeds. A carriage return stays at the end of its line, a
// text that ends in a line feed has a last, empty line, and the empty text is one empty line.
std::vector<std::string_view> lines(std::string_view text);

// The non-empty runs of the text between Unicode white space and the ASCII characters of
// `separators`, in order.
std::vector<std::string_view> words(std::string_view text, std::string_view separators = {});

// The parts in order with the separator between each two of them, empty parts included.
std::string joined(std::span<const std::string> parts, std::string_view separator);

}  // namespace zarno::text
