/*
 * Serves the workspace's rules over HTTP. Each endpoint takes the workspace, and the rule id where
 * there is one, from the request and runs its store work through `async::blocking`. The helpers
 * that change something first ask `require_hosted_change`, then open the bucket and turn store
 * results into API results. Creating and replacing also validate the rule against the active
 * workflow, inside the same locked edit that stores it.
 */
#include "server/src/api/rules.hpp"

#include <format>

#include "model/src/query.hpp"
#include "platform/src/async/blocking.hpp"
#include "platform/src/http/rejection.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/guards.hpp"
#include "server/src/api/json_body.hpp"
#include "server/src/api/locked_edit.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/records.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/api/workflow_endpoint.hpp"
#include "server/src/bucket/rule_evaluation.hpp"

namespace zarno::server::api {
namespace {

constexpr std::string_view kRules = "rules";

// Shared by the four operations that take an id, so that an id the store does not find gets the
// same 404 from each.
ApiError unknown_rule(std::string_view id) {
  return {404, std::format("unknown rule {}", quoted(id)), {}, {}};
}

// What one action of a rule may do: nothing when it passes.
ApiResult<void> validate_action(const model::Workflow& workflow, const bucket::RuleAction& action) {
  return std::visit(
      [&]<class Action>(const Action& kind) -> ApiResult<void> {
        if constexpr (std::is_same_v<Action, bucket::RuleAction::PutInView>) {
          // Only a failure matters here: the view that is found is dropped, and the action keeps
          // the name.
          TRY(rule_view(workflow, kind.view));
        } else if constexpr (std::is_same_v<Action, bucket::RuleAction::SetState>) {
          if (kind.state != "later") {
            return std::unexpected(ApiError::bad_request(
                std::format("unknown state {}; valid states: later", quoted(kind.state))));
          }
        } else if constexpr (std::is_same_v<Action, bucket::RuleAction::AddTag>) {
          // Both tests are needed: the first refuses text that is no valid name, the second
          // refuses names that pass as such but are normalized tags.
          if (!model::valid_name(kind.tag) || model::is_normalized_tag(kind.tag)) {
            return std::unexpected(
                ApiError::bad_request(std::format("invalid rule tag {}", quoted(kind.tag))));
          }
        }
        // Reached by actions that passed their check, and by kinds of action with no branch above,
        // which are accepted as they are.
        return {};
      },
      action.action);
}

// The rule as the client asked for it, checked against the active workflow of the opened bucket.
// Creation and replacement check and store it in one locked write, so that no view can be removed
// between the check that the rule's views exist and the stored rule that names them.
ApiResult<RuleRequest> checked_rule(Bucket& bucket, RuleRequest rule) {
  auto workflow = TRY(active_workflow(bucket));
  TRY(validate_rule(workflow, rule));
  return rule;
}

ApiResult<bucket::Rule> create(const ApiState& state, const Workspace& workspace,
                               const http::Request& request) {
  // Comes before the body is read, so a refused device gets that answer whatever it sent.
  TRY(require_hosted_change(state, kRules));
  auto body = TRY(read_body<RuleRequest>(request));
  auto bucket = TRY(open_bucket(workspace));
  return locked_edit(bucket, [&]() -> ApiResult<bucket::Rule> {
    // `body` is captured by reference and moved from, so this lambda can do its work only once.
    auto rule = TRY(checked_rule(bucket, std::move(body)));
    // The position is not passed on: a create request may carry one and has it ignored, though a
    // negative one is still refused by the validation.
    return store_result(bucket::create_rule(bucket.connection(), rule.name, rule.q,
                                            std::move(rule.actions), rule.enabled));
  });
}

ApiResult<bucket::Rule> replace(const ApiState& state, const Workspace& workspace,
                                std::string_view id, const http::Request& request) {
  TRY(require_hosted_change(state, kRules));
  auto body = TRY(read_body<RuleRequest>(request));
  auto bucket = TRY(open_bucket(workspace));
  return locked_edit(bucket, [&]() -> ApiResult<bucket::Rule> {
    auto rule = TRY(checked_rule(bucket, std::move(body)));
    auto stored =
        TRY(store_result(bucket::replace_rule(bucket.connection(), id, rule.position, rule.name,
                                              rule.q, std::move(rule.actions), rule.enabled)));
    // Found out only after the validation, so an invalid rule sent to an unknown id is answered
    // with the fault in the rule, not with 404.
    if (!stored) return std::unexpected(unknown_rule(id));
    return *std::move(stored);
  });
}

ApiResult<void> remove(const ApiState& state, const Workspace& workspace, std::string_view id) {
  TRY(require_hosted_change(state, kRules));
  auto bucket = TRY(open_bucket(workspace));
  // No locked edit is taken here or in `switch_rule`: each makes a single store call, with no
  // check against the workflow that would have to hold until the write.
  auto deleted = TRY(store_result(bucket.delete_rule(id)));
  if (!deleted) return std::unexpected(unknown_rule(id));
  return {};
}

ApiResult<void> switch_rule(const ApiState& state, const Workspace& workspace, std::string_view id,
                            const http::Request& request) {
  TRY(require_hosted_change(state, kRules));
  auto body = TRY(read_body<RuleEnabledRequest>(request));
  auto bucket = TRY(open_bucket(workspace));
  auto found = TRY(store_result(bucket.set_rule_enabled(id, body.enabled)));
  if (!found) return std::unexpected(unknown_rule(id));
  return {};
}

ApiResult<ApplyRuleResponse> apply(const ApiState& state, const Workspace& workspace,
                                   std::string_view id, const http::Request& request) {
  // Read before the hosted check, unlike in the other operations, because the body decides whether
  // this is a change at all. A request without a body only counts.
  auto body = TRY(read_optional_body<ApplyRuleRequest>(request));
  const bool commit = body.has_value() && body->commit;
  // Counting only reads, which a mirror may do on its own copy; acting changes mail the hosted
  // server's rules own.
  if (commit) {
    TRY(require_hosted_change(state, kRules));
  }
  auto bucket = TRY(open_bucket(workspace));
  auto count = TRY(store_result(bucket::apply_rule(bucket, id, commit)));
  // Tests whether there is a count, not whether it is zero: a known rule that matches nothing
  // answers with a count of 0, an unknown id with 404.
  if (!count) return std::unexpected(unknown_rule(id));
  return ApplyRuleResponse{*count};
}

}  // namespace

ApiResult<model::View> rule_view(const model::Workflow& workflow, std::string_view name) {
  // A name that the lookup refuses returns from here with the lookup's own error, so the message
  // below is only for views that exist.
  auto view = TRY(find_view(workflow, name));
  if (!view.routable) {
    return std::unexpected(
        ApiError::bad_request(std::format("rule view {} must be routable", quoted(name))));
  }
  return view;
}

ApiResult<void> validate_rule(const model::Workflow& workflow, const RuleRequest& rule) {
  // A position of -1 is refused, while 0 or none at all passes. No upper limit is checked here, as
  // the function does not know how many rules there are.
  if (rule.position && *rule.position < 0) {
    return std::unexpected(ApiError::bad_request("position must not be negative"));
  }
  if (rule.actions.empty()) {
    return std::unexpected(ApiError::bad_request("rule must have at least one action"));
  }
  // The same parser that the preview uses, so a query it refuses can be neither previewed nor
  // stored.
  TRY(refusal_result(model::Query::parse_rule(rule.q)));
  for (const auto& action : rule.actions) {
    TRY(validate_action(workflow, action));
  }
  return {};
}

// The state goes unused: listing changes nothing, so it needs no hosted check and a mirroring
// device can answer it too.
http::Task<http::Response> list_rules(ApiState, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request_workspace(request));
  co_return answer(co_await async::blocking([&]() -> ApiResult<std::vector<bucket::Rule>> {
    auto bucket = TRY(open_bucket(workspace));
    return store_result(bucket.rules());
  }));
}

