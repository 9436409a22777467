#include "server/src/api/batch.hpp"

#include <array>
#include <format>

#include "platform/src/async/blocking.hpp"
#include "platform/src/http/rejection.hpp"
#include "server/src/api/conversation_edits.hpp"
#include "server/src/api/guards.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/member.hpp"
#include "server/src/api/mirror_guards.hpp"
#include "server/src/api/screening.hpp"
#include "server/src/api/workflow_endpoint.hpp"
#include "server/src/workspaces/remote_content.hpp"

namespace zarno::server::api {
namespace {

using action::ActionIntent;
using action::BatchAction;
using action::BatchFailure;
using action::BatchRequest;
namespace verb = action::verb;

template <class V>
const V* as(const BatchAction& action) {
  return std::get_if<V>(&action.value);
}

// The checks of the action against the workflow, made before any target is looked at.
ApiResult<void> validate(Bucket& bucket, const BatchAction& action) {
  if (const auto* screen = as<verb::Screen>(action)) {
    auto workflow = active_workflow(bucket);
    if (!workflow) return std::unexpected(std::move(workflow.error()));
    if (auto allowed = require(*workflow, model::Operation::screen); !allowed) return allowed;
    if (!known_verdict(screen->verdict)) {
      return std::unexpected(ApiError::bad_request("valid verdicts: in, out, pending"));
    }
  } else if (const auto* route = as<verb::Route>(action)) {
    auto workflow = active_workflow(bucket);
    if (!workflow) return std::unexpected(std::move(workflow.error()));
    if (auto allowed = require(*workflow, model::Operation::route); !allowed) return allowed;
    auto view = find_view(*workflow, route->view);
    if (!view) return std::unexpected(std::move(view.error()));
    if (!view->routable)
      return std::unexpected(ApiError::bad_request("route view must be routable"));
  } else if (const auto* put = as<verb::PutInView>(action)) {
    auto workflow = active_workflow(bucket);
    if (!workflow) return std::unexpected(std::move(workflow.error()));
    if (auto view = find_view(*workflow, put->view); !view) {
      return std::unexpected(std::move(view.error()));
    }
  } else if (const auto* state = as<verb::State>(action)) {
    return validate_state_fields(bucket, text_view(state->state), text_view(state->until),
                                 text_view(state->cancel));
  }
  return {};
}

// Which kind of queue target a resolved target becomes, and the gesture queued on it.
std::pair<std::string_view, ActionIntent> queued_form(const BatchAction& action,
                                                      const std::string& target) {
  using namespace action::intent;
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
  auto applied = bucket.hosted_batch(batch);
  if (!applied) return std::unexpected(ApiError::internal(applied.error()));
  if (applied->queued) workspace.wake_writes();
  return action::BatchResponse{applied->committed, std::move(applied->failed)};
}

ApiResult<action::BatchResponse> queue_batch(Bucket& bucket, const BatchRequest& batch) {
  action::BatchResponse response;
  std::vector<std::pair<std::string, ActionIntent>> queued;
  for (const auto& target : batch.targets) {
    auto resolved = bucket.batch_target(batch.action, target);
    if (!resolved) return std::unexpected(ApiError::internal(resolved.error()));
    if (auto* failure = std::get_if<BatchFailure>(&*resolved)) {
      response.failed.push_back(std::move(*failure));
      continue;
    }
    const auto& key = std::get<std::string>(*resolved);
    if (as<verb::DeleteDraft>(batch.action)) {
      auto draft = bucket.draft(target);
      if (!draft) return std::unexpected(ApiError::internal(draft.error()));
      if (!*draft) {
        ++response.committed;
        continue;
      }
    }
    auto [kind, intent] = queued_form(batch.action, target);
    queued.emplace_back(std::format("{}:{}", kind, key), std::move(intent));
  }
  auto ids = bucket.enqueue_actions(queued);
  if (!ids) return std::unexpected(ApiError::internal(ids.error()));
  response.committed += ids->size();
  return response;
}

http::Task<http::Response> forward_delete(ApiState state, Workspace workspace, BatchRequest batch,
                                          std::optional<std::string> key) {
  auto remote = require_remote(state, workspace);
  if (!remote) co_return remote.error().into_response();
  if (auto caught_up = co_await async::blocking([&] {
        return require_caught_up_mirror(workspace,
                                        "permanent deletion requires a caught-up mirror");
      });
      !caught_up) {
    co_return caught_up.error().into_response();
  }
  auto credentials = (*remote)->credentials();
  if (!credentials) {
    co_return ApiError::bad_request("remote content source is not configured").into_response();
  }
  auto sent =
      co_await (*remote)->send_batch(*std::move(credentials), std::move(batch), std::move(key));
  if (!sent) co_return ApiError::internal(sent.error()).into_response();
  auto reply = co_await RemoteReply::read(*std::move(sent));
  if (!reply) co_return ApiError::internal(reply.error()).into_response();
  co_return reply->into_response();
}

// Everything up to the branch; none when the request is to be forwarded. Blocks on the store.
ApiResult<std::optional<action::BatchResponse>> run_batch(const ApiState& state,
                                                          const Workspace& workspace,
                                                          const Member* member,
                                                          const BatchRequest& batch) {
  if (member != nullptr) {
    if (auto permitted = member->permit(Need::change); !permitted) {
      return std::unexpected(std::move(permitted.error()));
    }
  }
  auto bucket = open_bucket(workspace);
  if (!bucket) return std::unexpected(std::move(bucket.error()));
  if (auto valid = validate(*bucket, batch.action); !valid) {
    return std::unexpected(std::move(valid.error()));
  }
  if (batch.targets.empty()) return action::BatchResponse{};
  if (!state.remote) return apply_locally(*bucket, workspace, batch);
  if (as<verb::Delete>(batch.action)) return std::nullopt;
  return queue_batch(*bucket, batch);
}

}  // namespace

http::Task<http::Response> batch_actions(ApiState state, http::Request request) {
  auto workspace = request_workspace(request);
  if (!workspace) co_return http::rejection_response(workspace.error());
  const Member* member = request.extensions().get<Member>();
  auto body = read_body<BatchRequest>(request);
  if (!body) co_return body.error().into_response();
  auto response =
      co_await async::blocking([&] { return run_batch(state, *workspace, member, *body); });
  if (!response) co_return response.error().into_response();
  if (*response) {
    // On a mirroring device every batch with targets starts the replay, also one that queued
    // nothing.
    if (state.remote && !body->targets.empty()) replay_in_background(*state.remote, *workspace);
    co_return batch_answer(**response);
  }
  std::optional<std::string> key;
  if (auto header = request.headers().get("idempotency-key")) key = std::string(*header);
  co_return co_await forward_delete(std::move(state), *std::move(workspace), *std::move(body),
                                    std::move(key));
}

}  // namespace zarno::server::api
