/*
 * Builds a workspace database in a temporary folder, serves its router on a loopback port and
 * sends it requests that carry the token the router was configured with. Construction runs from
 * folder to runtime to workspace to server, and each step uses the ones before it. Tests seed and
 * inspect the same data through a bucket opened beside the running server.
 */
#include "server/tests/api_config/config_fixture.hpp"

#include "platform/tests/support/results.hpp"
#include "server/src/api/router.hpp"
#include "server/tests/support/replica_fixture.hpp"
#include "server/tests/support/reply_schema.hpp"

namespace zarno::server::api::testing {
namespace {

constexpr std::string_view kToken = "config-token";

// The first open finishes and its result is dropped before the workspace starts on the same path
// with the same key.
Workspace started(async::Runtime& runtime, const TempDir& dir) {
  const auto path = (dir / "zarno.db").string();
  must(Bucket::open(path, "key"));
  return must(Workspace::start(runtime, path, "key", SyncControl::device(), std::nullopt));
}

}  // namespace

// Members initialise in the header's declaration order, so dir_ and runtime_ must stay declared
// above workspace_, whose initialiser reads both.
ConfigServer::ConfigServer(Copy copy)
    : runtime_({.name = "config-test", .threads = 2}), workspace_(started(runtime_, dir_)) {
  // For Copy::own, remote_ stays a null pointer and is handed to the routes that way.
  if (copy == Copy::mirror) {
    remote_ = std::make_shared<RemoteContent>(workspace_.sync_control);
    remote_->configure("http://127.0.0.1:9/", std::string(kToken));
  }
  auto router = must(runtime_.block_on(routes(
      workspace_, {.api = ApiConfig{.mode = ApiMode::dev, .local_token = std::string(kToken)}},
      remote_, false)));
  server_.emplace(must(http::Server::start(runtime_, std::move(router), {})));
}

// Ends the server while the workspace, runtime and folder it runs on still exist.
ConfigServer::~ConfigServer() { server_.reset(); }

Bucket ConfigServer::open() const { return must(workspace_.open()); }

Answer ConfigServer::send(std::string_view method, std::string_view path,
                          std::optional<std::string> body, std::string_view content_type) {
  return runtime_.block_on(
      server::testing::call_loopback(server_->port(), kToken,
                                     {.method = std::string(method),
                                      .path = std::string(path),
                                      .body = std::move(body),
                                      .content_type = std::string(content_type)}));
}

// Fetches the document anew on each call; the route is the template, such as /accounts/{name}, not
// the path that was sent.
std::string ConfigServer::validate(std::string_view method, std::string_view route,
                                   const Answer& answer) {
  return server::testing::reply_schema_problem(get("/openapi.json").body, method, route,
                                               answer.status, answer.body);
}

NormalizedMessage received(std::string id, std::string from, std::string thread,
                           std::int64_t date) {
  return server::testing::arriving(std::move(id), std::move(from), std::move(thread), date);
}

void store(Bucket& bucket, std::initializer_list<NormalizedMessage> messages) {
  // OR IGNORE lets a test call this again on a bucket that already has the account.
  server::testing::run_sql(bucket,
                           "INSERT OR IGNORE INTO accounts(name, provider, email) "
                           "VALUES ('a', 'imap', 'me@example.org')");
  for (const auto& message : messages) must(bucket.upsert_pulled(message));
}

}  // namespace zarno::server::api::testing
