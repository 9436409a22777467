#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/src/json/record.hpp"

// The reply of either road of a request, and the record of a binary reply.
namespace zarno::client {

// What the in-process router adds to a binary reply: its content type and its size in bytes.
struct BinaryDetails {
  std::string content_type;
  std::uint64_t size = 0;

  bool operator==(const BinaryDetails&) const = default;
};

// One HTTP reply: its status and body, a JSON string for a text reply. Read from the HTTP
// plug-in's answer by "status" and "body" (other members are ignored); `binary` is never read
// from JSON: only the in-process router sets it, for a binary request, with the body then the
// bytes in standard Base64.
struct HttpResponse {
  std::uint16_t status = 0;
  json::Value body;
  std::optional<BinaryDetails> binary;

  static constexpr auto fields = json::fields(json::field("status", &HttpResponse::status),
                                              json::field("body", &HttpResponse::body))
                                     .named("HttpResponse");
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
