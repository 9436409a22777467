#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/src/json/record.hpp"
#include "ravu/core/ui/view.hpp"
#include "src/main_view/choices.hpp"
#include "src/main_view/inputs.hpp"
#include "src/main_view/sort_mode.hpp"

// The rows that the main window repeats. A renderer fills these records and writes them to a list
// input; each becomes a JSON object with every field present, in declaration order, under the
// names the window's row templates read: texts as strings (empty when there is nothing), flags
// as booleans, cases as their wire texts. Nothing is numeric: counts, sizes and dates arrive as
// ready-made texts. Plain values; any thread may use them.
namespace zarno::main_view {

// One conversation or message row of the thread list (`mail-rows`, keyed by `id`).
struct MailRow {
  std::string id;
  std::string band;
  bool unread = false;
  std::string initials;
  std::string color;
  std::string name;
  std::string account;
  std::string account_tip;
  std::string subject;
  std::string until;
  std::string snippet;
  std::string count;
  std::string count_tip;
  bool clip = false;
  bool pinned = false;
  std::string when;
  std::string when_full;
  std::vector<MailCommand> commands;
  std::string swipe_edit;
  std::string swipe_read;
  std::string swipe_unread;
  std::string swipe_aside;
  std::string swipe_delete;
  std::string swipe_move;
  std::string swipe_move_start;
  std::string swipe_pin;
  std::string swipe_unpin;
  std::string swipe_approve;
  std::string swipe_back;
  std::string swipe_approve_to;
  std::string swipe_deny;
  bool verdicts = false;
  // The names a screen reader reads for the verdict buttons: "Approve" and "Decline" with the
  // sender they are about, as every row of Requests has its own.
  std::string approve_spoken;
  std::string deny_spoken;
  // What a screen reader says for the row: what the row shows, from the sender and subject
  // through its marks (account, hold, count, pinned, files) to the date, and "unread" last.
  std::string spoken;

  bool operator==(const MailRow&) const = default;

  // The row's JSON object: every field, in this order.
  json::Value into_value() const { return json::to_value(*this); }

  static constexpr auto fields = json::fields(
      json::field("id", &MailRow::id), json::field("band", &MailRow::band),
      json::field("unread", &MailRow::unread), json::field("initials", &MailRow::initials),
      json::field("color", &MailRow::color), json::field("name", &MailRow::name),
      json::field("account", &MailRow::account), json::field("account-tip", &MailRow::account_tip),
      json::field("subject", &MailRow::subject), json::field("until", &MailRow::until),
      json::field("snippet", &MailRow::snippet), json::field("count", &MailRow::count),
      json::field("count-tip", &MailRow::count_tip), json::field("clip", &MailRow::clip),
      json::field("pinned", &MailRow::pinned), json::field("when", &MailRow::when),
      json::field("when-full", &MailRow::when_full), json::field("commands", &MailRow::commands),
      json::field("swipe-edit", &MailRow::swipe_edit),
      json::field("swipe-read", &MailRow::swipe_read),
      json::field("swipe-unread", &MailRow::swipe_unread),
      json::field("swipe-aside", &MailRow::swipe_aside),
      json::field("swipe-delete", &MailRow::swipe_delete),
      json::field("swipe-move", &MailRow::swipe_move),
      json::field("swipe-move-start", &MailRow::swipe_move_start),
      json::field("swipe-pin", &MailRow::swipe_pin),
      json::field("swipe-unpin", &MailRow::swipe_unpin),
      json::field("swipe-approve", &MailRow::swipe_approve),
      json::field("swipe-back", &MailRow::swipe_back),
      json::field("swipe-approve-to", &MailRow::swipe_approve_to),
      json::field("swipe-deny", &MailRow::swipe_deny), json::field("verdicts", &MailRow::verdicts),
      json::field("approve-spoken", &MailRow::approve_spoken),
      json::field("deny-spoken", &MailRow::deny_spoken), json::field("spoken", &MailRow::spoken));
};

// One attachment row of the files list (`file-rows`, keyed by `id`).
struct FileRow {
  std::string id;
  std::string badge;
  bool image = false;
  std::string name;
  std::string subject;
  std::string when_full;
  std::string byline;
  std::vector<FileCommand> commands;

