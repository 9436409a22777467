#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/src/error.hpp"
#include "platform/src/json/record.hpp"
#include "platform/src/json/value.hpp"
#include "platform/src/sqlite/connection.hpp"
#include "server/src/bucket/drafts.hpp"

// The records of the offline action queue: the gesture a queued action replays, one `actions`
// row as the store works with it, and the public view of a row. Plain values, usable from any
// thread; the readers run on the caller's connection, inside its transaction if any.
namespace zarno::server::action {

// The gesture of a queued action. Its JSON form holds the tag under "kind" beside the members;
// the writer puts "kind" first and writes every optional member, as null when absent.
namespace intent {
struct Read {
  static constexpr auto fields = json::fields<Read>().named("ActionIntent::Read");
  bool operator==(const Read&) const = default;
};
struct Unread {
  static constexpr auto fields = json::fields<Unread>().named("ActionIntent::Unread");
  bool operator==(const Unread&) const = default;
};
struct Pin {
  std::string message_id;
  static constexpr auto fields =
      json::fields(json::field("message_id", &Pin::message_id)).named("ActionIntent::Pin");
  bool operator==(const Pin&) const = default;
};
struct Unpin {
  static constexpr auto fields = json::fields<Unpin>().named("ActionIntent::Unpin");
  bool operator==(const Unpin&) const = default;
};
struct Archive {
  static constexpr auto fields = json::fields<Archive>().named("ActionIntent::Archive");
  bool operator==(const Archive&) const = default;
};
struct Move {
  std::string folder;
  static constexpr auto fields =
      json::fields(json::field("folder", &Move::folder)).named("ActionIntent::Move");
  bool operator==(const Move&) const = default;
};
struct PutInView {
  std::string view;
  static constexpr auto fields =
      json::fields(json::field("view", &PutInView::view)).named("ActionIntent::PutInView");
  bool operator==(const PutInView&) const = default;
};
struct Trash {
  static constexpr auto fields = json::fields<Trash>().named("ActionIntent::Trash");
  bool operator==(const Trash&) const = default;
};
// A null `state` clears the conversation's state.
struct State {
  std::optional<std::string> state;
  std::optional<std::string> until;
  std::optional<std::string> cancel;
  static constexpr auto fields =
      json::fields(json::field("state", &State::state), json::field("until", &State::until),
                   json::field("cancel", &State::cancel))
          .named("ActionIntent::State");
  bool operator==(const State&) const = default;
};
// `base_version` is the mirrored revision of the note the gesture was made against.
struct Note {
  std::string text;
  std::string base_version;
  static constexpr auto fields = json::fields(json::field("text", &Note::text),
                                              json::field("base_version", &Note::base_version))
                                     .named("ActionIntent::Note");
  bool operator==(const Note&) const = default;
};
struct Rename {
  std::string name;
  std::string base_version;
  static constexpr auto fields = json::fields(json::field("name", &Rename::name),
                                              json::field("base_version", &Rename::base_version))
                                     .named("ActionIntent::Rename");
  bool operator==(const Rename&) const = default;
};
// "in", "out" or "pending".
struct Screen {
  std::string verdict;
  static constexpr auto fields =
      json::fields(json::field("verdict", &Screen::verdict)).named("ActionIntent::Screen");
  bool operator==(const Screen&) const = default;
};
struct Route {
  std::string view;
  static constexpr auto fields =
      json::fields(json::field("view", &Route::view)).named("ActionIntent::Route");
  bool operator==(const Route&) const = default;
};
struct SaveDraft {
  bucket::DraftSnapshot draft;
  static constexpr auto fields =
      json::fields(json::field("draft", &SaveDraft::draft)).named("ActionIntent::SaveDraft");
  bool operator==(const SaveDraft&) const = default;
};
struct DeleteDraft {
  static constexpr auto fields = json::fields<DeleteDraft>().named("ActionIntent::DeleteDraft");
  bool operator==(const DeleteDraft&) const = default;
};
// The message to send from the draft that the target names, as it stood when queued.
struct Send {
  bucket::DraftSnapshot draft;
  std::string account;
  std::string message_id;
  std::optional<std::string> from_name;
  std::vector<std::string> to;
  std::vector<std::string> cc;
  std::vector<std::string> bcc;
  std::string body_text;
  std::optional<std::string> body_html;
  std::optional<std::string> in_reply_to;
  std::optional<std::vector<std::string>> references;
  static constexpr auto fields =
      json::fields(json::field("draft", &Send::draft), json::field("account", &Send::account),
                   json::field("message_id", &Send::message_id),
                   json::field("from_name", &Send::from_name), json::field("to", &Send::to),
                   json::field("cc", &Send::cc), json::field("bcc", &Send::bcc),
                   json::field("body_text", &Send::body_text),
                   json::field("body_html", &Send::body_html),
                   json::field("in_reply_to", &Send::in_reply_to),
                   json::field("references", &Send::references))
          .named("ActionIntent::Send");
  bool operator==(const Send&) const = default;
};
}  // namespace intent

// One queued gesture: which of the sixteen kinds it is, with that kind's members.
struct ActionIntent {
  std::variant<intent::Read, intent::Unread, intent::Pin, intent::Unpin, intent::Archive,
               intent::Move, intent::PutInView, intent::Trash, intent::State, intent::Note,
               intent::Rename, intent::Screen, intent::Route, intent::SaveDraft,
               intent::DeleteDraft, intent::Send>
      value;

