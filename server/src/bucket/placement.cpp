/*
 * Works out the place of received messages from their tags, thread state, sender verdict and
 * route, and writes the tags by which a user's own placement is later recognised. On reading, one
 * statement collects the facts for each message and a pure function picks the first place that
 * applies; whole conversations are placed through one representative message each. The writing
 * helpers change tags inside a transaction that their caller opens and commits, so the order of
 * their statements matters only within it.
 */
#include "server/src/bucket/placement.hpp"

#include <algorithm>
#include <format>
#include <map>

#include "model/src/message_conditions.hpp"
#include "model/src/sql_query.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/threads.hpp"

namespace zarno::server::bucket {
namespace {

// An absent name is never listed, so callers may dereference it after a true result.
bool listed(std::span<const std::string> names, const std::optional<std::string>& name) {
  return name && std::ranges::find(names, *name) != names.end();
}

// The optional members are empty where a lookup found no row, such as a sender without a verdict
// or route.
struct PlacedRow {
  std::string message_id;
  std::optional<std::string> thread;
  std::optional<std::string> from_addr;
  std::optional<std::string> subject;
  std::optional<std::int64_t> date;
  std::string account;
  bool trash = false;
  bool junk = false;
  bool later = false;
  std::optional<std::string> user_landing;
  std::optional<std::string> verdict;
  std::optional<std::string> rule_view;
  std::optional<std::string> rule_id;
  std::optional<std::string> route;

