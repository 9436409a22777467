#include <cstdio>
#include <fstream>
#include <regex>

#include <gtest/gtest.h>

#include "platform/src/http/server.hpp"
#include "platform/src/json/value.hpp"
#include "platform/src/text.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/api/route_table.hpp"
#include "server/src/api/router.hpp"
#include "server/tests/api/api_fixture.hpp"
#include "server/tests/api/socket_client.hpp"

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

// A router served on a real socket, and a client for it.
class SocketTest : public ::testing::Test {
 protected:
  SocketTest() {
    auto router = must(fixture_.runtime().block_on(
        routes(fixture_.workspace(),
               {.api = ApiConfig{.mode = ApiMode::dev, .local_token = std::string(kSecret)}},
               nullptr, true)));
    server_.emplace(must(http::Server::start(fixture_.runtime(), std::move(router))));
  }

  Reply send(std::string_view method, std::string_view path, bool token) {
    return testing::fetch(server_->port(), method, path,
                          token ? std::optional<std::string_view>(kSecret) : std::nullopt);
  }

  DeviceFixture fixture_;
  std::optional<http::Server> server_;
};

// The route's template with each parameter filled in.
std::string concrete(std::string_view path) {
  return std::regex_replace(std::string(path), std::regex(R"(\{[a-z_]+\})"), "x");
}

TEST_F(SocketTest, AnswersEveryRouteButThePublicOnes401WithoutTheToken) {
  int mounted = 0;
  for (const auto& row : route_table()) {
    if (row.endpoint == nullptr) continue;
    ++mounted;
    const auto reply = send(row.method, concrete(row.path), false);
    if (row.group == Group::open) {
      EXPECT_EQ(reply.status, 200) << row.path;
    } else {
      EXPECT_EQ(reply.status, 401) << row.method << " " << row.path;
      EXPECT_EQ(reply.body, R"({"error":"unauthorized"})");
    }
  }
  EXPECT_GT(mounted, 0);
  EXPECT_EQ(send("PATCH", "/workspaces", false).status, 401);
}

TEST_F(SocketTest, ServesAValidDocumentThatItsRepliesFollow) {
  TempDir dir;
  json::Array samples;
  const auto sample = [&](std::string_view method, std::string_view path, bool token) {
    const auto reply = send(text::to_upper(method), path, token);
    samples.push_back(json::Object{
        {"method", method}, {"path", path}, {"status", reply.status}, {"body", reply.body}});
    return reply;
  };
  sample("get", "/healthz", false);
  sample("get", "/auth/config", false);
  EXPECT_EQ(sample("get", "/workspaces", true).status, 200);
  EXPECT_EQ(sample("get", "/workspaces", false).status, 401);

  const auto document = send("GET", "/openapi.json", false);
  ASSERT_EQ(document.status, 200);
  std::ofstream(dir / "openapi.json") << document.body;
  std::ofstream(dir / "samples.json") << json::write(json::Value(std::move(samples)));
  std::ofstream(dir / "validate.py") << kValidate;

  const auto command =
      std::format("python3 {} {} {} 2>&1", (dir / "validate.py").string(),
                  (dir / "openapi.json").string(), (dir / "samples.json").string());
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, read);
  EXPECT_EQ(pclose(pipe), 0) << output;
  EXPECT_EQ(output, "valid\n");
}

}  // namespace
}  // namespace zarno::server::api
