#include "server/tests/api_reads/reads_fixture.hpp"

#include <cstdio>
#include <format>
#include <fstream>

#include "platform/src/http/client/client.hpp"
#include "platform/src/http/url.hpp"
#include "platform/tests/support/results.hpp"
#include "server/src/api/router.hpp"

namespace zarno::server::api::testing {
namespace {

constexpr std::string_view kToken = "reads-token";

Workspace started(async::Runtime& runtime, const TempDir& dir) {
  const auto path = (dir / "zarno.db").string();
  must(Bucket::open(path, "key"));
  return must(Workspace::start(runtime, path, "key", SyncControl::device(), std::nullopt));
}

// Checks a reply against the schema that the document gives its route, method and status.
constexpr std::string_view kValidate = R"(
import json, sys
from jsonschema import Draft202012Validator
document = json.load(open(sys.argv[1]))
responses = document["paths"][sys.argv[3]]["get"]["responses"]
response = responses.get(sys.argv[4], responses.get("default"))
schema = response["content"]["application/json"]["schema"]
root = {"$ref": "#/$defs/reply", "$defs": {"reply": schema}, "components": document["components"]}
Draft202012Validator(root).validate(json.load(open(sys.argv[2])))
print("valid", end="")
)";

}  // namespace

NormalizedMessage received(std::string id, std::string thread, std::optional<std::int64_t> date) {
  NormalizedMessage message;
  message.message_id = std::move(id);
  message.account = "a";
  message.from_addr = "ann@example.org";
  message.to_addrs = {"me@example.org"};
  message.subject = "About " + thread;
  message.date = date;
  message.body_text = "hello";
  message.raw_size = 100;
  message.tags = {"thread:" + thread, "dir:received", "account:a", "folder:INBOX"};
  return message;
}

json::Value Answer::json() const { return must(json::parse(body)); }

ServedWorkspace::ServedWorkspace(MailProviders providers)
    : runtime_({.name = "reads-test", .threads = 2}), workspace_(started(runtime_, dir_)) {
  auto router = must(runtime_.block_on(
      routes(workspace_,
             {.api = ApiConfig{.mode = ApiMode::dev, .local_token = std::string(kToken)},
              .providers = std::move(providers)},
             nullptr, false)));
  server_.emplace(must(http::Server::start(runtime_, std::move(router), {})));
}

ServedWorkspace::~ServedWorkspace() { server_.reset(); }

void ServedWorkspace::store(std::initializer_list<NormalizedMessage> messages) {
  auto bucket = open();
  for (const auto& message : messages) must(bucket.upsert_pulled(message));
}

Bucket ServedWorkspace::open() const { return must(workspace_.open()); }

Answer ServedWorkspace::get(std::string_view path) {
  http::client::Client client;
  http::client::Request request{
      .url = must(http::Url::parse(std::format("http://127.0.0.1:{}{}", server_->port(), path))),
      .options = {.proxy = http::client::Proxy::none()}};
  request.headers.set("authorization", std::format("Bearer {}", kToken));
  return runtime_.block_on(
      [](http::client::Client& client, http::client::Request request) -> async::Task<Answer> {
        auto response = must(co_await client.send(std::move(request)));
        Answer answer{
            .status = response.status(),
            .content_type = std::string(response.headers().get("content-type").value_or("")),
            .disposition = std::string(response.headers().get("content-disposition").value_or(""))};
        answer.body = must(co_await response.read_all(64 << 20));
        co_return answer;
      }(client, std::move(request)));
}

std::string ServedWorkspace::validate(std::string_view route, const Answer& answer) {
  const auto document = get("/openapi.json");
  std::ofstream(dir_ / "openapi.json") << document.body;
  std::ofstream(dir_ / "reply.json") << answer.body;
  std::ofstream(dir_ / "validate.py") << kValidate;
  const auto command = std::format("python3 {} {} {} '{}' {} 2>&1", (dir_ / "validate.py").string(),
                                   (dir_ / "openapi.json").string(), (dir_ / "reply.json").string(),
                                   route, answer.status);
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "python3 cannot be run";
  std::string output;
  char buffer[4096];
  while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, read);
  pclose(pipe);
  return output;
}

}  // namespace zarno::server::api::testing
