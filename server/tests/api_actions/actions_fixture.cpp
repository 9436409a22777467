/*
 * Stands up a real workspace behind a local HTTP server so that tests can post actions and then
 * read the effects straight from the bucket. A test makes a bucket file, hands its path to the
 * served copy, sends requests over the loopback socket, and opens the same bucket to seed it or to
 * query rows. The workspace, the remote content and the router are built in that order before the
 * server starts, as each is passed to the next.
 */
#include "server/tests/api_actions/actions_fixture.hpp"

#include <format>

#include "platform/tests/support/results.hpp"
#include "server/src/api/router.hpp"
#include "server/tests/support/replica_fixture.hpp"
#include "server/tests/support/reply_schema.hpp"

namespace zarno::server::api::testing {
namespace {

// The router, the remote client and the test calls all take this one token, so a request from
// send() counts as signed in.
constexpr std::string_view kToken = "actions-token";

}  // namespace

std::string bucket_file(const TempDir& dir, std::string_view name) {
  const auto path = (dir / std::format("{}.db", name)).string();
  // Creates the file under the same key that the ServedCopy constructor starts the workspace with;
  // the two must stay equal.
  must(Bucket::open(path, "key"));
  return path;
}

ServedCopy::ServedCopy(async::Runtime& runtime, std::string bucket_path,
                       std::optional<std::string> hosted)
    : runtime_(runtime),
      workspace_(must(Workspace::start(runtime, std::move(bucket_path), "key",
                                       SyncControl::device(), std::nullopt))) {
  // Without a hosted address remote_ stays null, and the router is built with that null pointer.
  if (hosted) {
    remote_ = std::make_shared<RemoteContent>(workspace_.sync_control);
    remote_->configure(*hosted, std::string(kToken));
  }
  auto router = must(runtime_.block_on(routes(
      workspace_, {.api = ApiConfig{.mode = ApiMode::dev, .local_token = std::string(kToken)}},
      remote_, false)));
  server_.emplace(must(http::Server::start(runtime_, std::move(router), {})));
}

ServedCopy::~ServedCopy() { stop(); }

void ServedCopy::stop() { server_.reset(); }

// Needs a running server: stop() empties server_, so take the address before stopping.
std::string ServedCopy::address() const {
  return std::format("http://127.0.0.1:{}/", server_->port());
}

void ServedCopy::set_reachable(bool reachable) const {
  workspace_.sync_control.set_remote_reachable(reachable);
}

Bucket ServedCopy::open() const { return must(workspace_.open()); }

Answer ServedCopy::send(std::string_view method, std::string_view path,
                        std::optional<std::string> body, std::string_view content_type,
                        std::vector<std::pair<std::string, std::string>> headers) {
  return runtime_.block_on(
      server::testing::call_loopback(server_->port(), kToken,
                                     {.method = std::string(method),
                                      .path = std::string(path),
                                      .body = std::move(body),
                                      .content_type = std::string(content_type),
                                      .headers = std::move(headers)}));
}

std::string ServedCopy::validate(std::string_view method, std::string_view route,
                                 const Answer& answer) {
  // Fetches the document from this same copy with one more request, so the server must still be
  // running.
  return server::testing::reply_schema_problem(get("/openapi.json").body, method, route,
                                               answer.status, answer.body);
}

NormalizedMessage message(std::string id, std::string thread, std::int64_t date, bool handle) {
  auto stored =
      server::testing::arriving(std::move(id), "ann@example.org", std::move(thread), date);
  stored.tags.push_back("role:inbox");
  if (handle) {
    // The date doubles as a number in the handle: date 3 gives Imap{"INBOX", 3, 7}. Keep dates
    // distinct and within 32 bits, or handles coincide.
    stored.provider_ref = provider::Imap{"INBOX", static_cast<std::uint32_t>(date), 7};
  }
  return stored;
}

void store(Bucket& bucket, std::initializer_list<NormalizedMessage> messages) {
  // The account row goes in before its messages, and OR IGNORE lets a test call store() again on
  // the same bucket.
  server::testing::run_sql(bucket,
                           "INSERT OR IGNORE INTO accounts(name, provider, email) "
                           "VALUES ('a', 'imap', 'me@example.org')");
  for (const auto& stored : messages) must(bucket.upsert_pulled(stored));
}

std::vector<std::string> texts(Bucket& bucket, std::string_view query) {
  return must(bucket.connection().query<std::string>(query));
}

}  // namespace zarno::server::api::testing
