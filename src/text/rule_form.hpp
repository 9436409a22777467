#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/src/json/record.hpp"
#include "src/text/rule_records.hpp"

// The rule form of the settings window, which edits a rule's query as a list of conditions:
// filling it, writing the conditions back as a query, the save body and the check before saving.
// Every function is pure and may be called from any thread.
namespace zarno::text {

// What a condition tests; each kind stands for one term of the query language.
enum class ConditionKind { from, domain, subject, body, to, cc, attachment, calendar, view };

constexpr auto json_enumeration(ConditionKind) {
  return json::enumeration<ConditionKind>({{ConditionKind::from, "from"},
                                           {ConditionKind::domain, "domain"},
                                           {ConditionKind::subject, "subject"},
                                           {ConditionKind::body, "body"},
                                           {ConditionKind::to, "to"},
                                           {ConditionKind::cc, "cc"},
                                           {ConditionKind::attachment, "attachment"},
                                           {ConditionKind::calendar, "calendar"},
                                           {ConditionKind::view, "view"}});
}

// Whether a condition of the kind compares with a value; attachment and calendar do not.
bool needs_value(ConditionKind kind);

// One condition of the form.
struct RuleCondition {
  ConditionKind kind = ConditionKind::from;
  // What the condition compares with; unused for the kinds that need no value.
  std::string value;

  bool operator==(const RuleCondition&) const = default;
};

// The form of one rule.
struct RuleForm {
  // As typed.
  std::string name;
  std::vector<RuleCondition> conditions;
  std::vector<RuleAction> actions;
  // The stored rule's id; none for a new rule.
  std::optional<std::string> id;
  // The stored query when the conditions cannot express it, and then no conditions.
  std::optional<std::string> query;
  // Whether the rule runs on new mail.
  bool enabled = true;

  bool operator==(const RuleForm&) const = default;
};

// The form of a stored rule, or an empty, enabled form for a new one. A query that is not a list of
// plain condition terms (a negated term, free text, another operator, an unclosed quote) is kept
// as text in place of conditions.
RuleForm rule_form(const std::optional<Rule>& rule);

// The conditions as a query: one term each, joined by spaces, values trimmed and subject and body
// values in double quotes (not escaped).
std::string rule_query(std::span<const RuleCondition> conditions);

// The body that saves the form: its name trimmed, and the kept query or else the conditions'.
RuleRequest rule_input(const RuleForm& form);

// The first problem that keeps the form from being saved, as the message the window shows: a
// missing name, no condition, a condition without its value, a condition whose value would not
// make it one term of the query (a blank in a from address, a quote in a subject), or an action
// without its target. A kept query is not checked: it is saved as it was stored.
std::optional<std::string> rule_problem(const RuleForm& form);

}  // namespace zarno::text
