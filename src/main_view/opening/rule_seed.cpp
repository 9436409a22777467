/*
 * Turns a sender's address into a rule's first condition, cutting it down to the domain when
 * asked.
 */
#include "src/main_view/opening/rule_seed.hpp"

#include <utility>

namespace zarno::main_view {

text::RuleCondition rule_seed(std::string address, std::string_view kind) {
  if (kind != "domain") return {.kind = text::ConditionKind::from, .value = std::move(address)};
  // For "a@b@c" the last "@" is at 3, so four characters go and "c" stays.
  if (const auto at = address.rfind('@'); at != std::string::npos) address.erase(0, at + 1);
  return {.kind = text::ConditionKind::domain, .value = std::move(address)};
}

}  // namespace zarno::main_view
