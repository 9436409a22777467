#include "server/src/api/json_body.hpp"

#include <format>

#include "platform/src/http/rejection.hpp"

namespace zarno::server::api {

ApiError body_rejection(const Error& why) {
  auto explained = [&](std::string_view what) {
    return ApiError::bad_request(std::format("{}: {}", what, why.text()));
  };
  switch (why.kind<http::Rejection>().value_or(http::Rejection::body_unreadable)) {
    case http::Rejection::not_json:
      return ApiError::bad_request("Expected request with `Content-Type: application/json`");
    case http::Rejection::bad_json: return explained("Failed to parse the request body as JSON");
    case http::Rejection::json_shape:
      return explained("Failed to deserialize the JSON body into the target type");
    default: return explained("Failed to buffer the request body");
  }
}

}  // namespace zarno::server::api
