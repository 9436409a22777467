/*
 * Turns a rule's condition into SQL over received messages, counts what it selects and, on
 * request, carries out the rule's actions. Every entry point builds on rule_selection, which also
 * shuts out what earlier rules select. The SQL uses positional parameters, so each piece of text
 * and its values have to be appended in the same order.
 */
#include "server/src/bucket/rule_evaluation.hpp"

#include <format>

#include "model/src/message_conditions.hpp"
#include "model/src/query.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/threads.hpp"

namespace zarno::server::bucket {
namespace {

// Carries out one action on one message inside the evaluation's write.
Result<void> act(sqlite::Connection& db, const Rule& rule, const std::string& message_id,
                 const RuleAction& action) {
  // The source records the rule, for example "rule:7" for id 7. OR IGNORE leaves a tag that is
  // already there as it is, with its old source.
  constexpr std::string_view kTag =
      "INSERT OR IGNORE INTO tags(message_id, tag, source) VALUES (?1, ?2, 'rule:' || ?3)";
  // The last branch takes every alternative not named before it and reads kind.state, so a new
  // action type without that member fails to compile here.
  return std::visit(
      [&]<class A>(const A& kind) -> Result<void> {
        if constexpr (std::same_as<A, RuleAction::PutInView>) {
          // A message has one rule landing: the newest placement replaces any rule's earlier one.
          TRY(
              db.run("DELETE FROM tags WHERE message_id = ?1 AND tag GLOB 'landing:*' "
                     "AND source LIKE 'rule:%'",
                     message_id));
          TRY(db.run(kTag, message_id, "landing:" + kind.view, rule.id));
        } else if constexpr (std::same_as<A, RuleAction::AddTag>) {
          TRY(db.run(kTag, message_id, kind.tag, rule.id));
        } else if constexpr (std::same_as<A, RuleAction::MarkRead>) {
          TRY(db.run("INSERT OR IGNORE INTO seen(message_id) VALUES (?1)", message_id));
        } else {
          auto thread = TRY(db.optional<std::string>(
              "SELECT thread FROM messages WHERE message_id = ?1 AND thread IS NOT NULL",
              message_id));
          // The failure travels up through evaluate_rule before its commit, so one such message
          // stops the rule for all of them.
          if (!thread) {
            return fail(std::format("message {} has no conversation to set the state of",
                                    quoted(message_id)));
          }
          TRY(set_thread_state(db, *thread, kind.state, std::nullopt, std::nullopt, std::nullopt));
        }
        return {};
      },
      action.action);
}

}  // namespace

// The inner parentheses keep a condition with OR in one piece.
std::string excluding(std::string_view condition) {
  return std::format("NOT COALESCE(({}), 0)", condition);
}

Result<model::SqlQuery> rule_selection(std::string_view q, std::span<const Rule* const> earlier) {
  auto selection = TRY(model::Query::parse_rule(q)).sql();
  // Without the parentheses, AND would bind tighter than an OR inside the condition, and sent mail
  // could slip in.
  selection.sql = std::format("({}) AND {}", selection.sql, model::kReceivedCondition);
  for (const Rule* rule : earlier) {
    auto sql = TRY(model::Query::parse_rule(rule->q)).sql();
    selection.sql += "\n AND " + excluding(sql.sql);
    selection.params.insert(selection.params.end(), sql.params.begin(), sql.params.end());
  }
  return selection;
}

Result<std::uint64_t> evaluate_rule(Bucket& bucket, const Rule& rule,
                                    std::optional<std::string_view> message_id,
                                    std::span<const Rule* const> earlier, bool commit) {
  auto selection = TRY(rule_selection(rule.q, earlier));
  // Goes last in both text and parameters, to match the final placeholder.
  if (message_id) {
    selection.sql += " AND m.message_id = ?";
    selection.params.emplace_back(*message_id);
  }
  auto& db = bucket.connection();
  if (!commit) {
    return static_cast<std::uint64_t>(TRY(db.one<std::int64_t>(
        "SELECT COUNT(*) FROM messages m WHERE " + selection.sql, selection.params)));
  }
  auto write = TRY(bucket.begin_write());
  // All ids are read before the first action, because actions change tags and read marks that the
  // condition itself may test. The result counts selected messages, including those that already
  // had the tag or mark.
  auto ids = TRY(db.query<std::string>("SELECT m.message_id FROM messages m WHERE " + selection.sql,
                                       selection.params));
  for (const auto& id : ids) {
    for (const auto& action : rule.actions) TRY(act(db, rule, id, action));
  }
  TRY(bucket.commit(std::move(write)));
  return ids.size();
}

// The id is compared before the enabled flag, so a disabled rule can be applied and no rule
// excludes itself. With the second of three rules disabled, applying the third leaves out only
// what the first selects. The pointers in earlier refer into rules, which must stay unchanged
// until the evaluation returns.
Result<std::optional<std::uint64_t>> apply_rule(Bucket& bucket, std::string_view rule_id,
                                                bool commit) {
  auto rules = TRY(bucket.rules());
  std::vector<const Rule*> earlier;
  for (const auto& rule : rules) {
    if (rule.id == rule_id) return TRY(evaluate_rule(bucket, rule, std::nullopt, earlier, commit));
    if (rule.enabled) earlier.push_back(&rule);
  }
  return std::nullopt;
}

}  // namespace zarno::server::bucket
