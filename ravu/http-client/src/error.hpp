#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

namespace ravu::http_client {

// Every way a scoped request can fail. Each has one fixed message, which callers report as it is.
enum class Error : std::uint8_t {
  invalid_url,
  unsupported_scheme,
  denied,
  resolve_failed,
  private_network,
  invalid_header,
  timed_out,
  request_failed,
  invalid_response_header,
  redirect_not_allowed,
  response_too_large,
};

// "Invalid URL", "HTTP request denied by scope", "Request timed out", ...
std::string_view message(Error error);

template <class T>
using ClientResult = std::expected<T, Error>;

}  // namespace ravu::http_client
