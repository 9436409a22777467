#pragma once

#include "platform/src/error.hpp"

namespace platform::http {

class Response;

// Why the server framework refused a part of a request before a handler could use it. Each is an
// error kind: a handler either answers the error in its own form or hands it to
// `rejection_response` for the framework's own answer.
enum class Rejection {
  bad_path,           // 400: the path does not decode into text
  bad_query,          // 400: the query does not decode, or repeats a key
  body_too_large,     // 413: the body is over the route's limit
  body_unreadable,    // 400: the body was cut short or badly framed
  not_json,           // 415: the body is not declared as JSON
  bad_json,           // 400: the body is not JSON text
  json_shape,         // 422: the JSON does not fit the record
  missing_extension,  // 500: a layer that should have run did not
};

// The status with which the framework answers a rejection of this kind.
int rejection_status(Rejection kind);

// The framework's own answer to a failed extraction: the status of the error's kind and its full
// text as plain text. An error of no Rejection kind is answered 500.
Response rejection_response(const Error& error);

}  // namespace platform::http
