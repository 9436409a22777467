#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/error.hpp"
#include "platform/src/http/response.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/bucket/replica_error.hpp"

namespace zarno::server::api {

// The body of every error answer of the API: what went wrong for people, and a fixed code and the
// request's id for programs when there are any. Absent keys are left out, never written as null.
struct ApiErrorBody {
  std::string error;
  std::optional<std::string> code;
  std::optional<std::string> requestId;

  static constexpr auto fields =
      json::fields(json::field("error", &ApiErrorBody::error),
                   json::field("code", &ApiErrorBody::code).omit_empty(),
                   json::field("requestId", &ApiErrorBody::requestId).omit_empty())
          .described("An error returned by Zarno.");
};

// The one failure of the API's handlers and layers: a status and the texts of its body. A plain
// value, moved into its response. The text of an internal failure reaches the client as it is,
// so that the client can tell what failed; only the outermost text of an error is shown.
struct ApiError {
  std::uint16_t status = 500;
  std::string message;
  std::optional<std::string_view> code;
  std::optional<std::string> request_id;

  static ApiError bad_request(std::string message) { return {400, std::move(message), {}, {}}; }
  static ApiError conflict(std::string message) { return {409, std::move(message), {}, {}}; }
  static ApiError coded(std::uint16_t status, std::string_view code, std::string message) {
    return {status, std::move(message), code, {}};
  }
  static ApiError coded(std::uint16_t status, std::string_view code, const Error& source) {
    return coded(status, code, source.text());
  }
  static ApiError internal(std::string message) { return {500, std::move(message), {}, {}}; }
  static ApiError internal(const Error& source) { return internal(source.text()); }
  static ApiError unauthorized() { return {401, "unauthorized", {}, {}}; }

  // A replica failure keeps its code; its kind gives the status.
  static ApiError from(const bucket::replica::ReplicaError& replica);

  // The JSON body of this error.
  ApiErrorBody body() const;
  // The answer: the status, and the body as "application/json".
  http::Response into_response() const;

  bool operator==(const ApiError&) const = default;
};

template <class T>
using ApiResult = std::expected<T, ApiError>;

}  // namespace zarno::server::api