  // Must follow the SELECT list of placement_statement, column for column. Swapping two members of
  // the same type, such as rule_view and rule_id, would still compile but misplace messages.
  static constexpr auto columns = sqlite::columns(
      &PlacedRow::message_id, &PlacedRow::thread, &PlacedRow::from_addr, &PlacedRow::subject,
      &PlacedRow::date, &PlacedRow::account, &PlacedRow::trash, &PlacedRow::junk, &PlacedRow::later,
      &PlacedRow::user_landing, &PlacedRow::verdict, &PlacedRow::rule_view, &PlacedRow::rule_id,
      &PlacedRow::route);
};

}  // namespace

Placement decide_placement(const PlacementFacts& facts, std::span<const std::string> views,
                           std::span<const std::string> routable) {
  if (facts.trash) return place::Trash{};
  if (facts.junk) return place::Junk{};
  if (facts.later) return place::Later{};
  // Tested before the verdict, so a conversation the user moved keeps its view even if the sender
  // is declined. A landing in a view the workflow no longer has falls through to the later tests.
  if (listed(views, facts.user_landing)) return place::Moved{*facts.user_landing};
  if (facts.verdict == "out") return place::Declined{};
  // Covers a missing verdict as well as any value other than "in" or "out". Everything below can
  // rely on the sender being approved.
  if (facts.verdict != "in") return place::Waiting{};
  // A rule whose view is not routable is passed over, not treated as an error. With verdict "in",
  // rule view "Bills" not routable and route "News" routable, the result is Routed to "News".
  if (facts.rule_id && listed(routable, facts.rule_view)) {
    return place::Rule{*facts.rule_id, *facts.rule_view};
  }
  if (listed(routable, facts.route)) return place::Routed{*facts.route};
  return place::Approved{};
}

// The substr offsets skip the prefixes: "landing:user:" has 13 characters, so the view starts at
// 14; "landing:" has 8 and "rule:" has 5, giving 9 and 6. A tag "landing:Bills" from source
// "rule:7" thus yields "Bills" and "7". The condition is put in parentheses so that an OR inside
// it cannot let in messages that were not received. A message with a NULL thread matches no
// conversation lookup, as NULL equals nothing.
std::string placement_statement(std::string_view condition, std::string_view tail) {
  // The conversation's user landing is looked up from its messages, never from every landing.
  return std::format(
      "SELECT m.message_id, m.thread, m.from_addr, m.subject, m.date, m.account, "
      "EXISTS (SELECT 1 FROM tags t WHERE t.message_id = m.message_id AND t.tag = 'role:trash'), "
      "EXISTS (SELECT 1 FROM tags t WHERE t.message_id = m.message_id AND t.tag = 'role:junk'), "
      "EXISTS (SELECT 1 FROM thread_state s WHERE s.thread = m.thread AND s.state = 'later'), "
      "(SELECT substr(t.tag, 14) FROM messages p CROSS JOIN tags t ON t.message_id = p.message_id "
      "WHERE p.thread = m.thread AND t.source = 'user' AND t.tag GLOB 'landing:user:*' LIMIT 1), "
      "(SELECT o.verdict FROM screener o WHERE o.sender = m.from_addr), "
      "(SELECT substr(t.tag, 9) FROM tags t WHERE t.message_id = m.message_id "
      "AND t.tag GLOB 'landing:*' AND t.source GLOB 'rule:*' LIMIT 1), "
      "(SELECT substr(t.source, 6) FROM tags t WHERE t.message_id = m.message_id "
      "AND t.tag GLOB 'landing:*' AND t.source GLOB 'rule:*' LIMIT 1), "
      "(SELECT r.view FROM route r WHERE r.sender = m.from_addr) "
      "FROM messages m WHERE {} AND ({}) {}",
      model::kReceivedCondition, condition, tail);
}

Result<void> put_thread_in_view(sqlite::Connection& db, std::string_view thread,
                                std::string_view view, bool restore_trashed) {
  // Every statement below uses the resolved thread, not the one passed in.
  auto resolved = TRY(resolve_thread(db, thread));
  TRY(set_thread_state(db, resolved, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
  if (restore_trashed) {
    for (const auto& message_id : TRY(db.query<std::string>(
             "SELECT m.message_id FROM messages m WHERE m.thread = ?1 AND EXISTS "
             "(SELECT 1 FROM tags t WHERE t.message_id = m.message_id AND t.tag = 'role:trash')",
             resolved))) {
      // Removing role:trash is what lets the move show, since decide_placement tests trash before
      // the user's landing. Without restore_trashed, trashed messages also get the landing tag but
      // stay in the trash.
      TRY(
          db.run("DELETE FROM tags WHERE message_id = ?1 AND (tag GLOB 'folder:*' OR tag GLOB "
                 "'role:*')",
                 message_id));
      // A plain insert cannot collide here, because the delete above removed all role tags.
      TRY(db.run("INSERT INTO tags(message_id, tag) VALUES (?1, 'role:archive')", message_id));
    }
  }
  // Clears earlier user landings first. The placement lookup takes one landing from anywhere in
  // the conversation, so a leftover could win over the new view.
  TRY(
      db.run("DELETE FROM tags WHERE source = 'user' AND tag GLOB 'landing:*' "
             "AND message_id IN (SELECT message_id FROM messages WHERE thread = ?1)",
             resolved));
  // The tag may already exist with another source. The lookup accepts only source 'user', so a
  // conflict takes the tag over instead of ignoring it.
  TRY(
      db.run("INSERT INTO tags(message_id, tag, source) "
             "SELECT message_id, ?2, 'user' FROM messages WHERE thread = ?1 "
             "ON CONFLICT(message_id, tag) DO UPDATE SET source = 'user'",
             resolved, "landing:user:" + std::string(view)));
  return {};
}

// Changes only the difference, so tags that stay keep their rows and sources. With folder:A and
// role:inbox present and folder:B and role:inbox wanted, folder:A is deleted and folder:B
// inserted. An empty list removes all folder and role tags; tags of other kinds are not deleted.
Result<void> replace_placement(sqlite::Connection& db, std::string_view message_id,
                               std::span<const std::string> tags) {
  // As JSON, a list of any length fits in one bound parameter.
  auto list = json::write(std::vector<std::string>(tags.begin(), tags.end()));
  TRY(
      db.run("DELETE FROM tags WHERE message_id = ?1 AND (tag GLOB 'folder:*' OR tag GLOB "
             "'role:*') AND tag NOT IN (SELECT value FROM json_each(?2))",
             message_id, list));
  TRY(db.run("INSERT OR IGNORE INTO tags(message_id, tag) SELECT ?1, value FROM json_each(?2)",
             message_id, list));
  return {};
}

}  // namespace zarno::server::bucket

namespace zarno::server {

// The condition and tail become part of the SQL text, so values belong in params.
Result<std::vector<bucket::Placed>> Bucket::placed(const model::Workflow& workflow,
                                                   std::string_view condition,
                                                   std::span<const std::string> params,
                                                   std::string_view tail) {
  std::vector<std::string> views;
  views.reserve(workflow.views.size());
  for (const auto& view : workflow.views) views.push_back(view.name);
  const auto routable = workflow.routable_views();
  const auto sql = bucket::placement_statement(condition, tail);
  std::vector<bucket::Placed> placed;
  for (auto& row : TRY(db_.query<bucket::PlacedRow>(sql, params))) {
    // Filled by position, so the order must match the members of PlacementFacts.
    bucket::PlacementFacts facts{row.trash,   row.junk,      row.later,   row.user_landing,
                                 row.verdict, row.rule_view, row.rule_id, row.route};
    placed.push_back({std::move(row.message_id), std::move(row.account), std::move(row.thread),
                      std::move(row.from_addr), std::move(row.subject), row.date,
                      bucket::decide_placement(facts, views, routable)});
  }
  return placed;
}

Result<std::unordered_map<std::string, bucket::Placement>> Bucket::conversation_placements(
    const model::Workflow& workflow, std::span<const std::string> message_ids) {
  std::unordered_map<std::string, bucket::Placement> placements;
  // Returns early so that no IN list is built from zero placeholders.
  if (message_ids.empty()) return placements;
  // Each message stands for its conversation through its newest received message, preferring one
  // that is in neither the trash nor junk.
  auto pairs = TRY(db_.query<std::string, std::optional<std::string>>(
      std::format("SELECT r.message_id, (SELECT m.message_id FROM messages m "
                  "WHERE m.thread = r.thread AND {} "
                  "ORDER BY EXISTS (SELECT 1 FROM tags x WHERE x.message_id = m.message_id "
                  "AND x.tag IN ('role:trash', 'role:junk')), m.date IS NULL, m.date DESC "
                  "LIMIT 1) FROM messages r WHERE r.message_id IN ({})",
                  model::kReceivedCondition, model::placeholders(message_ids.size())),
      message_ids));
  // Drops messages whose conversation has no received message, and those without a thread. They
  // are absent from the result, so callers must expect missing keys.
  std::erase_if(pairs, [](const auto& pair) { return !std::get<1>(pair); });
  if (pairs.empty()) return placements;
  std::vector<std::string> representatives;
  representatives.reserve(pairs.size());
  // Two messages of one conversation add the same representative twice; the IN list still yields
  // its row once.
  for (const auto& pair : pairs) representatives.push_back(*std::get<1>(pair));
  std::unordered_map<std::string, bucket::Placement> by_representative;
  for (auto& row :
       TRY(placed(workflow,
                  std::format("m.message_id IN ({})", model::placeholders(representatives.size())),
                  representatives, ""))) {
    by_representative.insert_or_assign(std::move(row.message_id), std::move(row.placement));
  }
  // Gives each requested message its representative's place. A representative that the second
  // query did not return is skipped.
  for (const auto& [message_id, representative] : pairs) {
    auto found = by_representative.find(*representative);
    if (found != by_representative.end()) placements.insert_or_assign(message_id, found->second);
  }
  return placements;
}

Result<void> Bucket::move_thread_to_view(std::string_view thread, std::string_view view) {
  auto write = TRY(begin_write());
  // Passes false, so trashed messages stay trashed. An error here returns before the commit.
  TRY(bucket::put_thread_in_view(db_, thread, view, false));
  return commit(std::move(write));
}

}  // namespace zarno::server
