/*
 * Builds requests to the hosted service from the current sign-in, sends them and turns the answers
 * into whole replies or errors. Each call takes one copy of the sign-in, builds its URL and
 * headers from it and passes through `send`, which records on the sync hub whether an answer came.
 * A call that fails earlier, for lack of a sign-in or on a bad URL, leaves that record as it was.
 * Copies made by `in_workspace` differ in their HTTP client alone and share the rest.
 */
#include "server/src/workspaces/remote_content.hpp"

#include <format>
#include <limits>
#include <mutex>
#include <shared_mutex>

#include "server/src/bucket/bucket.hpp"

namespace zarno::server {
namespace {

// Hosted replies are kept whole, whatever their size.
constexpr std::size_t kWholeBody = std::numeric_limits<std::size_t>::max();

std::shared_ptr<const http::client::Client> hosted_client(http::Headers headers) {
  return std::make_shared<const http::client::Client>(
      http::client::ClientSettings{.headers = std::move(headers),
                                   .options = {.connect_timeout = RemoteContent::kConnectTimeout}});
}

}  // namespace

// One block behind a shared pointer, so a change made through one copy is seen by all of them.
// `credentials_lock` is a thread lock held just long enough to copy or replace the sign-in, never
// across a suspension; the two async mutexes may be held while a coroutine waits.
struct RemoteContent::Shared {
  mutable std::shared_mutex credentials_lock;
  std::optional<RemoteCredentials> credentials;
  async::Mutex replay;
  async::Mutex send;
};

// The response is taken by value so that it lives in the coroutine while the body is read. An
// error status is still a reply; a body that breaks off fails the whole read.
async::Task<Result<RemoteReply>> RemoteReply::read(http::client::Response response) {
  RemoteReply reply{.status = response.status()};
  if (auto type = response.headers().get("content-type")) reply.content_type = std::string(*type);
  reply.body = CO_TRY(co_await response.read_all(kWholeBody));
  co_return reply;
}

http::Response RemoteReply::into_response() const {
  http::Response response(status);
  if (content_type) response.headers().set("content-type", *content_type);
  response.set_body(body);
  return response;
}

RemoteContent::RemoteContent(SyncControl sync)
    : RemoteContent(hosted_client({}), std::make_shared<Shared>(), std::move(sync)) {}

Result<RemoteContent> RemoteContent::in_workspace(std::string_view workspace) const {
  if (!http::is_field_value(workspace)) {
    return fail(http::client::ClientError::invalid_request,
                std::format("the workspace id {} is not a valid header value", quoted(workspace)));
  }
  http::Headers headers;
  headers.set(std::string(kWorkspaceHeader), std::string(workspace));
  return RemoteContent(hosted_client(std::move(headers)), shared_, sync_);
}

// Const because it changes the shared block and not this object. Base and token are replaced under
// one exclusive lock, so no reader sees a new base with an old token.
void RemoteContent::configure(std::string base, std::string token) const {
  std::unique_lock lock(shared_->credentials_lock);
  shared_->credentials = RemoteCredentials{.base = std::move(base), .token = std::move(token)};
}

// A request that has already copied the sign-in goes on with its copy.
void RemoteContent::sign_out() const {
  std::unique_lock lock(shared_->credentials_lock);
  shared_->credentials.reset();
}

std::optional<RemoteCredentials> RemoteContent::credentials() const {
  std::shared_lock lock(shared_->credentials_lock);
  return shared_->credentials;
}

// A base path of "/api//" with the segments "messages" and "a/b" gives "/api/messages/a%2Fb".
Result<http::Url> RemoteContent::url(std::string_view base,
                                     std::span<const std::string_view> segments) {
  auto url = http::Url::parse(base);
  if (!url) {
    return fail(url.error().context(std::format("invalid remote server URL {}", quoted(base))));
  }
  TRY(url->set_query(std::nullopt));
  TRY(url->set_fragment(std::nullopt));
  // A URL such as a mailto one has no path segments to append to.
  if (url->has_opaque_path()) return fail("remote server URL cannot be a base URL");
  while (url->path().ends_with('/')) url->pop_empty_segment();
  for (auto segment : segments) {
    // URL rules resolve dot segments, so "messages", "..", "sync" would end at "sync" instead of
    // below "messages".
    if (segment == "." || segment == "..") {
      return fail(std::format("the path segment {} would leave its route", quoted(segment)));
    }
    TRY(url->push_segment(segment));
  }
  return url;
}

http::client::Request RemoteContent::authorized(std::string method, http::Url url,
                                                const RemoteCredentials& credentials) {
  http::client::Request request{.method = std::move(method), .url = std::move(url)};
  request.headers.set("authorization", std::format("Bearer {}", credentials.token));
  return request;
}

async::Task<Result<http::client::Response>> RemoteContent::send(
    http::client::Request request) const {
  auto response = co_await client_->send(std::move(request));
  // A status of 500 counts as reachable too. A failure while reading the body comes later and does
  // not change the record.
  sync_.set_remote_reachable(response.has_value());
  co_return response;
}

async::Task<Result<http::client::Response>> RemoteContent::send_batch(
    RemoteCredentials credentials, action::BatchRequest batch,
    std::optional<std::string> key) const {
  auto request = authorized("POST", CO_TRY(url(credentials.base, {"batch"})), credentials);
  request.headers.set("content-type", "application/json");
  if (key) request.headers.set("idempotency-key", std::move(*key));
  request.body = json::write(batch);
  co_return co_await send(std::move(request));
}

async::Task<Result<http::client::Response>> RemoteContent::get(
    std::vector<std::string> segments,
    std::vector<std::pair<std::string, std::string>> query) const {
  auto signed_in = credentials();
  if (!signed_in) co_return fail("remote content source is not configured");
  // These views point into `segments`, which the coroutine owns, so they stay valid until the URL
  // is built.
  std::vector<std::string_view> parts(segments.begin(), segments.end());
  auto target = CO_TRY(url(signed_in->base, parts));
  for (const auto& [name, value] : query) target.append_query_pair(name, value);
  co_return co_await send(authorized("GET", std::move(target), *signed_in));
}

async::Task<Result<std::string>> RemoteContent::attachment(std::string message_id,
                                                           std::string part_id) const {
  auto response = co_await get({"messages", message_id, "attachments", part_id});
  if (!response) co_return fail(response.error().context("fetch remote attachment"));
  // Checked before the body is read, so that the text of an error answer, say a 404, is never
  // returned as the attachment's bytes.
  if (response->status() >= 400) {
    co_return fail(Error(std::format("status {}", response->status()))
                       .context("remote attachment returned an error"));
  }
  auto body = co_await response->read_all(kWholeBody);
  if (!body) co_return fail(body.error().context("read remote attachment"));
  co_return std::move(*body);
}

async::Task<Result<std::optional<RemoteReply>>> RemoteContent::check_mail() const {
  auto signed_in = credentials();
  // Being signed out is an empty success here, whereas `get` reports it as an error.
  if (!signed_in) co_return std::nullopt;
  auto request = authorized("POST", CO_TRY(url(signed_in->base, {"sync"})), *signed_in);
  auto response = co_await send(std::move(request));
  if (!response) co_return fail(response.error().context("request remote mail check"));
  auto reply = co_await RemoteReply::read(std::move(*response));
  if (!reply) co_return fail(reply.error().context("read remote mail check"));
  co_return std::move(*reply);
}

async::Task<Result<std::optional<bool>>> RemoteContent::cancel_send(std::string path,
                                                                    std::string key,
                                                                    std::string action_id) const {
  // The guard is held until the return, covering both the opening of the bucket and the
  // cancelling. The bucket is declared after it and so is destroyed before the lock is released.
  auto guard = co_await shared_->send.lock();
  auto bucket = CO_TRY(Bucket::open(path, key));
  co_return bucket.cancel_send(action_id);
}

// The reference points into the shared block: it is the same mutex for every copy and lasts as
// long as one of them exists.
async::Mutex& RemoteContent::replay_lock() const { return shared_->replay; }

async::Mutex& RemoteContent::send_lock() const { return shared_->send; }

}  // namespace zarno::server
