/*
 * Maps each way that taking in a request body can fail to one API error, for `read_body` and for
 * the authentication layer.
 */
#include "server/src/api/json_body.hpp"

#include <format>

#include "platform/src/http/rejection.hpp"

namespace zarno::server::api {

ApiError body_rejection(const Error& why, const std::string& path) {
  auto explained = [&](std::string_view what) {
    return ApiError::bad_request(std::format("{}: {}", what, why.text()));
  };
  if (why.is(http::Rejection::not_json)) {
    return ApiError::bad_request("Expected request with `Content-Type: application/json`");
  }
  if (why.is(json::Fault::syntax)) return explained("Failed to parse the request body as JSON");
  if (why.is(json::Fault::shape)) {
    // With the path "email" the text reads "...target type: email: " and then the reader's reason;
    // without a path that part drops out.
    if (path.empty()) return explained("Failed to deserialize the JSON body into the target type");
    return ApiError::bad_request(std::format(
        "Failed to deserialize the JSON body into the target type: {}: {}", path, why.text()));
  }
  if (why.is(http::Rejection::body_too_large)) {
    return {413, std::format("Failed to buffer the request body: {}", why.text()), {}, {}};
  }
  // Whatever matched no case above ends here as a 400.
  return explained("Failed to buffer the request body");
}

}  // namespace zarno::server::api