  bool operator==(const ActionIntent&) const = default;

  static constexpr auto variants = json::tagged_inside(
      "kind", &ActionIntent::value,
      {"read", "unread", "pin", "unpin", "archive", "move", "put_in_view", "trash", "state", "note",
       "rename", "screen", "route", "save_draft", "delete_draft", "send"});
};

// The name stored in the `kind` column: the JSON tag, except "draft_save" and "draft_delete".
std::string_view kind_name(const ActionIntent& intent);

// Reads an intent from its JSON text; fails with the JSON reader's error.
Result<ActionIntent> read_intent(std::string_view text);

// The same for the `intent` column of a stored row, the failure naming the column.
Result<ActionIntent> read_intent_column(std::string_view text);

// The compact JSON text of an intent.
std::string write_intent(const ActionIntent& intent);

// One `actions` row as the store works with it. `error` is none when the column is NULL or not
// JSON; `base` is the target's snapshot text, undecoded.
struct StoredAction {
  std::string target;
  std::string status;
  std::string gesture_at;
  std::optional<json::Value> error;
  ActionIntent intent;
  std::string base;
};

// The row of the action with that id, or none; an intent that does not read fails the call.
Result<std::optional<StoredAction>> stored_action(sqlite::Connection& db, std::string_view id);

// The public view of a queued action. `conflict` is derived for a blocked note or rename whose
// refusal reports a version conflict; `intent` is not part of the JSON form.
struct QueuedAction {
  std::string id;
  std::int64_t sequence = 0;
  std::string kind;
  std::string target;
  std::string status;
  std::string gesture_at;
  json::Value error;
  json::Value conflict;
  ActionIntent intent;

  bool operator==(const QueuedAction&) const = default;

  static constexpr auto fields = json::fields(
      json::field("id", &QueuedAction::id), json::field("sequence", &QueuedAction::sequence),
      json::field("kind", &QueuedAction::kind), json::field("target", &QueuedAction::target),
      json::field("status", &QueuedAction::status),
      json::field("gesture_at", &QueuedAction::gesture_at),
      json::field("error", &QueuedAction::error).defaulted(),
      json::field("conflict", &QueuedAction::conflict).defaulted());
};

// The columns that `public_action` maps, in its order, for queries over `actions`.
inline constexpr std::string_view kPublicColumns =
    "id, sequence, kind, target, status, gesture_at, error, intent";

// One row of a query over `kPublicColumns` as a `QueuedAction`.
Result<QueuedAction> public_action(const sqlite::Row& row);

// Every row of such a query, in query order; the first row that fails fails the whole list.
Result<std::vector<QueuedAction>> public_actions(sqlite::Connection& db, std::string_view sql);

}  // namespace zarno::server::action
