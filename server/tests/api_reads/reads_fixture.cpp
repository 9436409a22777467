/*
 * Builds sample messages and runs a device workspace behind a loopback HTTP server. Construction
 * goes from bucket file to workspace to router to server, and requests are signed with the same
 * token the router was given. Storing goes straight to the bucket, past HTTP, so a test can
 * prepare state and then read it through the routes.
 */
#include "server/tests/api_reads/reads_fixture.hpp"

#include "platform/tests/support/results.hpp"
#include "server/src/api/router.hpp"
#include "server/tests/support/reply_schema.hpp"

namespace zarno::server::api::testing {
namespace {

constexpr std::string_view kToken = "reads-token";

// The bucket opened here is dropped at the end of its statement, before the workspace starts on
// the same path; both must use the same key.
Workspace started(async::Runtime& runtime, const TempDir& dir) {
  const auto path = (dir / "zarno.db").string();
  must(Bucket::open(path, "key"));
  return must(Workspace::start(runtime, path, "key", SyncControl::device(), std::nullopt));
}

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

// Members are initialised in declaration order, so the folder and the runtime exist before
// started() uses them.
ServedWorkspace::ServedWorkspace(MailProviders providers,
                                 std::optional<std::chrono::nanoseconds> search_budget)
    : runtime_({.name = "reads-test", .threads = 2}), workspace_(started(runtime_, dir_)) {
  auto router = must(runtime_.block_on(
      routes(workspace_,
             {.api = ApiConfig{.mode = ApiMode::dev, .local_token = std::string(kToken)},
              .providers = std::move(providers),
              .search_budget = search_budget},
             nullptr, false)));
  server_.emplace(must(http::Server::start(runtime_, std::move(router), {})));
}

// Stops serving while the workspace, runtime and folder behind the routes are still alive.
ServedWorkspace::~ServedWorkspace() { server_.reset(); }

void ServedWorkspace::store(std::initializer_list<NormalizedMessage> messages) {
  auto bucket = open();
  for (const auto& message : messages) must(bucket.upsert_pulled(message));
}

Bucket ServedWorkspace::open() const { return must(workspace_.open()); }

Answer ServedWorkspace::get(std::string_view path) {
  return runtime_.block_on(
      server::testing::call_loopback(server_->port(), kToken, {.path = std::string(path)}));
}

// The schema document is fetched from the running server, so an answer is judged by what this same
// router publishes.
std::string ServedWorkspace::validate(std::string_view route, const Answer& answer) {
  return server::testing::reply_schema_problem(get("/openapi.json").body, "get", route,
                                               answer.status, answer.body);
}

}  // namespace zarno::server::api::testing
