/*
 * Builds the text of an HTTP/1.1 answer's head, where one malformed field fails the whole head,
 * and a complete answer with an empty body for refusals.
 */
#include "platform/src/http/wire.hpp"

#include <algorithm>

#include <boost/beast/http/status.hpp>

namespace platform::http {
std::string_view reason_phrase(int status) {
  // Beast gives this marker text for a status it does not list; the phrase is then empty, and the
  // status line keeps the space after the number.
  const auto known = boost::beast::http::obsolete_reason(boost::beast::http::int_to_status(status));
  return known == "<unknown-status>" ? std::string_view() : std::string_view(known);
}

bool is_bodiless(int status) { return status == 204 || status == 304; }

Result<std::string> response_head(const Response& response, Framing framing, bool keep_alive) {
  const int status = response.status();
  if (status < 200 || status > 999) return fail(std::format("the status {} is not final", status));
  std::string head = std::format("HTTP/1.1 {} {}\r\n", status, reason_phrase(status));
  for (const auto& [name, value] : response.headers()) {
    if (!is_token(name) || !is_field_value(value)) {
      return fail(std::format("the header field {} is malformed", quoted(name)));
    }
    // Left out only after the check above, so a malformed value in one of these still fails the
    // head.
    if (same_name(name, "content-length") || same_name(name, "transfer-encoding") ||
        same_name(name, "connection")) {
      continue;
    }
    head.append(name).append(": ").append(value).append("\r\n");
  }
  // With `until_close` neither field is written: only the end of the connection ends the body.
  if (!is_bodiless(status)) {
    if (framing.kind == Framing::length)
      head += std::format("content-length: {}\r\n", framing.size);
    if (framing.kind == Framing::chunked) head += "transfer-encoding: chunked\r\n";
  }
  if (!keep_alive) head += "connection: close\r\n";
  return head + "\r\n";
}

std::string refusal(int status) {
  return std::format("HTTP/1.1 {} {}\r\ncontent-length: 0\r\nconnection: close\r\n\r\n", status,
                     reason_phrase(status));
}

}  // namespace platform::http
