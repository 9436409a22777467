/*
 * Translates between a stored rule and the form that edits it. rule_form cuts the query into terms
 * and matches each with a row of kTerms; rule_query writes conditions back through the same table,
 * so both directions share one spelling. A single term that fits no row makes the whole query stay
 * as text, so that saving the form loses nothing of it. rule_input checks nothing itself:
 * rule_problem does that, and has the query parser read each condition's term.
 */
#include "src/text/rule_form.hpp"

#include <algorithm>
#include <format>

#include "model/src/query.hpp"
#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"

namespace zarno::text {
namespace {

using platform::text::is_blank;

// How one condition kind is spelled in a query.
struct Term {
  ConditionKind kind;
  // A kind that needs a value is written as its prefix and the value; the others as the prefix.
  std::string_view prefix;
  // Whether term_text puts the value in double quotes and condition_of takes them off again.
  bool quoted = false;
};

// The rows must stand in the order of ConditionKind, because term_of uses the kind's value as the
// index. The ":" at the end of a prefix has a meaning too: needs_value reads it to tell whether
// the kind takes a value.
constexpr Term kTerms[] = {
    {ConditionKind::from, "from:"},
    {ConditionKind::domain, "domain:"},
    {ConditionKind::subject, "subject:", true},
    {ConditionKind::body, "body:", true},
    {ConditionKind::to, "to:"},
    {ConditionKind::cc, "cc:"},
    {ConditionKind::attachment, "has:attachment"},
    {ConditionKind::calendar, "has:calendar"},
    {ConditionKind::view, "view:"},
};

const Term& term_of(ConditionKind kind) { return kTerms[static_cast<std::size_t>(kind)]; }

// The query's terms, cut at white space outside double quotes (the quotes kept); none when a
// quote is left open.
std::optional<std::vector<std::string>> split_terms(std::string_view query) {
  std::vector<std::string> terms;
  std::string term;
  bool quoted = false;
  while (!query.empty()) {
    const auto next = platform::utf8::decode(query);
    const auto piece = query.substr(0, next.length);
    query.remove_prefix(next.length);
    if (piece == "\"") quoted = !quoted;
    // Inside quotes white space belongs to the term, so subject:"a b" to:c gives two terms, not
    // three. Bytes that are not valid UTF-8 do not separate terms and are kept as they are.
    if (!quoted && next.valid && platform::text::is_white_space(next.scalar)) {
      if (!term.empty()) terms.push_back(std::move(term));
      // A moved-from string has no specified content, so it is emptied before the next term is
      // gathered.
      term.clear();
    } else {
      term += piece;
    }
  }
  if (quoted) return std::nullopt;
  if (!term.empty()) terms.push_back(std::move(term));
  return terms;
}

// A kind without a value must match the whole term, so "has:attachments" is none of them. A kind
// with a value needs at least one character after its prefix: "from:" alone gives none, and so
// does "-from:a", which starts with no known prefix.
std::optional<RuleCondition> condition_of(std::string_view term) {
  for (const auto& known : kTerms) {
    if (!needs_value(known.kind)) {
      if (term == known.prefix) return RuleCondition{known.kind, ""};
      continue;
    }
    if (!term.starts_with(known.prefix) || term.size() == known.prefix.size()) continue;
    auto value = term.substr(known.prefix.size());
    if (known.quoted) {
      value.remove_prefix(std::min(value.find_first_not_of('"'), value.size()));
      // If the value was only quotes it is empty by now, and find_last_not_of gives npos; npos + 1
      // wraps to 0, so nothing more is removed and the value stays empty.
      value.remove_suffix(value.size() - (value.find_last_not_of('"') + 1));
    }
    return RuleCondition{known.kind, std::string(value)};
  }
  return std::nullopt;
}

// The conditions that say what the query says; none when it says more than they can.
std::optional<std::vector<RuleCondition>> conditions_of(std::string_view query) {
  const auto terms = split_terms(query);
  if (!terms) return std::nullopt;
  std::vector<RuleCondition> conditions;
  for (const auto& term : *terms) {
    auto condition = condition_of(term);
    if (!condition) return std::nullopt;
    conditions.push_back(*std::move(condition));
  }
  return conditions;
}

const std::string& action_target(const RuleAction::PutInView& action) { return action.view; }
const std::string& action_target(const RuleAction::AddTag& action) { return action.tag; }
const std::string& action_target(const RuleAction::SetState& action) { return action.state; }

bool lacks_target(const RuleAction& action) {
  return std::visit(
      [](const auto& chosen) {
        // MarkRead has no target and action_target no overload for it. The test must be `if
        // constexpr`, or the call in the other branch would not compile for that type.
        if constexpr (std::is_same_v<std::decay_t<decltype(chosen)>, RuleAction::MarkRead>) {
          return false;
        } else {
          return is_blank(action_target(chosen));
        }
      },
      action.action);
}

// The value is trimmed before it is quoted: a subject of " a b " gives subject:"a b". Quotes
// inside the value are written as they are, which is why rule_problem reads the term back through
// stands_alone.
std::string term_text(const RuleCondition& condition) {
  const auto& term = term_of(condition.kind);
  const auto value = platform::text::trim(condition.value);
  if (!needs_value(condition.kind)) return std::string(term.prefix);
  if (term.quoted) return std::format("{}\"{}\"", term.prefix, value);
  return std::format("{}{}", term.prefix, value);
}

// Whether the condition's term reads back as that one term: a blank or a quote in a value would
// otherwise split it or join it to its neighbour, and so change what the rule matches.
bool stands_alone(const RuleCondition& condition) {
  const auto parsed = model::Query::parse_rule(term_text(condition));
  return parsed && std::holds_alternative<model::Term>(parsed->root.value);
}

}  // namespace

bool needs_value(ConditionKind kind) { return term_of(kind).prefix.ends_with(':'); }

RuleForm rule_form(const std::optional<Rule>& rule) {
  if (!rule) return {};
  RuleForm form{
      .name = rule->name, .actions = rule->actions, .id = rule->id, .enabled = rule->enabled};
  // An empty query has no terms and gives an empty list of conditions, not a kept query.
  if (auto conditions = conditions_of(rule->q)) {
    form.conditions = *std::move(conditions);
  } else {
    form.query = rule->q;
  }
  return form;
}

std::string rule_query(std::span<const RuleCondition> conditions) {
  std::string query;
  for (const auto& condition : conditions) {
    // No term is empty, as each has at least its prefix, so an empty query here means that this is
    // the first condition.
    if (!query.empty()) query += ' ';
    query += term_text(condition);
  }
  return query;
}

RuleRequest rule_input(const RuleForm& form) {
  return {
      .position = std::nullopt,
      .name = std::string(platform::text::trim(form.name)),
      .q = form.query ? *form.query : rule_query(form.conditions),
      .actions = form.actions,
      .enabled = form.enabled,
  };
}

// The order of the checks decides which message is shown. Missing values are looked for before
// stands_alone, so a blank value gets the message that names it. A form with a kept query has no
// conditions, and both checks over conditions then pass.
std::optional<std::string> rule_problem(const RuleForm& form) {
  if (is_blank(form.name)) return "A name is required.";
  if (form.conditions.empty() && form.query.value_or("").empty()) {
    return "Add at least one condition.";
  }
  if (std::ranges::any_of(form.conditions, [](const RuleCondition& condition) {
        return needs_value(condition.kind) && is_blank(condition.value);
      })) {
    return "Every condition needs a value.";
  }
  if (!std::ranges::all_of(form.conditions, stands_alone)) {
    return "Quotes, and blanks outside a subject or body, cannot be part of a condition.";
  }
  if (form.actions.empty()) return "Add at least one action.";
  if (std::ranges::any_of(form.actions, lacks_target)) return "Every action needs a target.";
  return std::nullopt;
}

}  // namespace zarno::text
