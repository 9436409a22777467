/*
 * Carries a request from its path to an accepted JSON reply. `fetch` picks the hosted or the local
 * road with `source`, readies sign-in and workspace for hosted calls, sends, and may send once
 * more after a 401. The sign-in generation read at the start guards the run: a change seen before
 * sending or after a reply ends it as Cancelled. Local calls prefer the in-process router; all
 * others go through the window's HTTP plug-in.
 */
#include "src/client/client.hpp"

#include <format>

#include "server/src/session/device_session.hpp"
#include "src/client/reply.hpp"

namespace zarno::client {
namespace {

constexpr std::string_view kAccountDeleted = "Your Zarno account was deleted. Sign in again.";

// The two paths that the workspace initialisation itself requests, so they neither wait for it
// nor name a workspace.
bool before_workspace(std::string_view path) { return path == "/me" || path == "/workspaces"; }

// The device's own paths: its sync status and check-mail request, its queue of actions waiting
// for the hosted service, its storage and the state of its local replica.
bool device_path(std::string_view path) {
  return path == "/sync" || path == "/replica/state" || path == "/actions" ||
         path.starts_with("/actions/") || path.starts_with("/storage");
}

// Also matches longer paths such as "/threads/7/seen"; `fetch` hands on only those replies that
// read as a ThreadResponse.
bool retains_thread(std::string_view path, Method method) {
  return method == Method::get && path.size() >= 9 && path.starts_with("/threads/");
}

// The methods that fall to the default share one command, so `envelope` has to name them in its
// "method" entry.
std::string_view command_of(Method method) {
  switch (method) {
    case Method::get: return "http:get";
    case Method::post: return "http:post";
    default: return "http:request";
  }
}

// The HTTP plug-in's answer, of which only the status and the body are read.
struct PluginReply {
  std::uint16_t status = 0;
  json::Value body;