http::Task<http::Response> create_rule(ApiState state, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request_workspace(request));
  co_return answer(co_await async::blocking([&] { return create(state, workspace, request); }));
}

http::Task<http::Response> replace_rule(ApiState state, http::Request request) {
  auto target = CO_TRY_ANSWER(path_request(request, "id"));
  // The lambda borrows `target`, `state` and `request`, and `replace` gets the id as a view of
  // `target.param`. All of them live in this coroutine's frame, which outlasts the awaited work.
  co_return answer(co_await async::blocking(
      [&] { return replace(state, target.workspace, target.param, request); }));
}

http::Task<http::Response> delete_rule(ApiState state, http::Request request) {
  auto target = CO_TRY_ANSWER(path_request(request, "id"));
  // Deleting and switching yield no record, so they answer through `ok_response` where the other
  // endpoints send their result through `answer`.
  co_return ok_response(
      co_await async::blocking([&] { return remove(state, target.workspace, target.param); }));
}

http::Task<http::Response> set_rule_enabled(ApiState state, http::Request request) {
  auto target = CO_TRY_ANSWER(path_request(request, "id"));
  co_return ok_response(co_await async::blocking(
      [&] { return switch_rule(state, target.workspace, target.param, request); }));
}

http::Task<http::Response> apply_rule(ApiState state, http::Request request) {
  auto target = CO_TRY_ANSWER(path_request(request, "id"));
  // The state is passed on because a request with `commit` needs the hosted check.
  co_return answer(co_await async::blocking(
      [&] { return apply(state, target.workspace, target.param, request); }));
}

}  // namespace zarno::server::api
