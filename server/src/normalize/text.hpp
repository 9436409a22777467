#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/src/http/headers.hpp"

// Small text tests shared by the sanitiser and the normaliser.
namespace zarno::server {

// The text after its leading characters up to U+0020 and U+007F.
inline std::string_view skip_control_prefix(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() &&
         (static_cast<unsigned char>(text[start]) <= 0x20 || text[start] == 0x7f)) {
    ++start;
  }
  return text.substr(start);
}

inline bool ascii_iequals(std::string_view a, std::string_view b) {
  return platform::http::same_name(a, b);
}

// Trims ASCII white space (space, tab, CR, LF, form feed, vertical tab) at both ends.
std::string_view trim_ascii(std::string_view text);

}  // namespace zarno::server
