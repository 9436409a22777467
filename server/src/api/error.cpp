/*
 * Turns a failure into what the client sees: a replica failure becomes an ApiError, whose message,
 * code and request id then fill the JSON answer.
 */
#include "server/src/api/error.hpp"

namespace zarno::server::api {

ApiError ApiError::from(const bucket::replica::ReplicaError& replica) {
  return coded(static_cast<std::uint16_t>(replica.status()), replica.code, replica.message);
}

ApiErrorBody ApiError::body() const {
  return {message, code ? std::optional<std::string>(*code) : std::nullopt, request_id};
}

http::Response ApiError::into_response() const { return http::Response::json(body(), status); }

}  // namespace zarno::server::api
