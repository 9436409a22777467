#pragma once

#include "server/src/api/rules.hpp"
#include "server/src/bucket/rules.hpp"

// The rule records of the API as the settings window reads and sends them: the server's own, so
// that both sides read and write the same JSON.
namespace zarno::text {

// A stored rule and one thing it does, as the API gives them.
using server::bucket::Rule;
using server::bucket::RuleAction;
// The body that creates or replaces a rule.
using server::api::RuleRequest;

}  // namespace zarno::text
