#pragma once

#include "platform/src/error.hpp"
#include "platform/src/http/request.hpp"
#include "server/src/api/error.hpp"

namespace zarno::server::api {

// The 400 that a body refused by the JSON reader is answered with, whatever the kind of refusal
// (a missing JSON content type too): its text says which, followed by the reader's explanation.
ApiError body_rejection(const Error& why);

// The JSON body read as the record T, unknown members ignored; a refused body is answered as
// `body_rejection` says.
template <class T>
ApiResult<T> read_body(const http::Request& request) {
  auto record = request.json<T>();
  if (!record) return std::unexpected(body_rejection(record.error()));
  return *std::move(record);
}

}  // namespace zarno::server::api
