/*
 * Keeps a bucket's rules in a SQLite table with positions dense from 0, and withdraws a rule's
 * placements once they may be out of date. The functions in the inner namespace run on the
 * caller's transaction and leave the commit to it; the Bucket methods that change rules begin a
 * write, do their work and commit last. Neighbouring positions are shifted in the same transaction
 * as the change that requires it. Actions are stored as JSON in one column and parsed again on
 * reading.
 */
#include "server/src/bucket/rules.hpp"

#include <algorithm>

#include "server/src/bucket/bucket.hpp"

namespace zarno::server {
namespace bucket {

// A tag belongs to the rule through its source, 'rule:' followed by the id. The landing: prefix
// narrows the deletion to placements, so a plain tag from the same rule does not match.
Result<void> clear_rule_landings(sqlite::Connection& db, std::string_view rule_id) {
  TRY(db.run("DELETE FROM tags WHERE tag GLOB 'landing:*' AND source = 'rule:' || ?1", rule_id));
  return {};
}

Result<Rule> create_rule(sqlite::Connection& db, std::string_view name, std::string_view q,
                         std::vector<RuleAction> actions, bool enabled) {
  auto id = TRY(db.one<std::string>("SELECT lower(hex(randomblob(16)))"));
  // On an empty table MAX gives NULL, which COALESCE turns into 0; with positions 0 to 2 stored,
  // the new rule gets 3 and goes last.
  auto position = TRY(db.one<std::int64_t>("SELECT COALESCE(MAX(position) + 1, 0) FROM rules"));
  TRY(
      db.run("INSERT INTO rules(id, position, name, q, actions, enabled) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
             id, position, name, q, json::write(actions), enabled));
  // The actions are moved only here, after the insert above has serialised them.
  return Rule{std::move(id),  position,           std::string(name),
              std::string(q), std::move(actions), enabled};
}

// Compares the stored row with the new values before overwriting it, then shifts the neighbours,
// writes the row and clears its landings if needed. An unknown id gives an empty optional with
// nothing written.
Result<std::optional<Rule>> replace_rule(sqlite::Connection& db, std::string_view id,
                                         std::optional<std::int64_t> position,
                                         std::string_view name, std::string_view q,
                                         std::vector<RuleAction> actions, bool enabled) {
  auto stored = TRY(db.optional<std::int64_t, std::string, std::string, bool>(
      "SELECT position, q, actions, enabled FROM rules WHERE id = ?1", id));
  if (!stored) return std::nullopt;
  const auto& [current, stored_q, stored_actions, was_enabled] = *stored;

  // The landings go when they may no longer be what the rule would place: another condition,
  // other actions, or the rule switched off. A rename or a move keeps them.
  bool clear = stored_q != q;
  // The stored JSON is parsed so that values are compared rather than text; a different order of
  // the same actions counts as a change.
  if (!clear) clear = TRY(json::read<std::vector<RuleAction>>(stored_actions)) != actions;
  if (!clear) clear = was_enabled && !enabled;

  // The rule itself exists, so the count is at least 1 and the upper bound is not below 0, as
  // clamp requires. With four rules a requested 9 becomes 3 and -2 becomes 0; no request keeps the
  // current place.
  const auto last = TRY(db.one<std::int64_t>("SELECT COUNT(*) - 1 FROM rules"));
  const auto target = std::clamp(position.value_or(current), std::int64_t{0}, last);
  // Moving from 3 to 1 turns positions 1 and 2 into 2 and 3. The moved row lies outside the range
  // and takes its own position in the update further down.
  if (target < current) {
    TRY(db.run("UPDATE rules SET position = position + 1 WHERE position >= ?1 AND position < ?2",
               target, current));
  } else if (target > current) {
    // Moving from 1 to 3 turns positions 2 and 3 into 1 and 2.
    TRY(db.run("UPDATE rules SET position = position - 1 WHERE position > ?1 AND position <= ?2",
               current, target));
  }
  TRY(
      db.run("UPDATE rules SET position = ?2, name = ?3, q = ?4, actions = ?5, enabled = ?6 "
             "WHERE id = ?1",
             id, target, name, q, json::write(actions), enabled));
  if (clear) TRY(clear_rule_landings(db, id));
  return Rule{std::string(id),    target, std::string(name), std::string(q),
              std::move(actions), enabled};
}

}  // namespace bucket

// Rows that share a position fall back to insertion order by rowid. Actions that cannot be parsed
// in one row fail the whole list.
Result<std::vector<bucket::Rule>> Bucket::rules() {
  std::vector<bucket::Rule> rules;
  for (auto& [id, position, name, q, actions, enabled] :
       TRY(db_.query<std::string, std::int64_t, std::string, std::string, std::string, bool>(
           "SELECT id, position, name, q, actions, enabled FROM rules ORDER BY position, rowid"))) {
    rules.push_back({std::move(id), position, std::move(name), std::move(q),
                     TRY(json::read<std::vector<bucket::RuleAction>>(actions)), enabled});
  }
  return rules;
}

Result<bucket::Rule> Bucket::create_rule(std::string_view name, std::string_view q,
                                         std::vector<bucket::RuleAction> actions, bool enabled) {
  auto write = TRY(begin_write());
  auto rule = TRY(bucket::create_rule(db_, name, q, std::move(actions), enabled));
  TRY(commit(std::move(write)));
  return rule;
}

Result<std::optional<bucket::Rule>> Bucket::replace_rule(std::string_view id,
                                                         std::optional<std::int64_t> position,
                                                         std::string_view name, std::string_view q,
                                                         std::vector<bucket::RuleAction> actions,
                                                         bool enabled) {
  auto write = TRY(begin_write());
  auto rule = TRY(bucket::replace_rule(db_, id, position, name, q, std::move(actions), enabled));
  // An unknown id leaves without a commit, as there is nothing to keep.
  if (!rule) return std::nullopt;
  TRY(commit(std::move(write)));
  return rule;
}

Result<bool> Bucket::delete_rule(std::string_view id) {
  auto write = TRY(begin_write());
  auto position = TRY(db_.optional<std::int64_t>("SELECT position FROM rules WHERE id = ?1", id));
  if (!position) return false;
  TRY(bucket::clear_rule_landings(db_, id));
  TRY(db_.run("DELETE FROM rules WHERE id = ?1", id));
  // Closes the gap: after position 1 of 0 to 3 is deleted, 2 and 3 become 1 and 2.
  TRY(db_.run("UPDATE rules SET position = position - 1 WHERE position > ?1", *position));
  TRY(commit(std::move(write)));
  return true;
}

// The result tells whether the rule exists, not whether it changed. Setting the state it already
// has touches no row, and switching it on leaves its landings alone.
Result<bool> Bucket::set_rule_enabled(std::string_view id, bool enabled) {
  auto write = TRY(begin_write());
  auto stored = TRY(db_.optional<bool>("SELECT enabled FROM rules WHERE id = ?1", id));
  if (stored && *stored != enabled) {
    TRY(db_.run("UPDATE rules SET enabled = ?2 WHERE id = ?1", id, enabled));
    if (!enabled) TRY(bucket::clear_rule_landings(db_, id));
  }
  TRY(commit(std::move(write)));
  return stored.has_value();
}

}  // namespace zarno::server
