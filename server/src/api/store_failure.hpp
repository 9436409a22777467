#pragma once

#include "platform/src/error.hpp"
#include "server/src/api/error.hpp"

namespace zarno::server::api {

// A failure of the store is the server's: 500 with its outermost text.
template <class T>
ApiResult<T> store_result(Result<T> result) {
  return std::move(result).transform_error(
      [](const Error& error) { return ApiError::internal(error); });
}

// A failure of a step that checks only what the client sent, such as reading its query, is the
// client's: 400 with its outermost text.
template <class T>
ApiResult<T> refusal_result(Result<T> result) {
  return std::move(result).transform_error(
      [](const Error& error) { return ApiError::bad_request(error.text()); });
}

// The answer to a failure of a step that both checks the client's input and reads the store:
// 500 for the store's failure, so that a client never takes it for a refusal of what it sent;
// 400 with the text for a refusal.
ApiError refusal_unless_store(const Error& error);

}  // namespace zarno::server::api