  bool operator==(const FileRow&) const = default;

  // The row's JSON object: every field, in this order.
  json::Value into_value() const { return json::to_value(*this); }

  static constexpr auto fields = json::fields(
      json::field("id", &FileRow::id), json::field("badge", &FileRow::badge),
      json::field("image", &FileRow::image), json::field("name", &FileRow::name),
      json::field("subject", &FileRow::subject), json::field("when-full", &FileRow::when_full),
      json::field("byline", &FileRow::byline), json::field("commands", &FileRow::commands));
};

// A chip above the list (`scope-chips`, `type-chips`); `current` marks the chosen one.
struct ScopeChip {
  std::string key;
  std::string label;
  ChipGlyph glyph{};
  bool current = false;

  bool operator==(const ScopeChip&) const = default;

  // The row's JSON object: every field, in this order.
  json::Value into_value() const { return json::to_value(*this); }

  static constexpr auto fields = json::fields(
      json::field("key", &ScopeChip::key), json::field("label", &ScopeChip::label),
      json::field("glyph", &ScopeChip::glyph), json::field("current", &ScopeChip::current));
};

// One choice of a menu, segmented control or pick list: the key reported when chosen, and its text.
struct Pick {
  std::string key;
  std::string label;

  bool operator==(const Pick&) const = default;

  // The row's JSON object: every field, in this order.
  json::Value into_value() const { return json::to_value(*this); }

  static constexpr auto fields =
      json::fields(json::field("key", &Pick::key), json::field("label", &Pick::label));
};

// A thread-state button (`thread-states`, `batch-states`): the state its actions report, its text,
// tooltip and the label of its companion "until" button.
struct StateButton {
  std::string name;
  std::string label;
  std::string tip;
  std::string pick_label;

  bool operator==(const StateButton&) const = default;

  // The row's JSON object: every field, in this order.
  json::Value into_value() const { return json::to_value(*this); }

  static constexpr auto fields = json::fields(
      json::field("name", &StateButton::name), json::field("label", &StateButton::label),
      json::field("tip", &StateButton::tip), json::field("pick-label", &StateButton::pick_label));
};

// One menu or sheet entry: `group` gathers entries, `current` marks the chosen one, `edge` is "top"
// where a sheet row draws its edge line, else "".
struct MenuEntry {
  std::string key;
  std::string label;
  std::string group;
  bool current = false;
  std::string edge;

  bool operator==(const MenuEntry&) const = default;

  // The row's JSON object: every field, in this order.
  json::Value into_value() const { return json::to_value(*this); }

  static constexpr auto fields = json::fields(
      json::field("key", &MenuEntry::key), json::field("label", &MenuEntry::label),
      json::field("group", &MenuEntry::group), json::field("current", &MenuEntry::current),
      json::field("edge", &MenuEntry::edge));
};

// One entry of the account menu with its icon; `current` shows the check mark.
struct MeEntry {
  std::string key;
  std::string label;
  MeGlyph glyph{};
  bool current = false;
  std::string edge;

  bool operator==(const MeEntry&) const = default;

  // The row's JSON object: every field, in this order.
  json::Value into_value() const { return json::to_value(*this); }

  static constexpr auto fields =
      json::fields(json::field("key", &MeEntry::key), json::field("label", &MeEntry::label),
                   json::field("glyph", &MeEntry::glyph), json::field("current", &MeEntry::current),
                   json::field("edge", &MeEntry::edge));
};

// One small sender avatar of the Requests card.
struct Face {
  std::string key;
  std::string initials;
  std::string color;

  bool operator==(const Face&) const = default;

  // The row's JSON object: every field, in this order.
  json::Value into_value() const { return json::to_value(*this); }

  static constexpr auto fields =
      json::fields(json::field("key", &Face::key), json::field("initials", &Face::initials),
                   json::field("color", &Face::color));
};

// One attachment of the open thread (`thread-files`, keyed by `key`).
struct ThreadFile {
  std::string key;
  std::string badge;
  std::string name;
  std::string size;
  std::string from;

  bool operator==(const ThreadFile&) const = default;

