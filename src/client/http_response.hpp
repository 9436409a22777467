#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/src/json/record.hpp"
#include "src/engine/local_router.hpp"

// The reply of either road of a request, and the record of a binary reply.
namespace zarno::client {

// One HTTP reply of either road: its status, its body (a JSON string for a text reply) and, only
// from the in-process router for a binary request, the content type and size of the bytes that
// the body then holds in standard Base64.
using HttpResponse = engine::HttpResponse;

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
