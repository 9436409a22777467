/*
 * Applies one action to a list of targets and counts how many were carried out and which failed.
 * Repeated targets are dropped first; `run_batch` then checks the request on the blocking pool and
 * picks the branch. Without a remote the store takes the batch as a whole; with one, an intent is
 * queued per target and a replay is started. A permanent delete with a remote comes back from
 * there as an empty optional, because forwarding has to be awaited and so happens in the
 * coroutine. An answer made here is spread over the targets as they were asked.
 */
#include "server/src/api/batch.hpp"

#include <array>
#include <format>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/src/async/blocking.hpp"
#include "platform/src/http/rejection.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/conversation_edits.hpp"
#include "server/src/api/guards.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/member.hpp"
#include "server/src/api/mirror_guards.hpp"
#include "server/src/api/screening.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/api/workflow_endpoint.hpp"
#include "server/src/workspaces/remote_content.hpp"

namespace zarno::server::api {
namespace {

using action::ActionIntent;
using action::BatchAction;
using action::BatchFailure;
using action::BatchRequest;
namespace verb = action::verb;

// Null when the action holds another verb, so a condition can test and bind at once. The pointer
// leads into `action` and must not outlive it.
template <class V>
const V* as(const BatchAction& action) {
  return std::get_if<V>(&action.value);
}

// The checks of the action against the workflow, made before any target is looked at.
ApiResult<void> validate(Bucket& bucket, const BatchAction& action) {
  if (const auto* screen = as<verb::Screen>(action)) {
    auto workflow = TRY(active_workflow(bucket));
    TRY(require(workflow, model::Operation::screen));
    if (!known_verdict(screen->verdict)) {
      return std::unexpected(ApiError::bad_request("valid verdicts: in, out, pending"));
    }
  } else if (const auto* route = as<verb::Route>(action)) {
    auto workflow = TRY(active_workflow(bucket));
    TRY(require(workflow, model::Operation::route));
    auto view = TRY(find_view(workflow, route->view));
    // A route needs the operation and a routable view; the put-in-view branch below asks only for
    // an active workflow that has the view.
    if (!view.routable)
      return std::unexpected(ApiError::bad_request("route view must be routable"));
  } else if (const auto* put = as<verb::PutInView>(action)) {
    auto workflow = TRY(active_workflow(bucket));
    TRY(find_view(workflow, put->view));
  } else if (const auto* state = as<verb::State>(action)) {
    // The same field checks as for a single state change, so both entrances refuse the same
    // values. An absent state passes, which is how a batch clears it.
    return validate_state_fields(bucket, text_view(state->state), text_view(state->until),
                                 text_view(state->cancel));
  }
  // The other verbs, such as read, pin, trash and the deletions, have no field to check and need
  // no active workflow here.
  return {};
}

// Which kind of queue target a resolved target becomes, and the gesture queued on it.
std::pair<std::string_view, ActionIntent> queued_form(const BatchAction& action,
                                                      const std::string& target) {
  using namespace action::intent;
  // The explicit return type lets the branches return braced pairs. A new verb without a branch of
  // its own would fall through to the last return and be queued as a draft deletion, so add its
  // branch above that.
  return std::visit(
      [&]<class V>(const V& verb) -> std::pair<std::string_view, ActionIntent> {
        if constexpr (std::is_same_v<V, verb::Screen>) return {"sender", {Screen{verb.verdict}}};
        if constexpr (std::is_same_v<V, verb::Route>) return {"sender", {Route{verb.view}}};
        if constexpr (std::is_same_v<V, verb::PutInView>) {
          return {"thread", {PutInView{verb.view}}};
        }
        if constexpr (std::is_same_v<V, verb::State>) {
          return {"thread", {State{verb.state, verb.until, verb.cancel}}};
        }
        if constexpr (std::is_same_v<V, verb::Read>) {
          return {"thread", verb.seen ? ActionIntent{Read{}} : ActionIntent{Unread{}}};
        }
        if constexpr (std::is_same_v<V, verb::Pin>) {
          // A pin carries the target as the request named it, while the queue key is built from
          // the resolved one. That is why both reach this code.
          return {"thread", verb.pinned ? ActionIntent{Pin{target}} : ActionIntent{Unpin{}}};
        }
        if constexpr (std::is_same_v<V, verb::Trash>) return {"thread", {Trash{}}};
        // A delete is forwarded, never queued; a draft deletion is all that is left.
        return {"draft", {DeleteDraft{}}};
      },
      action.value);
}

http::Response batch_answer(const action::BatchResponse& response) {
  return http::Response::json(response);
}

ApiResult<action::BatchResponse> apply_locally(Bucket& bucket, const Workspace& workspace,
                                               const BatchRequest& batch) {
  // Failures of single targets are part of a successful result; an error of the store itself ends
  // the batch here and wakes nothing.
  auto applied = TRY(store_result(bucket.hosted_batch(batch)));
  if (applied.queued) workspace.wake_writes();
  return action::BatchResponse{applied.committed, std::move(applied.failed)};
}

// Resolves all targets first and queues the intents in one call at the end. For five drafts to
// delete, of which one fails to resolve, one is already gone and three are queued, the answer is
// committed 1 + 3 = 4 with one failure.
ApiResult<action::BatchResponse> queue_batch(Bucket& bucket, const BatchRequest& batch) {
  action::BatchResponse response;
  std::vector<std::pair<std::string, ActionIntent>> queued;
  for (const auto& target : batch.targets) {
    // Two kinds of failure meet here: a store error leaves the function before anything is queued,
    // while a `BatchFailure` concerns this target alone and the loop goes on.
    auto resolved = TRY(store_result(bucket.batch_target(batch.action, target)));
    if (auto* failure = std::get_if<BatchFailure>(&resolved)) {
      response.failed.push_back(std::move(*failure));
      continue;
    }
    const auto& key = std::get<std::string>(resolved);
    if (as<verb::DeleteDraft>(batch.action)) {
      auto draft = TRY(store_result(bucket.draft(target)));
      // A draft that no longer exists counts as carried out without an intent, so deleting it
      // again is no failure.
      if (!draft) {
        ++response.committed;
        continue;
      }
    }
    auto [kind, intent] = queued_form(batch.action, target);
    // A target resolved to the thread key t1 is queued as "thread:t1", a sender or draft likewise
    // under its own prefix.
    queued.emplace_back(std::format("{}:{}", kind, key), std::move(intent));
  }
  auto ids = TRY(store_result(bucket.enqueue_actions(queued)));
  response.committed += ids.size();
  return response;
}

// Takes its arguments by value because the frame must own them across the suspensions. The mirror
// check and the credentials come before the send, so a refusal there leaves the hosted server
// untouched.
http::Task<http::Response> forward_delete(ApiState state, Workspace workspace, BatchRequest batch,
                                          std::optional<std::string> key) {
  auto remote = CO_TRY_ANSWER(require_remote(state, workspace));
  CO_TRY_ANSWER(co_await async::blocking([&] {
    return require_caught_up_mirror(workspace, "permanent deletion requires a caught-up mirror");
  }));
  auto credentials = remote->credentials();
  if (!credentials) {
    co_return ApiError::bad_request("remote content source is not configured").into_response();
  }
  auto sent = CO_TRY_ANSWER(store_result(
      co_await remote->send_batch(*std::move(credentials), std::move(batch), std::move(key))));
  auto reply = CO_TRY_ANSWER(store_result(co_await RemoteReply::read(std::move(sent))));
  co_return reply.into_response();
}

// The batch with each target once, in the order of its first mention; a batch of more distinct
// targets than a batch takes is refused whole.
ApiResult<BatchRequest> distinct(const BatchRequest& batch) {
  BatchRequest once{.action = batch.action, .targets = {}};
  // The views point into `batch`, which stays unchanged. Views into `once.targets` could dangle
  // when that vector grows.
  std::unordered_set<std::string_view> seen;
  for (const auto& target : batch.targets) {
    if (!seen.insert(target).second) continue;
    // Tested after the repeat check and before the insertion: exactly `kBatchTargets` distinct
    // targets pass, further repeats of them still pass, and the next new one is refused.
    if (once.targets.size() == action::kBatchTargets) {
      return std::unexpected(
          ApiError{413,
                   std::format("a batch takes at most {} distinct targets", action::kBatchTargets),
                   {},
                   {}});
    }
    once.targets.push_back(target);
  }
  return once;
}

// The answer for the targets as they were asked, repeats included: a repeat fares as its first
// mention did and counts again.
action::BatchResponse for_each_mention(const BatchRequest& asked, action::BatchResponse once) {
  // Holds pointers into `once.failed`, so `once` must stay alive and unchanged until the loop
  // ends. Its `committed` is not read: a target without a failure counts as committed. Asked b, a,
  // b with b failed, the answer has one committed and two failures.
  std::unordered_map<std::string_view, const BatchFailure*> failed;
  for (const auto& failure : once.failed) failed.emplace(failure.target, &failure);
  action::BatchResponse all;
  for (const auto& target : asked.targets) {
    if (auto found = failed.find(target); found != failed.end()) {
      all.failed.push_back(*found->second);
    } else {
      ++all.committed;
    }
  }
  return all;
}

// Everything up to the branch; none when the request is to be forwarded. Blocks on the store.
ApiResult<std::optional<action::BatchResponse>> run_batch(const ApiState& state,
                                                          const Workspace& workspace,
                                                          const Member* member,
                                                          const BatchRequest& batch) {
  if (member != nullptr) {
    TRY(member->permit(Need::change));
  }
  auto bucket = TRY(open_bucket(workspace));
  TRY(validate(bucket, batch.action));
  // Stands after the validation, so a bad action is refused even when it names no targets.
  if (batch.targets.empty()) return action::BatchResponse{};
  // Must precede the delete test: without a remote a permanent delete is the store's own work, and
  // only with one does it go on to be forwarded.
  if (!state.remote) return apply_locally(bucket, workspace, batch);
  if (as<verb::Delete>(batch.action)) return std::nullopt;
  return queue_batch(bucket, batch);
}

}  // namespace

http::Task<http::Response> batch_actions(ApiState state, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request_workspace(request));
  const Member* member = request.extensions().get<Member>();
  auto asked = CO_TRY_ANSWER(read_body<BatchRequest>(request));
  auto body = CO_TRY_ANSWER(distinct(asked));
  // The lambda borrows from this frame, `member` included, which points into `request`. That holds
  // because the frame waits here until the work is done.
  auto response = CO_TRY_ANSWER(
      co_await async::blocking([&] { return run_batch(state, workspace, member, body); }));
  if (response) {
    // On a mirroring device every batch with targets starts the replay, also one that queued
    // nothing.
    if (state.remote && !body.targets.empty()) replay_in_background(*state.remote, workspace);
    // Equal sizes mean that nothing was dropped as a repeat, so the answer already fits the
    // request.
    if (body.targets.size() == asked.targets.size()) co_return batch_answer(*response);
    co_return batch_answer(for_each_mention(asked, *std::move(response)));
  }
  std::optional<std::string> key;
  if (auto header = request.headers().get("idempotency-key")) key = std::string(*header);
  co_return co_await forward_delete(std::move(state), std::move(workspace), std::move(body),
                                    std::move(key));
}

}  // namespace zarno::server::api
