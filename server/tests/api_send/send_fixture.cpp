#include "server/tests/api_send/send_fixture.hpp"

#include <format>

#include "platform/tests/support/results.hpp"
#include "server/src/api/router.hpp"

namespace zarno::server::api::testing {

async::Task<Answer> request(std::uint16_t port, Call call) {
  std::optional<std::string> body;
  if (!call.body.empty()) body = std::move(call.body);
  return server::testing::call_loopback(port, kToken,
                                        {.method = std::move(call.method),
                                         .path = std::move(call.path),
                                         .body = std::move(body),
                                         .content_type = std::move(call.content_type)});
}

ServedCopy::ServedCopy(async::Runtime& runtime, std::filesystem::path file,
                       std::shared_ptr<RemoteContent> remote, bool demo)
    : runtime_(runtime), file_(std::move(file)), remote_(std::move(remote)), demo_(demo) {
  auto bucket = must(Bucket::open(file_.string(), "key"));
  must(bucket.upsert_account({.name = "a",
                              .provider = ProviderKind::jmap,
                              .email = std::string(kAddress),
                              .session_url = "https://jmap.example.org/session"}));
  serve();
}

ServedCopy::~ServedCopy() { stop(); }

void ServedCopy::stop() {
  server_.reset();
  workspace_.reset();
}

void ServedCopy::serve() {
  const auto sync = remote_ ? remote_->sync() : SyncControl::device();
  workspace_.emplace(must(Workspace::start(runtime_, file_.string(), "key", sync, std::nullopt)));
  auto router = must(runtime_.block_on(routes(
      *workspace_, {.api = ApiConfig{.mode = ApiMode::dev, .local_token = std::string(kToken)}},
      remote_, demo_)));
  server_.emplace(must(http::Server::start(runtime_, std::move(router), {})));
}

Answer ServedCopy::call(Call call) { return runtime_.block_on(request(port(), std::move(call))); }

std::string ServedCopy::url() const { return std::format("http://127.0.0.1:{}", port()); }

Bucket ServedCopy::open() const { return must(workspace_->open()); }

std::string send_body(std::string_view draft_id, std::string_view subject,
                      std::optional<std::string_view> message_id) {
  json::Object body{{"draft_id", draft_id},
                    {"to", json::Array{"ann@example.org"}},
                    {"subject", subject},
                    {"body_text", "Hello"},
                    {"commit", true}};
  if (message_id) body["message_id"] = *message_id;
  return json::write(json::Value(std::move(body)));
}

std::vector<std::string> sent_ids(Bucket& bucket) {
  return must(bucket.connection().query<std::string>(
      "SELECT message_id FROM tags WHERE tag = 'dir:sent' ORDER BY message_id"));
}

}  // namespace zarno::server::api::testing
