#pragma once

#include <any>
#include <cstddef>
#include <optional>
#include <string>

namespace platform::http {

// The largest request body that a route reads whole unless it says otherwise: 2 MiB.
inline constexpr std::size_t default_body_limit = 2'097'152;

// What a route carries besides its method, path and handler.
struct RouteOptions {
  // Anything the owner of the route table wants its layers and documentation to read: a
  // permission, the records of the route, a description.
  std::any meta;
  // The largest body this route reads; nothing lifts the limit.
  std::optional<std::size_t> body_limit = default_body_limit;
  // Whether the route reads a body at all. The server answers a request for one that does not
  // without reading what it sends, and closes its connection after the answer.
  bool reads_body = true;
  // Whether the route answers with a stream. The server counts it against its holders' most
  // streams before the handler runs, and refuses one that would go over rather than set it up.
  bool streams = false;
};

// One route as the router holds it. Layers find it on the request they wrap, and documentation
// builders walk the router's list of them. Immutable once routed.
struct Route {
  std::string method;
  // The path template as it was routed, such as "/threads/{message_id}/move".
  std::string path;
  std::any meta;
  std::optional<std::size_t> body_limit;
  bool reads_body = true;
  bool streams = false;

  // The meta value when it holds a T.
  template <class T>
  const T* meta_as() const {
    return std::any_cast<T>(&meta);
  }
};

}  // namespace platform::http
