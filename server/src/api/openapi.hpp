#pragma once

#include <memory>
#include <string>

#include "platform/src/error.hpp"
#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "platform/src/http/router.hpp"
#include "server/src/api/state.hpp"

namespace zarno::server::api::openapi {

// The served OpenAPI document: its compact JSON text, written once when the router is built and
// shared, never changed, by every request that reads it. The router puts it in each request's
// extensions.
struct Document {
  std::shared_ptr<const std::string> json;
};

// The OpenAPI 3.1 document of a router whose routes carry their rows of the route table, in the
// router's order. Routes without a row, and the demo routes, are left out.
Result<std::string> describe(const http::Router& router);

// GET /openapi.json: the document of the router that serves the request.
http::Task<http::Response> serve(ApiState state, http::Request request);

}  // namespace zarno::server::api::openapi
