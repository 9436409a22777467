#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/src/error.hpp"
#include "platform/src/http/response.hpp"

namespace platform::http {

// How the body of an answer is delimited on the wire.
struct Framing {
  enum Kind { length, chunked, until_close } kind = length;
  std::size_t size = 0;  // For `length`.
};

// The status line and header fields of an answer, ending with the empty line. The server frames
// the message itself, so the answer's own "content-length", "transfer-encoding" and "connection"
// fields are left out. Fails on a status outside 200 to 999, and on a field that a client would
// misread: a name that is not a token, a value holding a line break or a NUL.
Result<std::string> response_head(const Response& response, Framing framing, bool keep_alive);

// The standard reason phrase of the status ("Service Unavailable" for 503); empty for a status
// that has none. Pure.
std::string_view reason_phrase(int status);

// Whether an answer with this status has no body whatever it holds (204 and 304).
bool is_bodiless(int status);

// A plain answer of the server itself, such as the 400 of a malformed request; it closes the
// connection.
std::string refusal(int status);

}  // namespace platform::http
