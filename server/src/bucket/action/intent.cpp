/*
 * Turns rows of the `actions` table into typed values and intents to and from JSON text. Both row
 * readers pass the intent column through a reader that fails on bad text, while the error column
 * goes through a lenient decoder. The public view adds a conflict value, computed from the decoded
 * intent and error together and not read from a column.
 */
#include "server/src/bucket/action/intent.hpp"

#include <array>

namespace zarno::server::action {
namespace {

// Indexed by the variant's alternative.
constexpr std::array<std::string_view, 16> kKindNames{
    "read",  "unread", "pin",    "unpin",  "archive", "move",       "put_in_view",  "trash",
    "state", "note",   "rename", "screen", "route",   "draft_save", "draft_delete", "send"};

// Damaged error text yields none instead of failing, so a bad error column does not make its row
// unreadable.
std::optional<json::Value> decode_error(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto value = json::parse(*text);
  if (!value) return std::nullopt;
  return *std::move(value);
}

// The conflict that a refusal reports for a blocked note or rename, or null.
json::Value derive_conflict(const ActionIntent& intent, const std::optional<json::Value>& error) {
  // A refusal with {"body":{"code":"note_changed","current":"B"}} against a note whose text is "A"
  // gives {"local":{"text":"A"},"provider":"B"}. A body of another shape gives null.
  if (!error || !error->is_object()) return nullptr;
  const auto* body = error->get_object().if_contains("body");
  if (!body || !body->is_object()) return nullptr;
  const auto* code = body->get_object().if_contains("code");
  if (!code || !code->is_string()) return nullptr;
  json::Object local;
  if (const auto* note = std::get_if<intent::Note>(&intent.value)) {
    // The code must belong to the intent's own kind: a note with "rename_changed" has no conflict.
    if (code->get_string() != "note_changed") return nullptr;
    local["text"] = note->text;
  } else if (const auto* rename = std::get_if<intent::Rename>(&intent.value)) {
    if (code->get_string() != "rename_changed") return nullptr;
    local["name"] = rename->name;
  } else {
    return nullptr;
  }
  json::Object conflict;
  conflict["local"] = std::move(local);
  const auto* current = body->get_object().if_contains("current");
  conflict["provider"] = current ? *current : json::Value(nullptr);
  return conflict;
}

}  // namespace

// The lookup has no check of its own, so a new variant alternative needs its name at the same
// position in the array.
std::string_view kind_name(const ActionIntent& intent) { return kKindNames[intent.value.index()]; }

Result<ActionIntent> read_intent(std::string_view text) { return json::read<ActionIntent>(text); }

Result<ActionIntent> read_intent_column(std::string_view text) {
  auto intent = read_intent(text);
  if (!intent) return fail(intent.error().context("the intent column does not read"));
  return intent;
}

std::string write_intent(const ActionIntent& intent) { return json::write(intent); }

Result<std::optional<StoredAction>> stored_action(sqlite::Connection& db, std::string_view id) {
  auto row = TRY((db.optional<std::string, std::string, std::string, std::optional<std::string>,
                              std::string, std::string>(
      "SELECT target, status, gesture_at, error, intent, base FROM actions WHERE id = ?1", id)));
  if (!row) return std::optional<StoredAction>();
  // The bindings follow the order of the SELECT list, so the two must change together.
  auto& [target, status, gesture_at, error, intent, base] = *row;
  return StoredAction{std::move(target),
                      std::move(status),
                      std::move(gesture_at),
                      decode_error(error),
                      TRY(read_intent_column(intent)),
                      std::move(base)};
}

Result<QueuedAction> public_action(const sqlite::Row& row) {
  auto error = decode_error(TRY(row.get<std::optional<std::string>>(6)));
  auto intent = TRY(read_intent_column(TRY(row.text(7))));
  QueuedAction action;
  // Must run before the moves below, which empty both `error` and `intent`.
  action.conflict = derive_conflict(intent, error);
  action.id = TRY(row.text(0));
  action.sequence = TRY(row.integer(1));
  action.kind = TRY(row.text(2));
  action.target = TRY(row.text(3));
  action.status = TRY(row.text(4));
  action.gesture_at = TRY(row.text(5));
  action.error = error ? *std::move(error) : json::Value(nullptr);
  action.intent = std::move(intent);
  return action;
}

Result<std::vector<QueuedAction>> public_actions(sqlite::Connection& db, std::string_view sql) {
  std::vector<QueuedAction> actions;
  // No values are bound, so `sql` has to be complete as passed and select the columns in the order
  // of `kPublicColumns`.
  TRY(db.each(sql, {}, [&](const sqlite::Row& row) -> Result<void> {
    actions.push_back(TRY(public_action(row)));
    return {};
  }));
  return actions;
}

}  // namespace zarno::server::action
