/*
 * Maps rejection kinds to HTTP statuses and turns an error into a plain-text response, with 500
 * for an error of any other kind.
 */
#include "platform/src/http/rejection.hpp"

#include "platform/src/http/response.hpp"

namespace platform::http {

int rejection_status(Rejection kind) {
  switch (kind) {
    case Rejection::bad_path:
    case Rejection::bad_query:
    case Rejection::body_unreadable:
    case Rejection::bad_json: return 400;
    case Rejection::body_too_large: return 413;
    case Rejection::not_json: return 415;
    case Rejection::json_shape: return 422;
    case Rejection::missing_extension: return 500;
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return 500;
}

Response rejection_response(const Error& error) {
  const auto kind = error.kind<Rejection>();
  return Response::text(kind ? rejection_status(*kind) : 500, error.full());
}

}  // namespace platform::http
