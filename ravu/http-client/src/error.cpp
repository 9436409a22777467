/*
 * Looks up the fixed text of an error by its numeric value.
 */
#include "ravu/http-client/src/error.hpp"

#include <array>

namespace ravu::http_client {

std::string_view message(Error error) {
  // The entries follow the order of the enumerators, so both must change together.
  // `request_failed` (7) and `invalid_response_header` (8) share one text.
  static constexpr std::array<std::string_view, 11> messages = {
      "Invalid URL",
      "URL scheme must be http or https",
      "HTTP request denied by scope",
      "Failed to resolve host",
      "Requests to private networks are blocked",
      "Invalid HTTP header",
      "Request timed out",
      "Request failed",
      "Request failed",
      "HTTP redirects are not allowed",
      "Response exceeds configured size limit",
  };
  return messages.at(static_cast<std::size_t>(error));
}

}  // namespace ravu::http_client