  // The row's JSON object: every field, in this order.
  json::Value into_value() const { return json::to_value(*this); }

  static constexpr auto fields =
      json::fields(json::field("key", &ThreadFile::key), json::field("badge", &ThreadFile::badge),
                   json::field("name", &ThreadFile::name), json::field("size", &ThreadFile::size),
                   json::field("from", &ThreadFile::from));
};

// One message card of the open thread (`messages`, keyed by `id`), read both by the folded strip
// and by the cards.
struct Message {
  std::string id;
  std::string edge;
  bool in_fold = false;
  std::string fold_edge;
  bool loose = false;
  bool headers_shown = false;
  std::string headers;
  std::string name;
  std::string summary;
  bool expanded = false;
  bool collapsible = false;
  std::string initials;
  std::string color;
  std::string address;
  std::string to_line;
  std::string when;
  std::string when_short;
  std::string when_full;
  bool remote_offer = false;
  std::string remote_label;
  bool always_offer = false;
  std::string always_label;
  bool offer = false;
  BodyKind body{};
  std::string html;
  bool remote = false;
  std::string text;
  std::string quote;
  bool has_quote = false;
  std::string quote_label;
  // The files of this message, in the order of its parts.
  std::vector<ThreadFile> files;
  bool has_files = false;

  bool operator==(const Message&) const = default;

  // The row's JSON object: every field, in this order.
  json::Value into_value() const { return json::to_value(*this); }

  static constexpr auto fields = json::fields(
      json::field("id", &Message::id), json::field("edge", &Message::edge),
      json::field("in-fold", &Message::in_fold), json::field("fold-edge", &Message::fold_edge),
      json::field("loose", &Message::loose), json::field("headers-shown", &Message::headers_shown),
      json::field("headers", &Message::headers), json::field("name", &Message::name),
      json::field("summary", &Message::summary), json::field("expanded", &Message::expanded),
      json::field("collapsible", &Message::collapsible),
      json::field("initials", &Message::initials), json::field("color", &Message::color),
      json::field("address", &Message::address), json::field("to-line", &Message::to_line),
      json::field("when", &Message::when), json::field("when-short", &Message::when_short),
      json::field("when-full", &Message::when_full),
      json::field("remote-offer", &Message::remote_offer),
      json::field("remote-label", &Message::remote_label),
      json::field("always-offer", &Message::always_offer),
      json::field("always-label", &Message::always_label), json::field("offer", &Message::offer),
      json::field("body", &Message::body), json::field("html", &Message::html),
      json::field("remote", &Message::remote), json::field("text", &Message::text),
      json::field("quote", &Message::quote), json::field("has-quote", &Message::has_quote),
      json::field("quote-label", &Message::quote_label), json::field("files", &Message::files),
      json::field("has-files", &Message::has_files));
};

// One participant of the open thread (`people`, keyed by `address`).
struct Person {
  std::string address;
  std::string initials;
  std::string color;
  std::string name;

  bool operator==(const Person&) const = default;

  // The row's JSON object: every field, in this order.
  json::Value into_value() const { return json::to_value(*this); }

  static constexpr auto fields = json::fields(
      json::field("address", &Person::address), json::field("initials", &Person::initials),
      json::field("color", &Person::color), json::field("name", &Person::name));
};

// One tag of the open thread (`tags`).
struct Tag {
  std::string tag;

  bool operator==(const Tag&) const = default;

  // The row's JSON object: every field, in this order.
  json::Value into_value() const { return json::to_value(*this); }

  static constexpr auto fields = json::fields(json::field("tag", &Tag::tag));
};

// One view or place of the palette, the rail, the bar and the aside cards (`destinations`,
// `palette-tiles`, `bar-tiles`, `rail-places`, `aside-places`, keyed by `key`).
struct Destination {
  std::string key;
  Glyph glyph{};
  std::string label;
  std::string unread_shown;
  std::string count;
  std::string number;
  bool current = false;
  std::string pill;
  std::string dot;
  Tint tint{};
  std::string edge;
  std::string lit_fill;
  std::string corners;
  std::string badge;
  std::string badge_count;
  // What a screen reader says for the place's pill and rail button: its label and, apart from
  // it, what waits there ("Inbox, 6 unread"), where the pill only sets the count a space apart.
  std::string spoken;

