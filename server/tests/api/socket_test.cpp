/*
 * Serves the API on a real port and checks what arrives over the wire: who is let in, which bodies
 * are refused by size, and whether the OpenAPI document is valid. SocketTest starts a demo router
 * in its constructor, and a test may replace it through serve before sending more requests.
 * Several tests walk the route table itself, so a new row is covered without a new case. Where the
 * guards or the document are under test and not the handlers, rows get a fixed handler before the
 * router is assembled. The document is judged by a Python script, so those tests need python3 with
 * the validator packages.
 */
#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/src/http/server.hpp"
#include "platform/src/json/value.hpp"
#include "platform/src/text.hpp"
#include "platform/tests/support/child.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/api/openapi.hpp"
#include "server/src/api/records.hpp"
#include "server/src/api/route_table.hpp"
#include "server/src/api/router.hpp"
#include "server/tests/api/api_fixture.hpp"
#include "server/tests/support/socket_client.hpp"

namespace zarno::server::api {
namespace {

using testing::DeviceFixture;
using testing::kSecret;
using testing::Reply;

// Checks the document with the outside OpenAPI validator, then each sample reply against the
// schema that the document gives its route and status.
constexpr std::string_view kValidate = R"(
import json, sys
from openapi_spec_validator import validate
from jsonschema import Draft202012Validator
document = json.load(open(sys.argv[1]))
validate(document)
for sample in json.load(open(sys.argv[2])):
    responses = document["paths"][sample["path"]][sample["method"]]["responses"]
    response = responses.get(str(sample["status"]), responses.get("default"))
    schema = response["content"]["application/json"]["schema"]
    root = {"$ref": "#/$defs/reply", "$defs": {"reply": schema}, "components": document["components"]}
    Draft202012Validator(root).validate(json.loads(sample["body"]))
print("valid")
)";

// What the validator script says of the document and the samples; "valid\n" when both pass.
std::string validate(const TempDir& dir, std::string_view document, const json::Value& samples) {
  // Each stream is a temporary that closes at the end of its statement, so the files are complete
  // before Python opens them.
  std::ofstream(dir / "openapi.json") << document;
  std::ofstream(dir / "samples.json") << json::write(samples);
  std::ofstream(dir / "validate.py") << kValidate;
  auto ran =
      platform::run_collecting({"python3", (dir / "validate.py").string(),
                                (dir / "openapi.json").string(), (dir / "samples.json").string()},
                               {}, {1, 2});
  if (!ran) return "python3 cannot be run";
  // A failure comes back as text and is not raised here, so the caller's comparison with "valid\n"
  // prints the exit code and the script's own output.
  return ran->status == 0
             ? ran->output
             : std::format("exit {}: {}", platform::exit_code(ran->status), ran->output);
}

// A router served on a real socket, and a client for it.
class SocketTest : public ::testing::Test {
 protected:
  SocketTest() {
    serve(must(fixture_.runtime().block_on(
        routes(fixture_.workspace(),
               {.api = ApiConfig{.mode = ApiMode::dev, .local_token = std::string(kSecret)}},
               nullptr, true))));
  }

  void serve(http::Router router) {
    // Stops the old server first. The argument of emplace is evaluated before the old value goes,
    // so without the reset two servers would run side by side for a moment.
    server_.reset();
    server_.emplace(must(http::Server::start(fixture_.runtime(), std::move(router))));
  }

  Reply send(std::string_view method, std::string_view path, bool token) {
    return testing::fetch(server_->port(), method, path,
                          token ? std::optional<std::string_view>(kSecret) : std::nullopt);
  }

