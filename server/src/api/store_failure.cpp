/*
 * Chooses between a 500 and a 400 by whether the error carries an sqlite code.
 */
#include "server/src/api/store_failure.hpp"

#include "platform/src/sqlite/code.hpp"

namespace zarno::server::api {

ApiError refusal_unless_store(const Error& error) {
  if (error.kind<sqlite::Code>()) return ApiError::internal(error);
  return ApiError::bad_request(error.text());
}

}  // namespace zarno::server::api
