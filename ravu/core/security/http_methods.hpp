#pragma once

#include <algorithm>
#include <array>
#include <string_view>

// The HTTP methods that the standard names, for the parts of the framework that treat a request's
// method by name. Any thread may use them.
namespace ravu::http_methods {

// In upper case, as they are written on the wire.
inline constexpr std::array<std::string_view, 9> standard = {
    "GET", "PUT", "POST", "HEAD", "PATCH", "TRACE", "DELETE", "OPTIONS", "CONNECT"};

// Whether the method is one of them, written in upper case.
constexpr bool is_standard(std::string_view method) {
  return std::ranges::find(standard, method) != standard.end();
}

}  // namespace ravu::http_methods
