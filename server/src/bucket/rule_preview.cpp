/*
 * Answers questions about rules without changing anything: which messages a condition selects and
 * which rule claims each, which mail from the same senders it misses, and which rules select a
 * sender's mail. Conditions are parsed into SQL fragments and combined in one statement, with
 * their parameters joined in the order of the text. A stored rule that does not parse fails the
 * calls that read it.
 */
#include "server/src/bucket/rule_preview.hpp"

#include <format>
#include <unordered_map>

#include "model/src/message_conditions.hpp"
#include "model/src/query.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/rule_evaluation.hpp"

namespace zarno::server::bucket {
namespace {

// Copies the lists one after the other; a list may be given twice when its SQL appears twice.
std::vector<std::string> joined(std::initializer_list<const std::vector<std::string>*> lists) {
  std::vector<std::string> params;
  for (const auto* list : lists) params.insert(params.end(), list->begin(), list->end());
  return params;
}

}  // namespace

Result<std::vector<PreviewedMessage>> rule_preview(Bucket& bucket, const model::Workflow& workflow,
                                                   std::string_view condition) {
  const auto previewed = TRY(model::Query::parse_rule(condition)).sql();
  auto messages =
      TRY(bucket.placed(workflow, previewed.sql, previewed.params, "ORDER BY m.date DESC"));
  auto& db = bucket.connection();
  // Points into rules, which has to outlive this map.
  std::unordered_map<std::string, const Rule*> claims;
  const auto rules = TRY(bucket.rules());
  for (const auto& rule : rules) {
    if (!rule.enabled) continue;
    const auto claimed = TRY(model::Query::parse_rule(rule.q)).sql();
    for (auto& id : TRY(db.query<std::string>(
             std::format("SELECT m.message_id FROM messages m WHERE ({}) AND ({})", previewed.sql,
                         claimed.sql),
             joined({&previewed.params, &claimed.params})))) {
      // Rules come in list order and try_emplace keeps the first entry, so a message selected by
      // the first and third rules is claimed by the first.
      claims.try_emplace(std::move(id), &rule);
    }
  }
  std::vector<PreviewedMessage> preview;
  for (auto& message : messages) {
    // The id is looked up before the message is moved into the result.
    auto claim = claims.find(message.message_id);
    std::optional<Rule> rule;
    // Copied, because rules ends with this call.
    if (claim != claims.end()) rule = *claim->second;
    preview.push_back({std::move(message), std::move(rule)});
  }
  return preview;
}

Result<RuleMisses> rule_misses(Bucket& bucket, const model::Workflow& workflow,
                               std::string_view condition, std::string_view filter,
                               std::uint32_t limit) {
  const auto rule = TRY(model::Query::parse_rule(condition)).sql();
  const auto passes = TRY(model::Query::parse(filter)).sql();
  // Takes senders with at least one received message that the condition selects, then their
  // messages that it does not select and that pass the filter. The inner m hides the outer one, so
  // the subquery stands alone. The rule's SQL appears twice, hence its parameters do too.
  const auto missed = std::format(
      "m.from_addr IN (SELECT m.from_addr FROM messages m WHERE ({}) AND {})\n"
      "  AND {} AND ({})",
      rule.sql, model::kReceivedCondition, excluding(rule.sql), passes.sql);
  const auto params = joined({&rule.params, &rule.params, &passes.params});
  RuleMisses misses;
  // Counted without the limit: with 40 misses and a limit of 10, the total is 40 and at most ten
  // messages are listed.
  misses.total = TRY(bucket.connection().one<std::int64_t>(
      std::format("SELECT COUNT(*) FROM messages m WHERE {} AND {}", model::kReceivedCondition,
                  missed),
      params));
  misses.messages = TRY(
      bucket.placed(workflow, missed, params, std::format("ORDER BY m.date DESC LIMIT {}", limit)));
  return misses;
}

// Each rule is counted by itself, disabled ones included and without regard to earlier rules, so
// one message can count for several. Rules that select nothing are left out, and the rest keep
// their list order.
Result<std::vector<SenderRule>> sender_rules(Bucket& bucket, std::string_view sender,
                                             std::string_view filter) {
  const auto passes = TRY(model::Query::parse(filter)).sql();
  const std::vector<std::string> sender_param{std::string(sender)};
  std::vector<SenderRule> found;
  for (auto& rule : TRY(bucket.rules())) {
    const auto selects = TRY(model::Query::parse_rule(rule.q)).sql();
    const auto count = TRY(bucket.connection().one<std::int64_t>(
        std::format(
            "SELECT COUNT(*) FROM messages m\nWHERE ({}) AND ({}) AND {} AND m.from_addr = ?",
            selects.sql, passes.sql, model::kReceivedCondition),
        joined({&selects.params, &passes.params, &sender_param})));
    if (count > 0) found.push_back({std::move(rule), count});
  }
  return found;
}

}  // namespace zarno::server::bucket
