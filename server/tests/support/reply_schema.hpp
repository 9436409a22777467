#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Checking a reply of the API against the schema that the API's own OpenAPI document gives it.
namespace zarno::server::testing {

// "valid" when `body` matches the schema the document gives the route (as it stands in the
// document, e.g. "/threads/{message_id}"), the method (lower case) and the status, falling back
// to the route's default reply; otherwise the validator's complaint. Runs python3's jsonschema.
std::string reply_schema_problem(std::string_view openapi, std::string_view method,
                                 std::string_view route, std::uint16_t status,
                                 std::string_view body);

}  // namespace zarno::server::testing
