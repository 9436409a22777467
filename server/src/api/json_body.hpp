#pragma once

#include <string>

#include "platform/src/error.hpp"
#include "platform/src/http/request.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/api/error.hpp"

namespace zarno::server::api {

// The 400 that a body refused by the JSON reader is answered with, whatever the kind of refusal
// (a missing JSON content type too): its text says which, followed by the reader's explanation;
// a value of the wrong shape is named by its path in the body (`path`, empty for the body itself).
ApiError body_rejection(const Error& why, const std::string& path = {});

// The JSON body read as the record T, unknown members ignored; a refused body is answered as
// `body_rejection` says.
template <class T>
ApiResult<T> read_body(const http::Request& request) {
  auto text = request.json_text();
  if (!text) return std::unexpected(body_rejection(text.error()));
  std::string path;
  auto record = json::read<T>(*text, {.failed_path = &path});
  if (!record) return std::unexpected(body_rejection(record.error(), path));
  return *std::move(record);
}

}  // namespace zarno::server::api
