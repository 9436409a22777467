#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/http/request.hpp"
#include "server/src/api/error.hpp"
#include "server/src/api/json_body.hpp"
#include "server/src/api/state.hpp"
#include "server/src/bucket/action/intent.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::api {

// A new connection to the workspace's bucket for one request, or the 500 of its failure to open.
ApiResult<Bucket> open_bucket(const Workspace& workspace);

// The request's workspace and the decoded path parameter `name`; a request without them is the
// framework's to refuse (see http::rejection_response).
struct PathRequest {
  Workspace workspace;
  std::string param;
};
Result<PathRequest> path_request(const http::Request& request, std::string_view name);

// The request's workspace alone, for routes without a path parameter.
Result<Workspace> request_workspace(const http::Request& request);

// An optional JSON body read as the record T: none when the request has no Content-Type header,
// whatever bytes it carries; otherwise the body must be T, as `read_body` reads it.
template <class T>
ApiResult<std::optional<T>> read_optional_body(const http::Request& request) {
  if (!request.headers().get("content-type")) return std::optional<T>();
  auto record = TRY(read_body<T>(request));
  return std::optional<T>(std::move(record));
}

// The answer of a change that has nothing more to say: 200 {"ok": true}; the error's own answer
// when it failed.
http::Response ok_response();
http::Response ok_response(const ApiResult<void>& done);

// A view of an optional text, for the store calls that take one.
std::optional<std::string_view> text_view(const std::optional<std::string>& text);

// The queue target of a conversation: "thread:" and its id.
std::string thread_target(std::string_view thread);

// Stores the gesture as one queued action on the target, applied locally in the same
// transaction. A mirroring device only; the 500 of a store failure leaves nothing queued. The
// replay is the caller's to start once the bucket is closed.
ApiResult<void> queue_gesture(Bucket& bucket, std::string_view target,
                              const action::ActionIntent& intent);

// Runs the store work of a change on the blocking pool and answers 200 {"ok": true} or its
// error. On a mirroring device a change that succeeded has queued an action, and the replay is
// started in the background. For a handler's task.
http::Task<http::Response> answer_change(ApiState state, Workspace workspace,
                                         std::move_only_function<ApiResult<void>()> work);

// Starts the replay of the workspace's queued actions to the hosted server on a task of its own
// and returns at once; nothing of the replay reaches the caller. For a mirroring device, after
// the bucket used to queue is closed.
void replay_in_background(const RemoteContent& remote, const Workspace& workspace);

// The same replay, awaited to its end; its outcome is not reported.
http::Task<void> replay_now(RemoteContent remote, Workspace workspace);

}  // namespace zarno::server::api
