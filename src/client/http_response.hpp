#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/src/json/record.hpp"
#include "platform/src/json/value.hpp"

// The reply of either road of a request, and the record of a binary reply.
namespace zarno::client {

// One HTTP reply of either road, the embedded server's or the hosted service's: its status, its
// body (a JSON string: the reply text, or the Base64 of the bytes of a binary reply) and, only
// from the in-process router for a binary request, the content type and byte count of those
// bytes.
struct HttpResponse {
  struct Binary {
    std::string content_type;
    std::size_t size = 0;
  };

  std::uint16_t status = 0;
  json::Value body;
  std::optional<Binary> binary;
};

// The reply of a binary request: the bytes in standard Base64 with padding, their content type
// ("application/octet-stream" when the reply had none usable) and their number. Nothing on the
// desktop's side decodes the bytes or checks the size.
struct Binary {
  std::string base64;
  std::string mime_type;
  std::uint64_t size = 0;

  bool operator==(const Binary&) const = default;

  static constexpr auto fields =
      json::fields(json::field("base64", &Binary::base64),
                   json::field("mimeType", &Binary::mime_type), json::field("size", &Binary::size))
          .named("Binary");
};

}  // namespace zarno::client