  static constexpr auto fields = json::fields(json::field("status", &PluginReply::status),
                                              json::field("body", &PluginReply::body))
                                     .named("HttpResponse");
};

// One sending on the plug-in road: what was sent, for the 401 retry and the thread copy.
struct Sent {
  std::string token;
  std::optional<std::string> workspace;
};

json::Object envelope(std::string url, const Sent& sent, const std::optional<std::string>& body,
                      Method method, bool binary) {
  json::Object headers;
  headers["Authorization"] = std::format("Bearer {}", sent.token);
  if (sent.workspace) headers["Zarno-Workspace"] = *sent.workspace;
  if (body) headers["Content-Type"] = "application/json";
  json::Object out;
  out["url"] = url;
  out["headers"] = std::move(headers);
  if (body) out["body"] = *body;
  if (binary) out["responseType"] = "binary";
  if (method == Method::patch || method == Method::put || method == Method::del) {
    out["method"] = method_name(method);
  }
  return out;
}

}  // namespace

std::string_view method_name(Method method) {
  switch (method) {
    case Method::get: return "GET";
    case Method::post: return "POST";
    case Method::patch: return "PATCH";
    case Method::put: return "PUT";
    case Method::del: return "DELETE";
  }
  return "GET";
}

// The order of the tests decides: with copies present but not ready, "/threads/7" goes hosted and
// "/storage" stays local, while a forced "/storage" goes hosted at once.
bool Client::source(bool forced, std::string_view path) const {
  if (forced) return true;
  if (app_->device_session() && !app_->signed_in()) return false;
  if (!app_->has_workspace_copies() || app_->copy_ready()) return false;
  return !device_path(path);
}

async::Task<std::expected<json::Value, std::string>> Client::invoke(std::string command,
                                                                    json::Value arguments) const {
  co_return co_await invoker_->invoke(std::move(command), std::move(arguments));
}

async::Task<ApiResult<Reply>> Client::fetch(std::string path, Method method,
                                            std::optional<json::Value> body, bool forced,
                                            bool binary) const {
  Application& app = *app_;
  // Shared ownership keeps the store alive across the waits below. Without a store the generation
  // is 0 throughout, so no check on it fires.
  const auto session = app.device_session();
  const auto generation_now = [&] { return session ? session->generation() : 0; };
  const auto generation = generation_now();
  const bool hosted = source(forced, path);
  if (session && !app.signed_in()) co_return std::unexpected(ApiError::Cancelled{});
  if (hosted && session) {
    // Must come before the loop reads the token, so that the request carries what the renewal
    // stored.
    auto renewed = co_await session->renew();
    if (!renewed) {
      co_return std::unexpected(
          ApiError::message(std::format("sign-in renewal: {}", renewed.error().full())));
    }
  }
  // The initialisation asks for these two paths itself and runs one at a time, so waiting here
  // would make it wait for itself.
  if (hosted && !before_workspace(path)) {
    auto initialised = co_await app.initialize_workspace(*this);
    if (!initialised) co_return std::unexpected(std::move(initialised).error());
  }
  for (bool retried = false;; retried = true) {
    // A generation that changed during the renewal or the initialisation stops the request before
    // it is sent.
    if (generation_now() != generation) co_return std::unexpected(ApiError::Cancelled{});
    std::optional<std::string> body_text;
    if (body) body_text = json::write(*body);
    Sent sent;
    std::expected<HttpResponse, std::string> reply;
    if (!hosted && app.has_local_router()) {
      reply = co_await app.local_request(std::string(method_name(method)), path,
                                         std::move(body_text), binary);
    } else {
      sent.token = hosted ? app.remote_token() : app.local_token();
      if (hosted && !before_workspace(path)) sent.workspace = app.selected_workspace_id();
      auto url = joined(hosted ? app.hosted_base() : app.local_base(), path);
      auto answer = co_await invoke(std::string(command_of(method)),
                                    envelope(std::move(url), sent, body_text, method, binary));
      if (!answer) co_return std::unexpected(ApiError::message(std::move(answer).error()));
      auto read = json::from_value<PluginReply>(*answer);
      if (!read) co_return std::unexpected(ApiError::message(read.error().full()));
      reply = HttpResponse{.status = read->status, .body = std::move(read->body)};
    }
    if (!reply) co_return std::unexpected(ApiError::message(std::move(reply).error()));
    // A reply to an earlier sign-in is dropped here, before its 401 could end the present session
    // or its thread be kept.
    if (generation_now() != generation) co_return std::unexpected(ApiError::Cancelled{});
    if (hosted && reply->status == 401) {
      if (says_account_deleted(reply->body)) {
        // With copies only the signal is given and the call does not wait for the session's end;
        // without them the session ends here, and a failure of that replaces the account message.
        if (app.has_workspace_copies()) {
          app.signal_session_ended();
        } else if (auto ended = co_await end_session(); !ended) {
          co_return std::unexpected(std::move(ended).error());
        }
        co_return std::unexpected(ApiError::message(std::string(kAccountDeleted)));
      }
      // Another task may have renewed the sign-in while this request was out.
      if (!retried && app.remote_token() != sent.token) continue;
    }
    auto accepted = accept(path, method, binary, *std::move(reply));
    if (accepted && hosted && !accepted->empty && retains_thread(path, method) &&
        app.has_workspace_copies()) {
      // A reply that does not read as a thread is still returned, only not kept. The workspace is
      // the one sent, since the selection may have changed meanwhile.
      if (auto thread = json::from_value<server::api::ThreadResponse>(accepted->value)) {
        app.retain_thread(generation, sent.workspace, *std::move(thread));
      }
    }
    co_return accepted;
  }
}

// Null, as an accepted 204 gives, succeeds; an empty object or any other value is a shape fault.
Result<Empty> Client::read_empty(const json::Value& value) {
  if (value.is_null()) return Empty{};
  return fail(json::Fault::shape,
              std::format("invalid type: {}, expected unit", json::describe(value)));
}

ApiError Client::unreadable(const Reply& reply, const Error& error) {
  if (reply.empty) return ApiError::message(error.full());
  return ApiError::message(std::format("{}: invalid response: {}", reply.path, error.full()));
}

// Forced, because `source` would otherwise keep the call local once the copy is ready.
async::Task<ApiResult<WorkspacesResponse>> Client::workspaces() const {
  return request<WorkspacesResponse>("/workspaces", Method::get, std::nullopt, true);
}

}  // namespace zarno::client
