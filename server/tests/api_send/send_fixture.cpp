/*
 * Runs a device or a hosted server inside the test process, over a bucket file that a test can
 * open beside it. ServedCopy starts a workspace and then an HTTP server on top of it, and sends
 * calls to that server over loopback. BucketImage adds an SQL function that copies the database
 * files when a statement calls it, so a trigger can capture a bucket in the middle of a
 * transaction.
 */
#include "server/tests/api_send/send_fixture.hpp"

#include <format>

#include <sqlite3.h>

#include "platform/tests/support/results.hpp"
#include "server/src/api/router.hpp"

namespace zarno::server::api::testing {

async::Task<Answer> request(std::uint16_t port, Call call) {
  std::optional<std::string> body;
  // An empty body is sent as no body at all.
  if (!call.body.empty()) body = std::move(call.body);
  return server::testing::call_loopback(port, kToken,
                                        {.method = std::move(call.method),
                                         .path = std::move(call.path),
                                         .body = std::move(body),
                                         .content_type = std::move(call.content_type),
                                         .headers = std::move(call.headers)});
}

ServedCopy::ServedCopy(async::Runtime& runtime, std::filesystem::path file,
                       std::shared_ptr<RemoteContent> remote, bool demo,
                       std::shared_ptr<provider::MockProvider> outbox)
    : runtime_(runtime),
      file_(std::move(file)),
      remote_(std::move(remote)),
      demo_(demo),
      outbox_(std::move(outbox)) {
  // The account is stored before the server starts. It is an upsert, so a file that already holds
  // a bucket, such as a mirrored copy or an image, can be served too.
  auto bucket = must(Bucket::open(file_.string(), "key"));
  must(bucket.upsert_account({.name = "a",
                              .provider = ProviderKind::jmap,
                              .email = std::string(kAddress),
                              .session_url = "https://jmap.example.org/session"}));
  serve();
}

ServedCopy::~ServedCopy() { stop(); }

void ServedCopy::stop() {
  // The server goes first, since its routes refer to the workspace. Calling this twice does no
  // harm, but serve() has to run before the next call() or open().
  server_.reset();
  workspace_.reset();
}

void ServedCopy::serve() {
  // With a remote, the workspace uses the remote's SyncControl, so tests can follow its state and
  // refusals through the remote.
  const auto sync = remote_ ? remote_->sync() : SyncControl::device();
  workspace_.emplace(must(Workspace::start(runtime_, file_.string(), "key", sync, std::nullopt)));
  MailProviders providers;
  if (outbox_) {
    // Every account gets the same outbox, so two copies given one outbox add to a single record of
    // sent mail.
    providers = [outbox =
                     outbox_](const AccountRecord&) -> Result<std::shared_ptr<provider::Provider>> {
      return outbox;
    };
  }
  auto router = must(runtime_.block_on(
      routes(*workspace_,
             {.api = ApiConfig{.mode = ApiMode::dev, .local_token = std::string(kToken)},
              .providers = std::move(providers)},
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

// Sorted by id, so callers have to sort the ids they expect.
std::vector<std::string> sent_ids(Bucket& bucket) {
  return must(bucket.connection().query<std::string>(
      "SELECT message_id FROM tags WHERE tag = 'dir:sent' ORDER BY message_id"));
}

}  // namespace zarno::server::api::testing

namespace zarno::server::api::testing {
namespace {

// Kept as globals because the function is registered without user data; hence one BucketImage at a
// time.
std::filesystem::path image_from;
std::filesystem::path image_to;

void take_image(sqlite3_context* context, int, sqlite3_value**) {
  for (const auto* suffix : {"", "-wal"}) {
    // Taking the error code keeps a missing -wal file from throwing through SQLite's C code.
    std::error_code absent;
    std::filesystem::copy_file(image_from.string() + suffix, image_to.string() + suffix,
                               std::filesystem::copy_options::overwrite_existing, absent);
  }
  sqlite3_result_null(context);
}

int add_image_function(sqlite3* db, char**, const sqlite3_api_routines*) {
  return sqlite3_create_function(db, "bucket_image", 0, SQLITE_UTF8, nullptr, &take_image, nullptr,
                                 nullptr);
}

}  // namespace

std::shared_ptr<provider::MockProvider> mail_server() {
  return std::make_shared<provider::MockProvider>(
      std::vector<provider::RawMessage>{},
      provider::SyncCursor{provider::JmapCursor{"demo", 0, true, true, true}});
}

// Repeats are kept, so a message sent twice shows up twice.
std::vector<std::string> delivered(const provider::MockProvider& outbox) {
  std::vector<std::string> ids;
  for (const auto& message : outbox.sent()) ids.push_back(message.message_id);
  return ids;
}

BucketImage::BucketImage(std::filesystem::path from, std::filesystem::path to) {
  image_from = std::move(from);
  image_to = std::move(to);
  // Applies to connections opened from now on, in the whole process, so the paths are set first.
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(&add_image_function));
}

BucketImage::~BucketImage() {
  // Connections already open keep the function.
  sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&add_image_function));
}

}  // namespace zarno::server::api::testing
