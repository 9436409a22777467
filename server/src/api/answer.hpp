#pragma once

#include "platform/src/http/response.hpp"
#include "server/src/api/error.hpp"

namespace zarno::server::api {

// The answer of a handler's outcome: 200 with the record as JSON, or the error's own answer.
template <class T>
http::Response answer(const ApiResult<T>& result) {
  if (!result) return result.error().into_response();
  return http::Response::json(*result);
}

}  // namespace zarno::server::api