  DeviceFixture fixture_;
  // Declared after the fixture, so it is destroyed first, while the runtime it runs on still
  // exists.
  std::optional<http::Server> server_;
};

// The route's template with each parameter filled in.
std::string concrete(std::string_view path) {
  std::string filled;
  for (std::size_t at = 0; at < path.size();) {
    const auto open = path.find('{', at);
    filled += path.substr(at, open - at);
    if (open == std::string_view::npos) break;
    filled += 'x';
    at = path.find('}', open) + 1;
  }
  return filled;
}

TEST_F(SocketTest, AnswersEveryRouteButThePublicOnes401WithoutTheToken) {
  int mounted = 0;
  for (const auto& row : route_table()) {
    // A row without an endpoint has no handler to answer for it, so it is passed over.
    if (row.endpoint == nullptr) continue;
    ++mounted;
    const auto reply = send(row.method, concrete(row.path), false);
    if (row.group == Group::open) {
      // A server without an audience offers assistants no sign-in.
      EXPECT_EQ(reply.status, row.path.starts_with("/.well-known/") ? 404 : 200) << row.path;
    } else {
      EXPECT_EQ(reply.status, 401) << row.method << " " << row.path;
      EXPECT_EQ(reply.body, R"({"error":"unauthorized"})");
    }
  }
  // Keeps the test from passing on a table where the loop skipped everything.
  EXPECT_GT(mounted, 0);
  // The path exists but takes no PATCH; without a token the answer is still 401 and not 405.
  EXPECT_EQ(send("PATCH", "/workspaces", false).status, 401);
}

// The order of the checks shows in the pairs: a gibibyte sent to /drafts/d1 without the token
// gives 401, and with the token 413. The cases with a limit plus 1 go one byte over, which pins
// each route to its own limit: the message limit, the batch limit or the default.
TEST_F(SocketTest, RefusesABodyBeforeReadingItWithoutTheTokenOrOverItsRoutesLimit) {
  struct Case {
    std::string_view method;
    std::string_view path;
    bool token;
    std::uint64_t declared;
    int status;
  };
  // 1 << 30 is 1,073,741,824 bytes, a size that the cases declare as a length.
  constexpr std::uint64_t kGibibyte = 1ull << 30;
  const Case cases[] = {
      {"PUT", "/drafts/d1", false, kGibibyte, 401},
      {"POST", "/send", false, kGibibyte, 401},
      {"PUT", "/drafts/d1", true, kGibibyte, 413},
      {"POST", "/send", true, kMessageBodyLimit + 1, 413},
      {"POST", "/__receive", true, kMessageBodyLimit + 1, 413},
      {"POST", "/batch", true, kBatchBodyLimit + 1, 413},
      {"POST", "/rename", true, http::default_body_limit + 1, 413},
      {"POST", "/threads/t1/seen", true, http::default_body_limit + 1, 413},
      {"DELETE", "/drafts/d1", true, http::default_body_limit + 1, 413},
      // What takes no body is answered before the body comes.
      {"POST", "/healthz", false, http::default_body_limit, 405},
      {"POST", "/nope", false, http::default_body_limit, 404},
      {"PATCH", "/drafts/d1", true, http::default_body_limit, 405},
      {"POST", "/threads/t1/pin", true, http::default_body_limit, 404},
  };
  for (const auto& [method, path, token, declared, status] : cases) {
    const auto reply =
        testing::fetch(server_->port(), method, path,
                       token ? std::optional<std::string_view>(kSecret) : std::nullopt, declared);
    EXPECT_EQ(reply.status, status) << method << " " << path << " " << declared;
  }
}

// Succeeds for any request, so a status other than 200 must come from the layers or the routing
// around it.
http::Task<http::Response> answered(ApiState, http::Request) {
  co_return http::Response::json(OkResponse{true});
}

TEST_F(SocketTest, GuardsEveryRowOfTheTableByItsGroupOnceEachHasAHandler) {
  // A copy, because the endpoints are replaced below and the shared table must stay as it is for
  // the other tests.
  std::vector<RouteRow> rows(route_table().begin(), route_table().end());
  // Every endpoint is replaced, even those that have one, so that real handlers cannot answer 404
  // or 400 for the made-up parameter "x" and hide what the guards decide.
  for (auto& row : rows) row.endpoint = answered;
  serve(must(assemble(fixture_.state(true), rows)));
  for (const auto& row : rows) {
    const auto path = concrete(row.path);
    const auto anonymous = send(row.method, path, false);
    EXPECT_EQ(anonymous.status, row.group == Group::open ? 200 : 401) << row.method << " " << path;
    const auto signed_in = send(row.method, path, true);
    EXPECT_EQ(signed_in.status, 200) << row.method << " " << path;
    EXPECT_EQ(signed_in.body, R"({"ok":true})");
  }
  // The token is checked before the method, here on a workspace route: first 401, then 405 for the
  // same PATCH.
  EXPECT_EQ(send("PATCH", "/drafts/x", false).status, 401);
  EXPECT_EQ(send("PATCH", "/drafts/x", true).status, 405);
}

TEST_F(SocketTest, ServesAValidDocumentThatItsRepliesFollow) {
  TempDir dir;
  json::Array samples;
  // The document keys its methods in lower case, while the request needs upper case, hence the
  // conversion. The sampled paths have no parameters, so the path sent is also the document's key
  // for it.
  const auto sample = [&](std::string_view method, std::string_view path, bool token) {
    const auto reply = send(text::to_upper(method), path, token);
    samples.push_back(json::Object{
        {"method", method}, {"path", path}, {"status", reply.status}, {"body", reply.body}});
    return reply;
  };
  sample("get", "/healthz", false);
  sample("get", "/auth/config", false);
  EXPECT_EQ(sample("get", "/workspaces", true).status, 200);
  // A refused request is sampled as well, so the schema for errors is checked against a real body
  // and not just the schemas for success.
  EXPECT_EQ(sample("get", "/workspaces", false).status, 401);

  const auto document = send("GET", "/openapi.json", false);
  ASSERT_EQ(document.status, 200);
  EXPECT_EQ(validate(dir, document.body, json::Value(std::move(samples))), "valid\n");
}

TEST(OpenApiDocument, DescribesEveryRowOfTheTableAsValidOpenApi) {
  DeviceFixture fixture;
  std::vector<RouteRow> rows(route_table().begin(), route_table().end());
  for (auto& row : rows) {
    // Only empty endpoints are filled here. /openapi.json keeps its own handler, which the test
    // needs to fetch the document from this router.
    if (row.endpoint == nullptr) row.endpoint = answered;
  }
  const auto router = must(assemble(fixture.state(true), rows));
  // The limit is looked up by method and path with the parameter filled in, and a route without a
  // limit of its own falls back to the default.
  EXPECT_EQ(router.body_limit("PUT", "/drafts/x"), kMessageBodyLimit);
  EXPECT_EQ(router.body_limit("POST", "/batch"), kBatchBodyLimit);
  EXPECT_EQ(router.body_limit("PUT", "/rules/x"), http::default_body_limit);

  const auto text = fixture.call(router, "GET", "/openapi.json").body();
  const auto document = must(json::parse(text));
  const auto& paths = document.at("paths").as_object();
  // Counts paths and not rows: a path with several methods is one item, as /drafts/{id} is for
  // get, put and delete.
  EXPECT_EQ(paths.size(), 84u);
  EXPECT_FALSE(paths.contains("/__reset"));
  std::vector<std::string_view> first;
  for (const auto& [path, item] : paths) {
    if (first.size() < 8) first.push_back(path);
  }
  // The order is that of the groups: five open paths, then /workspaces and /me of the account
  // group, then the workspace routes.
  EXPECT_EQ(first, (std::vector<std::string_view>{"/openapi.json", "/healthz", "/auth/config",
                                                  "/.well-known/oauth-protected-resource",
                                                  "/.well-known/oauth-protected-resource/mcp",
                                                  "/workspaces", "/me", "/replica/state"}));

  const auto names = [](const json::Value& parameters) {
    std::vector<std::string> found;
    for (const auto& parameter : parameters.as_array()) {
      found.emplace_back(parameter.at("name").as_string());
    }
    return found;
  };
  const auto& draft = paths.at("/drafts/{id}").as_object();
  // The workspace header comes first, the path's own parameters next, and the idempotency key
  // last, and that only where the path takes one. The attachment path below takes none, so its
  // list ends with part_id.
  EXPECT_EQ(names(draft.at("parameters")),
            (std::vector<std::string>{"zarno-workspace", "id", "idempotency-key"}));
  EXPECT_TRUE(draft.contains("get") && draft.contains("put") && draft.contains("delete"));
  EXPECT_EQ(names(paths.at("/messages/{message_id}/attachments/{part_id}").at("parameters")),
            (std::vector<std::string>{"zarno-workspace", "message_id", "part_id"}));
  EXPECT_EQ(json::write(paths.at("/messages/{message_id}/attachments/{part_id}")
                            .at("get")
                            .at("responses")
                            .at("200")
                            .at("content")),
            R"({"*/*":{}})");
  EXPECT_EQ(json::write(paths.at("/events").at("get").at("responses").at("200").at("content")),
            R"({"text/event-stream":{"schema":{"type":"string"}}})");
  const auto& sync = paths.at("/sync").as_object();
  // The two methods of one path are described apart: get lists no default error answer, while post
  // has one and a 202 besides.
  EXPECT_FALSE(sync.at("get").at("responses").as_object().contains("default"));
  EXPECT_TRUE(sync.at("post").at("responses").as_object().contains("202"));
  EXPECT_TRUE(sync.at("post").at("responses").as_object().contains("default"));
  const auto& removal = paths.at("/assistants/{client}").at("delete").as_object();
  EXPECT_EQ(json::write(removal.at("responses").at("204")), R"({"description":"No content"})");
  EXPECT_EQ(removal.at("x-zarno-assistant"), false);
  EXPECT_EQ(paths.at("/push/devices/{token}").at("delete").at("x-zarno-assistant"), false);
  // A POST that needs just read, so the mark cannot be derived from the method.
  EXPECT_EQ(paths.at("/replica/bodies").at("post").at("x-zarno-permission"), "read");
  EXPECT_FALSE(paths.at("/me").as_object().contains("parameters"));

  TempDir dir;
  // No samples are passed, since the fixed handler's bodies do not follow the schemas of their
  // routes; the document alone is validated.
  EXPECT_EQ(validate(dir, text, json::Array()), "valid\n");
}

}  // namespace
}  // namespace zarno::server::api
