#pragma once

#include <type_traits>

#include "platform/src/error.hpp"
#include "server/src/api/error.hpp"

namespace zarno::server::api {

// A failure of the store is the server's: 500 with its outermost text.
template <class T>
ApiResult<T> store_result(Result<T> result) {
  if (!result) return std::unexpected(ApiError::internal(result.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return *std::move(result);
  }
}

// The answer to a failure of a step that both checks the client's input and reads the store:
// 500 for the store's failure, so that a client never takes it for a refusal of what it sent;
// 400 with the text for a refusal.
ApiError refusal_unless_store(const Error& error);

}  // namespace zarno::server::api
