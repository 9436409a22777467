/*
 * Records decisions about a sender: whether their mail is let in, and which view it goes to. Both
 * operations open the bucket through `open_with`, which also checks that the active workflow
 * allows them. With `state.remote` set, the decision is queued as an action intent; otherwise it
 * is written to the bucket directly. The handlers read the body and leave running the change to
 * `answer_change`.
 */
#include "server/src/api/screening.hpp"

#include <array>
#include <format>

#include "platform/src/http/rejection.hpp"
#include "server/src/api/action_records.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/guards.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/api/workflow_endpoint.hpp"

namespace zarno::server::api {
namespace {

// Names the sender as the target of a queued gesture: sender `x` becomes "sender:x".
std::string sender_target(std::string_view sender) { return std::format("sender:{}", sender); }

// These two errors serve both the queued and the direct path of `route_sender`, so a client sees
// the same refusal from either.
ApiError screened_out() { return ApiError::conflict("sender is screened out; approve first"); }
ApiError not_routable() { return ApiError::bad_request("route view must be routable"); }

ApiResult<Bucket> open_with(const Workspace& workspace, model::Operation operation,
                            model::Workflow& workflow) {
  auto bucket = TRY(open_bucket(workspace));
  auto active = TRY(active_workflow(bucket));
  // Filled before the operation is checked, so `workflow` may be set even when the call fails;
  // callers use it only after success.
  workflow = std::move(active);
  TRY(require(workflow, operation));
  return bucket;
}

ApiResult<void> screen_sender(const ApiState& state, const Workspace& workspace,
                              const ScreenRequest& request) {
  model::Workflow workflow;
  auto bucket = TRY(open_with(workspace, model::Operation::screen, workflow));
  // Has to come before the write below, which takes any verdict other than "pending" and "in" as
  // out.
  if (!known_verdict(request.verdict)) {
    return std::unexpected(ApiError::bad_request(std::format(
        "unknown verdict {}; valid verdicts: in, out, pending", quoted(request.verdict))));
  }
  if (state.remote) {
    return queue_gesture(bucket, sender_target(request.sender),
                         action::ActionIntent{action::intent::Screen{request.verdict}});
  }
  TRY(store_result(request.verdict == "pending"
                       ? bucket.clear_verdict(request.sender)
                       : bucket.set_verdict(request.sender, request.verdict == "in"
                                                                ? model::Verdict::in
                                                                : model::Verdict::out)));
  return {};
}

ApiResult<void> route_sender(const ApiState& state, const Workspace& workspace,
                             const RouteRequest& request) {
  model::Workflow workflow;
  auto bucket = TRY(open_with(workspace, model::Operation::route, workflow));
  auto view = TRY(find_view(workflow, request.view));
  // A queued route does not reach `bucket.route_sender`, which reports these refusals on the
  // direct path, so they are checked here, in the same terms, before queueing.
  if (state.remote) {
    if (!view.routable) return std::unexpected(not_routable());
    auto verdict = TRY(store_result(bucket.sender_verdict(request.sender)));
    // Only a verdict of out blocks the route; a sender let in, or one without a verdict, passes.
    if (verdict == model::Verdict::out) return std::unexpected(screened_out());
    return queue_gesture(bucket, sender_target(request.sender),
                         action::ActionIntent{action::intent::Route{request.view}});
  }
  auto outcome = TRY(store_result(bucket.route_sender(request.sender, view.name, view.routable)));
  switch (outcome) {
    case RouteOutcome::not_routable: return std::unexpected(not_routable());
    case RouteOutcome::screened_out: return std::unexpected(screened_out());
    case RouteOutcome::routed: break;
  }
  return {};
}

}  // namespace

bool known_verdict(std::string_view verdict) {
  static constexpr std::array<std::string_view, 3> kVerdicts = {"in", "out", "pending"};
  // The match is exact, so "In" or an empty verdict is unknown.
  return std::ranges::contains(kVerdicts, verdict);
}

http::Task<http::Response> screen(ApiState state, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request_workspace(request));
  auto body = CO_TRY_ANSWER(read_body<ScreenRequest>(request));
  // The lambda borrows locals of this coroutine, which stay alive until the awaited change has
  // finished; `route` relies on the same.
  co_return co_await answer_change(state, workspace,
                                   [&] { return screen_sender(state, workspace, body); });
}

http::Task<http::Response> route(ApiState state, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request_workspace(request));
  auto body = CO_TRY_ANSWER(read_body<RouteRequest>(request));
  co_return co_await answer_change(state, workspace,
                                   [&] { return route_sender(state, workspace, body); });
}

}  // namespace zarno::server::api
