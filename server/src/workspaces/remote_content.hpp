#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/src/async/mutex.hpp"
#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "platform/src/http/client/client.hpp"
#include "platform/src/http/response.hpp"
#include "platform/src/http/url.hpp"
#include "server/src/bucket/action/batch_records.hpp"
#include "server/src/workspaces/sync_control.hpp"

namespace zarno::server {

// The header that names the hosted workspace a request is for.
inline constexpr std::string_view kWorkspaceHeader = "zarno-workspace";

// The sign-in presented to the hosted service: its base URL and the bearer access token. Always
// replaced and copied whole.
struct RemoteCredentials {
  std::string base;
  std::string token;

  bool operator==(const RemoteCredentials&) const = default;
};

// A hosted reply kept whole, to be passed through to the device's own client or inspected.
struct RemoteReply {
  std::string body;
  std::optional<std::string> content_type;
  std::uint16_t status = 0;

  // The status, the Content-Type (if any) and the whole body of a hosted answer.
  static async::Task<Result<RemoteReply>> read(http::client::Response response);

  // The same status, the Content-Type when there was one, and the body bytes unchanged.
  http::Response into_response() const;
};

// The client through which a device copy that mirrors a hosted workspace talks to the hosted
// service: one HTTP client (5 s to connect, no overall time-out), the sign-in to present, the two
// locks that order the replay of queued actions, and the workspace's sync-status hub, on which
// every request records whether the hosted service answered. Owned by the engine and the router
// state; copies are cheap and share the sign-in, the locks and the hub, so any task on any
// thread may use one.
class RemoteContent {
 public:
  // How long a connection to the hosted service may take.
  static constexpr std::chrono::seconds kConnectTimeout{5};

  // A client without a sign-in yet, recording reachability on `sync`.
  explicit RemoteContent(SyncControl sync);

  // A copy that names the hosted workspace in the "Zarno-Workspace" header of every request;
  // the sign-in, the locks and the hub stay shared with this one. Fails on an id that is not a
  // valid header value.
  Result<RemoteContent> in_workspace(std::string_view workspace) const;

  // Replaces the sign-in of every copy.
  void configure(std::string base, std::string token) const;
  // Takes the sign-in away from every copy, as before the first `configure`: a replay that
  // starts afterwards does nothing.
  void sign_out() const;
  // A copy of the sign-in; none before the first `configure`.
  std::optional<RemoteCredentials> credentials() const;

  // The URL of a hosted route: the base without its query, its fragment and its trailing
  // slashes, then each segment percent-encoded within itself. A segment "." or ".." is refused:
  // ids taken from mail must not change the route. Pure.
  static Result<http::Url> url(std::string_view base, std::span<const std::string_view> segments);
  static Result<http::Url> url(std::string_view base,
                               std::initializer_list<std::string_view> segments) {
    return url(base, std::span(segments.begin(), segments.size()));
  }

  // A request to the URL with the sign-in's bearer token.
  static http::client::Request authorized(std::string method, http::Url url,
                                          const RemoteCredentials& credentials);

  // Sends the request and waits for the head of its answer. Any answer, whatever its status,
  // records the hosted service reachable; a transport failure records it unreachable and is
  // returned as it came.
  async::Task<Result<http::client::Response>> send(http::client::Request request) const;

  // POST /batch of the request, with the idempotency key when there is one.
  async::Task<Result<http::client::Response>> send_batch(RemoteCredentials credentials,
                                                         action::BatchRequest batch,
                                                         std::optional<std::string> key) const;

  // GET of the hosted route with the bearer token and the query pairs in order. Fails with
  // "remote content source is not configured" before the first `configure`.
  async::Task<Result<http::client::Response>> get(
      std::vector<std::string> segments,
      std::vector<std::pair<std::string, std::string>> query = {}) const;

  // The bytes of an attachment that the hosted service holds. Each failure names its step:
  // "fetch remote attachment", "remote attachment returned an error", "read remote attachment".
  async::Task<Result<std::string>> attachment(std::string message_id, std::string part_id) const;

  // POST /sync on the hosted service, its reply kept whole; none without a sign-in.
  async::Task<Result<std::optional<RemoteReply>>> check_mail() const;

  // Turns a queued send back into a draft save in the bucket at `path`, under the send lock so
  // that it never falls in the middle of a replay's claim. The store's answer, unchanged.
  async::Task<Result<std::optional<bool>>> cancel_send(std::string path, std::string key,
                                                       std::string action_id) const;

  // Held by a replay run from start to end, so that runs never overlap; taken before `send_lock`.
  async::Mutex& replay_lock() const;
  // Held while a queued send is claimed for delivery or cancelled.
  async::Mutex& send_lock() const;

  const SyncControl& sync() const { return sync_; }

 private:
  struct Shared;
  RemoteContent(std::shared_ptr<const http::client::Client> client, std::shared_ptr<Shared> shared,
                SyncControl sync)
      : client_(std::move(client)), shared_(std::move(shared)), sync_(std::move(sync)) {}

  std::shared_ptr<const http::client::Client> client_;
  std::shared_ptr<Shared> shared_;
  SyncControl sync_;
};

}  // namespace zarno::server