  bool operator==(const Destination&) const = default;

  // Reads a row of a destination list back: an object with every field of its JSON type (the
  // glyph and tint among their cases); other members are ignored. None for anything else.
  static std::optional<Destination> from_value(const json::Value& value);

  // The row's JSON object: every field, in this order.
  json::Value into_value() const { return json::to_value(*this); }

  static constexpr auto fields = json::fields(
      json::field("key", &Destination::key), json::field("glyph", &Destination::glyph),
      json::field("label", &Destination::label),
      json::field("unread-shown", &Destination::unread_shown),
      json::field("count", &Destination::count), json::field("number", &Destination::number),
      json::field("current", &Destination::current), json::field("pill", &Destination::pill),
      json::field("dot", &Destination::dot), json::field("tint", &Destination::tint),
      json::field("edge", &Destination::edge), json::field("lit-fill", &Destination::lit_fill),
      json::field("corners", &Destination::corners), json::field("badge", &Destination::badge),
      json::field("badge-count", &Destination::badge_count),
      json::field("spoken", &Destination::spoken));
};

// One choice of the hold-until dialog; `on` marks the chosen one.
struct UntilOption {
  std::string key;
  std::string label;
  UntilGlyph glyph{};
  bool on = false;
  std::string fill;

  bool operator==(const UntilOption&) const = default;

  // The row's JSON object: every field, in this order.
  json::Value into_value() const { return json::to_value(*this); }

  static constexpr auto fields =
      json::fields(json::field("key", &UntilOption::key), json::field("label", &UntilOption::label),
                   json::field("glyph", &UntilOption::glyph), json::field("on", &UntilOption::on),
                   json::field("fill", &UntilOption::fill));
};

// One key cap of a key-help line; `or` puts the separator before it (an alternative key).
struct Cap {
  std::string at;
  std::string key;
  bool or_ = false;

  bool operator==(const Cap&) const = default;

  // The row's JSON object: every field, in this order.
  json::Value into_value() const { return json::to_value(*this); }

  static constexpr auto fields = json::fields(
      json::field("at", &Cap::at), json::field("key", &Cap::key), json::field("or", &Cap::or_));
};

// One line of the key-help dialog (`bindings`, keyed by `at`): its key caps and what the keys do.
struct Binding {
  std::string at;
  std::vector<Cap> caps;
  std::string what;

  bool operator==(const Binding&) const = default;

  // The row's JSON object: every field, in this order.
  json::Value into_value() const { return json::to_value(*this); }

  static constexpr auto fields =
      json::fields(json::field("at", &Binding::at), json::field("caps", &Binding::caps),
                   json::field("what", &Binding::what));
};

// One line of the approval dialog: a muted name and its value.
struct ApprovalFact {
  std::string name;
  std::string value;

  bool operator==(const ApprovalFact&) const = default;

  // The row's JSON object: every field, in this order.
  json::Value into_value() const { return json::to_value(*this); }

  static constexpr auto fields = json::fields(json::field("name", &ApprovalFact::name),
                                              json::field("value", &ApprovalFact::value));
};

// The JSON array of a list of rows, in order.
template <class Row>
std::vector<json::Value> into_values(std::vector<Row> rows) {
  std::vector<json::Value> out;
  out.reserve(rows.size());
  for (auto& row : rows) out.push_back(row.into_value());
  return out;
}

// Writes a list of rows to a list input of the window.
template <class Row>
void set_rows(const ravu::ui::ViewHandle& handle, ravu::ui::InputSlot slot, std::vector<Row> rows) {
  handle.set_list(slot.index, into_values(std::move(rows)));
}

// The sort menu's entries: one per offered mode, in the order offered, keyed by the mode's wire
// text and labelled with its text; `current` only on the chosen mode.
std::vector<MenuEntry> sort_entries(std::span<const SortMode> offered, SortMode chosen);

// Writes the entries of the thread's "More" menus to `thread-commands`, as wire texts in order.
void set_thread_commands(const ravu::ui::ViewHandle& handle,
                         const std::vector<ThreadCommand>& commands);

}  // namespace zarno::main_view
