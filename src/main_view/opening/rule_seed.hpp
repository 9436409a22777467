#pragma once

#include <string>
#include <string_view>

#include "src/text/rule_form.hpp"

// The first condition of a rule made from a message's sender. Pure; any thread.
namespace zarno::main_view {

// The condition for the rule submenu's choice `kind`: "domain" matches the address's domain (what
// follows its last "@", the whole address without one, nothing when the "@" ends it); any other
// choice matches the address itself.
text::RuleCondition rule_seed(std::string address, std::string_view kind);

}  // namespace zarno::main_view
