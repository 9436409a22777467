#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/src/error.hpp"
#include "platform/src/http/extensions.hpp"
#include "platform/src/http/headers.hpp"
#include "platform/src/http/route.hpp"
#include "platform/src/http/target.hpp"
#include "platform/src/json/record.hpp"

namespace platform::http {

class Router;

// One HTTP request as handlers and layers see it: what the client sent, what the router found for
// it, and the extensions that layers add on the way in. A plain value, moved along the chain of
// layers into the handler; no thread rules.
class Request {
 public:
  // A request for `target`: a path that starts with "/", optionally followed by "?" and a query.
  Request(std::string method, std::string target, Headers headers = {}, std::string body = {});

  const std::string& method() const { return method_; }
  const std::string& target() const { return target_; }
  // The path of the target as sent, still percent-encoded.
  std::string_view path() const;
  // The query of the target as sent, without its "?"; empty when there is none.
  std::string_view raw_query() const;
  // The query decoded, or the Rejection::bad_query error (a repeated key among them).
  Result<Query> query() const { return parse_query(raw_query()); }

  const Headers& headers() const { return headers_; }
  Headers& headers() { return headers_; }

  // The whole body, or why it could not be had: Rejection::body_too_large when it is over the
  // route's limit, Rejection::body_unreadable when it was cut short or badly framed.
  const Result<std::string>& body() const { return body_; }
  void set_body(std::string body) { body_ = std::move(body); }
  void reject_body(Error why) { body_ = fail(std::move(why)); }

  // The body read as a JSON record. Fails with the body's own rejection, with
  // Rejection::not_json when the content type is not JSON, Rejection::bad_json when the body is
  // not JSON text and Rejection::json_shape when it does not fit T.
  template <class T>
  Result<T> json() const {
    auto record = json::read<T>(TRY(json_text()));
    if (!record) return fail(json_rejection(record.error()));
    return record;
  }

  // The body as JSON text, not yet read: fails with the body's own rejection, or with
  // Rejection::not_json when the content type is not JSON.
  Result<std::string_view> json_text() const;

  // The decoded segments of the path; set by the router when the request matches a route.
  const std::vector<std::string>& segments() const { return segments_; }
  // The route the request matched; null until the router has matched it.
  const Route* route() const { return route_.get(); }
  // The decoded value of the template's parameter `{name}`.
  std::optional<std::string_view> param(std::string_view name) const;
  // The value of `{name}`, or a Rejection::bad_path error when the route has no such parameter.
  Result<std::string> required_param(std::string_view name) const;

  // The client's address and port, such as "127.0.0.1:51234"; empty in-process.
  const std::string& peer() const { return peer_; }
  void set_peer(std::string peer) { peer_ = std::move(peer); }

  const Extensions& extensions() const { return extensions_; }
  Extensions& extensions() { return extensions_; }

 private:
  friend class Router;

  static Error json_rejection(const Error& read);

  std::string method_;
  std::string target_;
  Headers headers_;
  Result<std::string> body_;
  std::vector<std::string> segments_;
  std::shared_ptr<const Route> route_;
  std::vector<std::pair<std::string, std::string>> params_;
  std::string peer_;
  Extensions extensions_;
};

}  // namespace platform::http
