#pragma once

#include <cstdint>
#include <string_view>

namespace zarno::server {

// SipHash-1-3 with both keys 0 of the input formed by the text's length as 8 little-endian
// bytes followed by the text: the same bytes give the same value on every run and machine.
std::uint64_t length_prefixed_siphash13(std::string_view text);

}  // namespace zarno::server
