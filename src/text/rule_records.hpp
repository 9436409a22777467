#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/src/json/record.hpp"
#include "server/src/bucket/rules.hpp"

// The rule records of the API as the settings window reads and sends them.
namespace zarno::text {

// A stored rule and one thing it does, as the API gives them.
using server::bucket::Rule;
using server::bucket::RuleAction;

// The body that creates or replaces a rule.
struct RuleRequest {
  std::optional<std::int64_t> position;
  std::string name;
  std::string q;
  std::vector<RuleAction> actions;
  bool enabled = true;

  bool operator==(const RuleRequest&) const = default;

  static constexpr auto fields = json::fields(
      json::field("position", &RuleRequest::position), json::field("name", &RuleRequest::name),
      json::field("q", &RuleRequest::q), json::field("actions", &RuleRequest::actions),
      json::field("enabled", &RuleRequest::enabled));
};

}  // namespace zarno::text
