/*
 * Strips ASCII white space by passing its six characters to platform::text::trim_bytes.
 */
#include "server/src/normalize/text.hpp"

#include "platform/src/text.hpp"

namespace zarno::server {

std::string_view trim_ascii(std::string_view text) {
  return platform::text::trim_bytes(text, " \t\r\n\f\v");
}

}  // namespace zarno::server
