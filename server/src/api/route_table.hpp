#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "platform/src/http/route.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/api/state.hpp"
#include "server/src/workspaces/permission.hpp"

namespace zarno::server::api {

using server::Permission;
using server::permission_name;

// Which layers a route passes: the workspace routes all four, the account routes problem recording
// and authentication, the public routes none.
enum class Group : std::uint8_t { workspace, account, open };

// The schema by which the document refers to a record: a named record is a "$ref" into the
// document's components, which this adds it to.
using SchemaOf = json::Value (*)(json::Schemas&);

template <class T>
json::Value schema_of(json::Schemas& schemas) {
  return schemas.use<T>();
}

// How a route's success is documented.
enum class Reply : std::uint8_t {
  record,        // `success` as JSON
  empty,         // no content
  any_json,      // JSON of any shape
  attachment,    // bytes of any media type
  event_stream,  // server-sent events
};

// What answers a route: a copy of the router's state and the request.
using Endpoint = http::Task<http::Response> (*)(ApiState, http::Request);

// One route of the API: method, path, layers, assistant permission, handler and records. The one
// table of these drives the router, the OpenAPI document and the role check. A row without an
// endpoint is not mounted; its permission and description wait for its handler.
struct RouteRow {
  std::string_view method;
  std::string_view path;
  Group group = Group::workspace;
  Permission permission = Permission::read;
  Endpoint endpoint = nullptr;
  std::string_view description = {};
  // The JSON body, and whether a request may leave it out.
  SchemaOf body = nullptr;
  bool body_optional = false;
  // Query records, whose fields become query parameters in order.
  SchemaOf query = nullptr;
  SchemaOf query_more = nullptr;
  std::uint16_t status = 200;
  Reply reply = Reply::record;
  SchemaOf success = nullptr;
  // The 409 body of a version check, documented after the success; none for most routes.
  SchemaOf conflict = nullptr;
  // Whether the handler can answer with an ApiError, documented as the default response.
  bool fallible = true;
  // The largest request body the route reads; the server refuses a larger one with 413 unread.
  std::size_t body_limit = http::default_body_limit;
  // Whether the route reads a body that no JSON record describes, such as a message's bytes. A
  // route with neither this nor `body` reads none: the server answers it without reading one.
  bool raw_body = false;
  // Mounted only on a router with the demo routes, and never documented.
  bool demo = false;
};

// The body limit of the routes that carry a whole message, its attachments in Base64: a draft, a
// send, a delivered message.
inline constexpr std::size_t kMessageBodyLimit = 64 * 1024 * 1024;
// The body limit of a batch: room for the ids of every conversation of a large mailbox.
inline constexpr std::size_t kBatchBodyLimit = 16 * 1024 * 1024;

// Every route, in the order the router binds them within each group.
std::span<const RouteRow> route_table();

}  // namespace zarno::server::api
