/*
 * Generates the OpenAPI document from the router's own route table and serves the finished text.
 * `describe` walks the routes once, turning each RouteRow into an operation, and a second pass
 * adds the parameters that all methods of a path share. One schema collection is passed through
 * the whole walk: each record used by a body, reply or query adds itself there and is referred to
 * by name, so the components can be written only after the last operation. `serve` does no
 * generating; it sends the Document attached to the request.
 */
#include "server/src/api/openapi.hpp"

#include <ranges>

#include "platform/src/http/rejection.hpp"
#include "platform/src/json/value.hpp"
#include "platform/src/text.hpp"
#include "server/src/api/layers.hpp"
#include "server/src/api/route_table.hpp"

namespace zarno::server::api::openapi {
namespace {

using json::Array;
using json::Object;
using json::Value;

// The schema collection is built with this prefix and named_schema strips it again. It must also
// match the place in the document where `describe` puts the schemas, or the references point
// nowhere.
constexpr std::string_view kRefPrefix = "#/components/schemas/";

// An empty description and a false `required` are left out rather than written. The "simple" style
// fits path and header parameters, the two places this is used for; query parameters are built in
// add_query.
Object parameter(std::string_view name, std::string_view in, std::string_view description,
                 bool required) {
  Object made;
  made.emplace("name", name);
  made.emplace("in", in);
  if (!description.empty()) made.emplace("description", description);
  if (required) made.emplace("required", true);
  made.emplace("schema", Object{{"type", "string"}});
  made.emplace("style", "simple");
  return made;
}

Object json_content(Value schema) {
  return Object{{"application/json", Object{{"schema", std::move(schema)}}}};
}

Object error_response(json::Schemas& schemas, std::string_view description) {
  return Object{{"description", description},
                {"content", json_content(schemas.use<ApiErrorBody>())}};
}

// The schema that a "$ref" from `use` names, among those collected so far.
const Object* named_schema(const json::Schemas& schemas, const Value& reference) {
  // A reference "#/components/schemas/X" is looked up as "X". Anything else, such as an inline
  // schema, gives null. The result points into `schemas`, so finish with it before adding another
  // schema.
  const auto* ref = reference.is_object() ? reference.get_object().if_contains("$ref") : nullptr;
  if (ref == nullptr || !ref->is_string()) return nullptr;
  std::string_view name = ref->get_string();
  if (!name.starts_with(kRefPrefix)) return nullptr;
  const auto* schema = schemas.named().if_contains(name.substr(kRefPrefix.size()));
  return schema != nullptr && schema->is_object() ? &schema->get_object() : nullptr;
}

// One query parameter for each property of a query record, in field order.
void add_query(Array& parameters, json::Schemas& schemas, SchemaOf query) {
  // Calling `query` registers the record, which therefore also appears among the document's
  // components. A record whose schema cannot be found adds no parameters and raises no error.
  const Object* record = named_schema(schemas, query(schemas));
  if (record == nullptr) return;
  const auto* properties = record->if_contains("properties");
  const auto* required = record->if_contains("required");
  if (properties == nullptr || !properties->is_object()) return;
  for (const auto& [name, schema] : properties->get_object()) {
    Object made;
    made.emplace("name", name);
    made.emplace("in", "query");
    const bool must = required != nullptr && required->is_array() &&
                      std::ranges::contains(required->get_array(), Value(name));
    if (schema.is_object()) {
      // The description is copied up to the parameter itself; the property's schema below keeps
      // its own copy.
      if (const auto* text = schema.get_object().if_contains("description")) {
        made.emplace("description", *text);
      }
    }
    if (must) made.emplace("required", true);
    made.emplace("schema", schema);
    parameters.push_back(std::move(made));
  }
}

Object success(const RouteRow& row, json::Schemas& schemas) {
  switch (row.reply) {
    case Reply::record:
      // A record reply without a schema function still gets a response, with a description but no
      // content.
      if (row.success == nullptr) return Object{{"description", "Success"}};
      return Object{{"description", "Success"}, {"content", json_content(row.success(schemas))}};
    case Reply::empty: return Object{{"description", "No content"}};
    case Reply::any_json:
      // An empty schema object accepts every JSON value.
      return Object{{"description", "JSON of any shape"}, {"content", json_content(Object())}};
    case Reply::attachment:
      return Object{{"description",
                     "Attachment bytes in the stored media type, or "
                     "application/octet-stream"},
                    {"content", Object{{"*/*", Object()}}}};
    case Reply::event_stream:
      return Object{{"description",
                     "Server-sent events with JSON data. Includes replica "
                     "invalidation and optional sync status, arrival, and "
                     "personal approval events."},
                    {"content", Object{{"text/event-stream",
                                        Object{{"schema", Object{{"type", "string"}}}}}}}};
  }
  return Object{{"description", "Success"}};
}

// Builds one method's entry. Path, workspace and idempotency parameters are not added here,
// because they belong to the whole path and come from path_parameters.
Object operation(const RouteRow& row, json::Schemas& schemas) {
  Object made;
  if (!row.description.empty()) made.emplace("description", row.description);
  Array parameters;
  if (row.query != nullptr) add_query(parameters, schemas, row.query);
  // A route may take its query from two records; their parameters are joined in one list, the
  // first record's before the second's.
  if (row.query_more != nullptr) add_query(parameters, schemas, row.query_more);
  if (!parameters.empty()) made.emplace("parameters", std::move(parameters));
  if (row.body != nullptr) {
    made.emplace("requestBody", Object{{"content", json_content(row.body(schemas))},
                                       {"required", !row.body_optional}});
  }
  Object responses;
  // The row's own status is the key of the success answer, so a row with status 204 is listed
  // under "204".
  responses.emplace(std::to_string(row.status), success(row, schemas));
  if (row.conflict != nullptr) {
    responses.emplace("409", Object{{"description", "Changed since the given version"},
                                    {"content", json_content(row.conflict(schemas))}});
  }
  // The 401 answer and the "bearer" requirement further down depend on the same test, so an open
  // route has neither. The name "bearer" must match the key under securitySchemes in `describe`.
  if (row.group != Group::open) {
    responses.emplace("401", error_response(schemas, "Bearer token missing or rejected"));
  }
  if (row.fallible)
    responses.emplace("default", error_response(schemas, "An error returned by Zarno."));
  made.emplace("responses", std::move(responses));
  if (row.group != Group::open) made.emplace("security", Array{Object{{"bearer", Array()}}});
  // Exactly one of the two extension keys is written: a plain false for routes closed to
  // assistants, otherwise the name of the permission.
  if (row.permission == Permission::assistant_disabled) {
    made.emplace("x-zarno-assistant", false);
  } else {
    made.emplace("x-zarno-permission", permission_name(row.permission));
  }
  return made;
}

// The parameters of a path item: the workspace header of the workspace routes, the template's
// parameters in order, and the idempotency key where the path takes one.
Array path_parameters(std::string_view path, Group group) {
  Array parameters;
  if (group == Group::workspace) {
    parameters.push_back(parameter("zarno-workspace", "header",
                                   "Hosted workspace ID. Required when the signed-in person "
                                   "belongs to multiple workspaces.",
                                   false));
  }
  // "/messages/{message_id}/read" splits into "", "messages", "{message_id}" and "read". Only the
  // third has braces, and dropping its first and last character leaves "message_id".
  for (const auto piece : std::views::split(path, '/')) {
    const std::string_view segment(piece);
    if (segment.size() >= 2 && segment.starts_with('{') && segment.ends_with('}')) {
      parameters.push_back(parameter(segment.substr(1, segment.size() - 2), "path", {}, true));
    }
  }
  if (accepts_idempotency_key(path)) {
    parameters.push_back(parameter("idempotency-key", "header",
                                   "Nonempty key. A successful response is replayed for the same "
                                   "key and path in this workspace on the mail server.",
                                   false));
  }
  return parameters;
}

}  // namespace

Result<std::string> describe(const http::Router& router) {
  json::Schemas schemas{std::string(kRefPrefix)};
  Object paths;
  std::vector<std::pair<std::string, Group>> order;
  for (const http::Route* route : router.routes()) {
    const auto* row = route->meta_as<const RouteRow*>();
    // Routes registered without a RouteRow, and demo routes, stay out of the document.
    if (row == nullptr || (*row)->demo) continue;
    // The first listed route of a path creates its item and sets the group used for the shared
    // parameters, so routes on one path should belong to the same group.
    if (!paths.contains(route->path)) {
      paths.emplace(route->path, Object());
      order.emplace_back(route->path, (*row)->group);
    }
    // OpenAPI names operations by lower-case method, so "GET" is stored under "get" beside the
    // other methods of the path.
    paths[route->path].as_object().emplace(text::ascii_lower(route->method),
                                           operation(**row, schemas));
  }
  for (const auto& [path, group] : order) {
    auto parameters = path_parameters(path, group);
    // The key is left out when a path has no shared parameters, as for an open route without
    // braces or an idempotency key.
    if (!parameters.empty()) paths[path].as_object().emplace("parameters", std::move(parameters));
  }

  Object document;
  document.emplace("openapi", "3.1.0");
  document.emplace("info", Object{{"title", "Zarno HTTP API"}, {"version", "1.0.19"}});
  document.emplace("paths", std::move(paths));
  // The collection is read only here, after the loop, since every call of `operation` may have
  // added to it.
  document.emplace("components",
                   Object{{"schemas", schemas.named()},
                          {"securitySchemes",
                           Object{{"bearer", Object{{"type", "http"}, {"scheme", "bearer"}}}}}});
  return json::write(Value(std::move(document)));
}

http::Task<http::Response> serve(ApiState, http::Request request) {
  const auto* document = request.extensions().get<Document>();
  // Both a missing Document and one without its text are refused, which keeps the dereference
  // below valid.
  if (document == nullptr || !document->json) {
    co_return http::rejection_response(
        Error(http::Rejection::missing_extension, "the OpenAPI document is not attached"));
  }
  co_return http::Response::bytes(200, "application/json", *document->json);
}

}  // namespace zarno::server::api::openapi
