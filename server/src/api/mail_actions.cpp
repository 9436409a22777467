/*
 * Turns a request about one message into a planned or committed provider write. The handlers read
 * the path and the optional body into a CommitInput, then share one route through write_back on
 * the blocking pool, with the action telling them apart. A committed delete on a device with a
 * remote leaves that route: it has to pass the mirror guards and is then sent to the hosted
 * server. A refusal at any step becomes the response at once.
 */
#include "server/src/api/mail_actions.hpp"

#include <format>

#include "platform/src/async/blocking.hpp"
#include "platform/src/http/rejection.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/mirror_guards.hpp"
#include "server/src/api/write_back.hpp"
#include "server/src/workspaces/remote_content.hpp"

namespace zarno::server::api {
namespace {

constexpr std::string_view kDeleteRefusal = "permanent deletion requires a caught-up mirror";

// The path and the commit flag of a single-message change, or the answer that refuses them.
struct CommitInput {
  PathRequest path;
  bool commit = false;
};

std::expected<CommitInput, http::Response> commit_input(const http::Request& request) {
  auto path = path_request(request, "message_id");
  if (!path) return std::unexpected(http::rejection_response(path.error()));
  auto body = read_optional_body<CommitRequest>(request);
  if (!body) return std::unexpected(body.error().into_response());
  // Without a Content-Type header the body is not read and commit stays false, so even a body of
  // {"commit": true} then only plans.
  return CommitInput{*std::move(path), *body && (*body)->commit};
}

http::Task<http::Response> write_back_endpoint(ApiState state, CommitInput input,
                                               provider::WriteAction action) {
  const auto& [path, commit] = input;
  // The lambda refers to this coroutine's own parameters, which stay in its frame until the
  // awaited work is done.
  auto response = co_await async::blocking(
      [&] { return write_back(state, path.workspace, path.param, action, commit); });
  // A committed answer on a mirroring device means an action was queued.
  if (response && response->committed && state.remote) {
    // A plan or a failure starts no replay, and the answer does not wait for one.
    replay_in_background(*state.remote, path.workspace);
  }
  co_return answer(response);
}

http::Task<http::Response> write_back_request(ApiState state, http::Request request,
                                              provider::WriteAction action) {
  auto input = CO_TRY_ANSWER(commit_input(request));
  co_return co_await write_back_endpoint(std::move(state), std::move(input), std::move(action));
}

// The hosted server's answer to the same delete, as it came.
http::Task<Result<RemoteReply>> forwarded_delete(RemoteContent remote, std::string message_id) {
  // Missing credentials end here as an error, which forward_delete answers with 502.
  auto credentials = remote.credentials();
  if (!credentials) co_return fail("remote content source is not configured");
  auto url = CO_TRY(RemoteContent::url(credentials->base, {"messages", message_id, "delete"}));
  auto request = RemoteContent::authorized("POST", std::move(url), *credentials);
  request.headers.set("content-type", "application/json");
  // The body can say true outright, as delete_message forwards only when the caller's own commit
  // was set.
  request.body = json::write(CommitRequest{true});
  auto response =
      CO_TRY(context(co_await remote.send(std::move(request)), "forward permanent delete"));
  co_return co_await RemoteReply::read(std::move(response));
}

http::Task<http::Response> forward_delete(ApiState state, Workspace workspace,
                                          std::string message_id) {
  // Reachability comes first because it needs only the sync status; the mirror check opens a
  // bucket and so has to run on the blocking pool.
  auto remote = CO_TRY_ANSWER(require_remote(state, workspace));
  CO_TRY_ANSWER(co_await async::blocking(
      [&] { return require_caught_up_mirror(workspace, kDeleteRefusal); }));
  auto reply = co_await forwarded_delete(*remote, std::move(message_id));
  if (!reply) {
    co_return ApiError{
        502, std::format("remote permanent delete failed: {}", reply.error().full()), {}, {}}
        .into_response();
  }
  co_return reply->into_response();
}

}  // namespace

http::Task<http::Response> mark_read(ApiState state, http::Request request) {
  return write_back_request(std::move(state), std::move(request), provider::MarkRead{});
}

http::Task<http::Response> trash(ApiState state, http::Request request) {
  return write_back_request(std::move(state), std::move(request), provider::Trash{});
}

http::Task<http::Response> delete_message(ApiState state, http::Request request) {
  auto input = CO_TRY_ANSWER(commit_input(request));
  // An uncommitted delete is planned locally even on a mirroring device; only the commit goes to
  // the hosted server.
  if (input.commit && state.remote) {
    co_return co_await forward_delete(std::move(state), std::move(input.path.workspace),
                                      std::move(input.path.param));
  }
  co_return co_await write_back_endpoint(std::move(state), std::move(input), provider::Delete{});
}

}  // namespace zarno::server::api
