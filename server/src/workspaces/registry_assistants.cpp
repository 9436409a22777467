/*
 * Stores assistant connections, their settings and the actions assistants asked for, with account
 * lists, settings and actions kept as JSON text. Settings have a table of their own, so a
 * connection can exist without any, and the queries find an action's client inside its JSON. An
 * action's outcome is moved on condition by `claim_assistant_action`, and
 * `finish_assistant_action` records how it ended. Expiry is worked out from `now_ms()` at each
 * read and claim, with the same boundary in both.
 */
#include <format>

#include "platform/src/json/value.hpp"
#include "server/src/workspaces/ids.hpp"
#include "server/src/workspaces/registry.hpp"

// The assistant connections and the records of what assistants asked for.
namespace zarno::server {
namespace {

// The seven values of an action as its owner sees it: the outcome of a hold past its deadline
// reads as "expired", and an action can be undone only when it succeeded with an undo record.
constexpr std::string_view kActivityColumns =
    "id, action, created, expires, "
    "CASE WHEN outcome = 'held' AND expires <= ?3 THEN 'expired' ELSE outcome END, "
    "reason, outcome = 'succeeded' AND undo != 'null'";

// Reads columns 0 to 6 by position, so it must change together with `kActivityColumns`, and a
// query using that list must bind ?3 to the current time in milliseconds.
Result<Activity> activity(const sqlite::Row& row) {
  const auto action = TRY(json::read<Action>(TRY(row.text(1))));
  return Activity{
      .id = TRY(row.integer(0)),
      .client = action.client,
      .assistant = action.assistant,
      .operation = action.operation,
      .label = action.label,
      .summary = action.summary,
      .created = TRY(row.integer(2)),
      .expires = TRY(row.get<std::optional<std::int64_t>>(3)),
      .outcome = TRY(row.text(4)),
      .reason = TRY(row.get<std::optional<std::string>>(5)),
      .can_undo = TRY(row.boolean(6)),
  };
}

// The JSON text of a column; its literal null is none.
Result<std::optional<json::Value>> json_column(const sqlite::Row& row, int index) {
  // `request` and `undo` hold the JSON text null when there is nothing, not an SQL NULL, so the
  // text is parsed before it is tested.
  auto value = TRY(json::parse(TRY(row.text(index))));
  if (value.is_null()) return std::nullopt;
  return value;
}

}  // namespace

Result<std::vector<Assistant>> Registry::assistants(std::string_view person) {
  std::vector<Assistant> list;
  TRY(
      db_.each("SELECT client, name, accounts, connected FROM assistants WHERE person = ?1 "
               "ORDER BY connected DESC, client",
               {person}, [&](const sqlite::Row& row) -> Result<void> {
                 list.push_back({TRY(row.text(0)), TRY(row.text(1)),
                                 TRY(json::read<std::vector<std::string>>(TRY(row.text(2)))),
                                 TRY(row.integer(3))});
                 return {};
               }));
  return list;
}

Result<void> Registry::save_assistant(std::string_view person, std::string_view client,
                                      std::string_view name, std::span<const std::string> accounts,
                                      std::int64_t connected) {
  const auto list = json::write(std::vector<std::string>(accounts.begin(), accounts.end()));
  // Both statements take effect together at the commit. The delete has to come first: once the
  // insert has made the connection, NOT EXISTS is false and leftover settings would stay.
  auto write = TRY(db_.begin());
  // A new connection starts from the defaults, also where a removal of an older version left
  // the grants of an earlier connection behind.
  TRY(
      db_.run("DELETE FROM assistant_permissions WHERE person = ?1 AND client = ?2 "
              "AND NOT EXISTS (SELECT 1 FROM assistants WHERE person = ?1 AND client = ?2)",
              person, client));
  // `connected` is left out of the update: a connection saved at 100 and again at 200 keeps 100
  // but takes the new name and accounts.
  TRY(
      db_.run("INSERT INTO assistants(person, client, name, accounts, connected) "
              "VALUES (?1, ?2, ?3, ?4, ?5) "
              "ON CONFLICT(person, client) DO UPDATE SET name = excluded.name, "
              "accounts = excluded.accounts",
              person, client, name, list, connected));
  return write.commit();
}

Result<void> Registry::remove_assistant(std::string_view person, std::string_view client) {
  auto write = TRY(db_.begin());
  TRY(db_.run("DELETE FROM assistants WHERE person = ?1 AND client = ?2", person, client));
  TRY(db_.run("DELETE FROM assistant_permissions WHERE person = ?1 AND client = ?2", person,
              client));
  // A hold past its deadline is left alone, since it already reads as 'expired'. With the clock at
  // 5000, a hold that expires at 5001 is denied and one that expires at 5000 is not.
  TRY(
      db_.run("UPDATE assistant_actions SET outcome = 'denied', request = 'null' "
              "WHERE person = ?1 AND json_extract(action, '$.client') = ?2 "
              "AND outcome = 'held' AND expires > ?3",
              person, client, now_ms()));
  return write.commit();
}

Result<std::optional<Permissions>> Registry::assistant_permissions(std::string_view person,
                                                                   std::string_view client) {
  // The left join gives three cases: no row without the connection, a row holding NULL when it has
  // no settings, and a row holding the settings' JSON.
  auto row = TRY(db_.optional<std::optional<std::string>>(
      "SELECT p.settings FROM assistants a LEFT JOIN assistant_permissions p "
      "USING (person, client) WHERE a.person = ?1 AND a.client = ?2",
      person, client));
  if (!row) return std::nullopt;
  if (!*row) return Permissions{};
  return TRY(json::read<Permissions>(**row));
}

Result<bool> Registry::set_assistant_permissions(std::string_view person, std::string_view client,
                                                 const Permissions& permissions) {
  // The row to insert is selected from `assistants`, so without the connection nothing is written
  // and the count stays 0.
  const auto changed =
      TRY(db_.run("INSERT INTO assistant_permissions(person, client, settings) "
                  "SELECT person, client, ?3 FROM assistants WHERE person = ?1 AND client = ?2 "
                  "ON CONFLICT(person, client) DO UPDATE SET settings = excluded.settings",
                  person, client, json::write(permissions)));
  return changed > 0;
}

Result<std::optional<StoredAction>> Registry::assistant_action(std::string_view person,
                                                               std::string_view workspace,
                                                               std::int64_t id) {
  std::optional<StoredAction> found;
  // The id is ?4 because `kActivityColumns` takes ?3 for the time; `request` and `undo` follow its
  // seven columns, at 7 and 8.
  TRY(db_.each(std::format("SELECT {}, request, undo FROM assistant_actions "
                           "WHERE person = ?1 AND workspace = ?2 AND id = ?4",
                           kActivityColumns),
               {person, workspace, now_ms(), id}, [&](const sqlite::Row& row) -> Result<void> {
                 found = StoredAction{TRY(activity(row)), TRY(json_column(row, 7)),
                                      TRY(json_column(row, 8))};
                 return {};
               }));
  return found;
}

Result<std::vector<Activity>> Registry::assistant_activity(std::string_view person,
                                                           std::string_view workspace, bool pending,
                                                           std::uint32_t limit,
                                                           std::uint32_t offset,
                                                           std::optional<std::string_view> client) {
  const std::string_view filter = pending ? "outcome = 'held' AND expires > ?3" : "NOT is_read";
  std::vector<Activity> list;
  const sqlite::Argument by_client =
      client ? sqlite::Argument(*client) : sqlite::Argument(std::nullopt);
  // Only the fixed column list and filter are formatted into the SQL; the values are bound. A null
  // ?6 switches the client test off. Limit 20 with offset 40 skips the newest 40 matches and gives
  // the next 20.
  TRY(db_.each(std::format("SELECT {} FROM assistant_actions WHERE person = ?1 AND workspace = ?2 "
                           "AND {} AND (?6 IS NULL OR json_extract(action, '$.client') = ?6) "
                           "ORDER BY id DESC LIMIT ?4 OFFSET ?5",
                           kActivityColumns, filter),
               {person, workspace, now_ms(), std::int64_t{limit}, std::int64_t{offset}, by_client},
               [&](const sqlite::Row& row) -> Result<void> {
                 list.push_back(TRY(activity(row)));
                 return {};
               }));
  return list;
}

Result<bool> Registry::claim_assistant_action(std::string_view person, std::string_view workspace,
                                              std::int64_t id, std::string_view from,
                                              std::string_view to) {
  // Test and change are one statement, so when two callers try the same move to a new outcome, the
  // second finds it gone and changes nothing. A denial drops the request at once, while other
  // outcomes keep it. The deadline itself is too late: with `expires` and the clock both at 5000,
  // the hold does not move.
  const auto changed = TRY(db_.run(
      "UPDATE assistant_actions SET outcome = ?5, "
      "request = CASE WHEN ?5 = 'denied' THEN 'null' ELSE request END "
      "WHERE person = ?1 AND workspace = ?2 AND id = ?3 AND outcome = ?4 "
      "AND (outcome != 'held' OR expires > ?6) AND (outcome != 'succeeded' OR undo != 'null')",
      person, workspace, id, from, to, now_ms()));
  return changed == 1;
}

Result<void> Registry::finish_assistant_action(std::string_view person, std::string_view workspace,
                                               std::int64_t id, std::string_view outcome,
                                               std::optional<std::string_view> reason,
                                               const std::optional<json::Value>& undo) {
  // A missing undo becomes the JSON text null, which `json_column` reads as none and the SQL tests
  // on `undo` compare with; a missing reason becomes a real SQL NULL.
  const auto stored = undo ? json::write(*undo) : std::string("null");
  const sqlite::Argument why = reason ? sqlite::Argument(*reason) : sqlite::Argument(std::nullopt);
  // The row is picked by person, workspace and id, whatever its outcome; testing the outcome is
  // the claim's part.
  TRY(
      db_.run("UPDATE assistant_actions SET outcome = ?4, reason = ?5, request = 'null', undo = ?6 "
              "WHERE person = ?1 AND workspace = ?2 AND id = ?3",
              person, workspace, id, outcome, why, stored));
  return {};
}

}  // namespace zarno::server
