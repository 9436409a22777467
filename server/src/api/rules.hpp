#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/src/workflow.hpp"
#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/api/error.hpp"
#include "server/src/api/state.hpp"
#include "server/src/bucket/rules.hpp"

// The rule endpoints: list, create, replace, delete, switch and apply the workspace's rules. The
// store keeps their order; these check what a client asks for and answer in the API's terms. On
// a mirroring device every change is refused, as the hosted server keeps the rules.
namespace zarno::server::api {

// A rule as a client writes it. `position` is a place in the order, used by a replace only.
struct RuleRequest {
  std::optional<std::int64_t> position;
  std::string name;
  std::string q;
  std::vector<bucket::RuleAction> actions;
  bool enabled = false;

  bool operator==(const RuleRequest&) const = default;

  static constexpr auto fields = json::fields(
      json::field("position", &RuleRequest::position).omit_empty(),
      json::field("name", &RuleRequest::name), json::field("q", &RuleRequest::q),
      json::field("actions", &RuleRequest::actions), json::field("enabled", &RuleRequest::enabled));
};

// Switches a rule on or off.
struct RuleEnabledRequest {
  bool enabled = false;

  static constexpr auto fields = json::fields(json::field("enabled", &RuleEnabledRequest::enabled));
};

// Whether applying a rule acts on what it matches or only counts it.
struct ApplyRuleRequest {
  bool commit = false;

  static constexpr auto fields =
      json::fields(json::field("commit", &ApplyRuleRequest::commit).defaulted())
          .described("`commit` defaults to false, which returns the match count without writing.");
};

// How many messages a rule matched, or acted on.
struct ApplyRuleResponse {
  std::uint64_t count = 0;

  static constexpr auto fields = json::fields(json::field("count", &ApplyRuleResponse::count));
};

// Refuses a rule that cannot be stored against the workflow, with 400 and the first fault found:
// a negative position, no action, a query that does not parse, then each action in order (a view
// that is not the workflow's or not routable, a state other than "later", a tag that is no plain
// name or is a system tag). Pure.
ApiResult<void> validate_rule(const model::Workflow& workflow, const RuleRequest& rule);

// A rule's target view by name, as the rule and its preview accept it: one of the workflow's own
// views, and routable. 400 otherwise. Pure.
ApiResult<model::View> rule_view(const model::Workflow& workflow, std::string_view name);

// GET /rules: every rule in order.
http::Task<http::Response> list_rules(ApiState state, http::Request request);
// POST /rules: a new rule at the end of the order.
http::Task<http::Response> create_rule(ApiState state, http::Request request);
// PUT /rules/{id}: replaces the rule and moves it to the asked place.
http::Task<http::Response> replace_rule(ApiState state, http::Request request);
// DELETE /rules/{id}: deletes the rule with its placements.
http::Task<http::Response> delete_rule(ApiState state, http::Request request);
// PATCH /rules/{id}/enabled: switches the rule; switching it off withdraws its placements.
http::Task<http::Response> set_rule_enabled(ApiState state, http::Request request);
// POST /rules/{id}/apply: counts, or with `commit` performs, what the rule does to stored mail.
http::Task<http::Response> apply_rule(ApiState state, http::Request request);

}  // namespace zarno::server::api
