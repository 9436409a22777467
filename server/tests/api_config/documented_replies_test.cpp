/*
 * Sends a fixed series of requests to one server and checks each reply against the schema that the
 * served OpenAPI document gives for its route, method and status. The calls share one database, so
 * earlier ones set up what later ones need.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/src/text.hpp"
#include "server/tests/api_config/config_fixture.hpp"

namespace zarno::server::api::testing {
namespace {

// Each route's real answers, successes and refusals, match what the document says of them.
TEST(DocumentedReplies, MatchTheirSchemas) {
  ConfigServer server;
  {
    auto bucket = server.open();
    store(bucket, {received("m1", "ann@example.org", "t1", 100)});
  }
  // The path is what goes over the wire; the route is the document's template for it, so
  // /accounts/b is looked up as /accounts/{name}.
  struct Call {
    std::string method;
    std::string path;
    std::string route;
    std::optional<std::string> body;
  };
  // Order matters: account b must be created before the calls that patch it and add an identity.
  // No rule has the id x, and storage is refused on a copy that is not a mirror, so those rows
  // exercise refusals.
  const Call calls[] = {
      {"POST", "/accounts", "/accounts",
       R"({"name":"b","provider":"jmap","email":"b@x","password":"p","session_url":"u"})"},
      {"GET", "/accounts", "/accounts", {}},
      {"PATCH", "/accounts/b", "/accounts/{name}", R"({"port":12})"},
      {"GET", "/identities", "/identities", {}},
      {"POST", "/accounts/b/identities", "/accounts/{name}/identities", R"({"email":"c@x"})"},
      {"POST", "/rules", "/rules",
       R"({"name":"r","q":"from:ann","actions":[{"type":"set_state","state":"later"}],
           "enabled":false})"},
      {"GET", "/rules", "/rules", {}},
      {"POST", "/rules/x/apply", "/rules/{id}/apply", {}},
      {"POST", "/rules/preview", "/rules/preview", R"({"q":"from:ann","view":"reading"})"},
      {"POST", "/spaces", "/spaces", R"({"label":"Work"})"},
      {"POST", "/views", "/views", R"({"label":"Work","space":null})"},
      {"PUT", "/settings", "/settings", R"({"prefs":{"intro_seen":true},"start_space":null})"},
      {"POST", "/push/devices", "/push/devices", R"({"token":"ab"})"},
      {"GET", "/storage", "/storage", {}},
  };
  for (const auto& [method, path, route, body] : calls) {
    const auto answer = server.send(method, path, body);
    // OpenAPI keys operations by lower-case method, hence the conversion. The status itself is not
    // asserted: a refusal passes if the document describes it.
    EXPECT_EQ(server.validate(text::ascii_lower(method), route, answer), "valid")
        << method << " " << path;
  }
}

}  // namespace
}  // namespace zarno::server::api::testing
