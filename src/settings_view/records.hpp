#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/src/json/record.hpp"
#include "platform/src/json/value.hpp"
#include "src/settings_view/choices.hpp"
#include "src/text/rule_form.hpp"

// The rows of the settings window's list inputs. Each becomes a JSON object whose keys are its
// field names, in field order, with no null member; the first field is the row key of its list
// except in `Section` and `ViewRow`, whose key (`id`, `name`) comes after `edge`. Plain values.
namespace zarno::settings_view {

// One row of the sidebar or of a group of the phone index: its tile, label and count, and the group
// it sits in.
struct Section {
  std::string edge;
  std::string id;
  std::string label;
  SectionGlyph glyph{};
  std::string count;
  std::string group;
  Tint tint{};

  bool operator==(const Section&) const = default;

  static constexpr auto fields =
      json::fields(json::field("edge", &Section::edge), json::field("id", &Section::id),
                   json::field("label", &Section::label), json::field("glyph", &Section::glyph),
                   json::field("count", &Section::count), json::field("group", &Section::group),
                   json::field("tint", &Section::tint));
};

// One member of the workspace on the people page.
struct PersonRow {
  std::string person;
  std::string email;
  std::string initials;
  std::string role_label;
  std::string state;
  bool you = false;
  bool editable = false;

  bool operator==(const PersonRow&) const = default;

  static constexpr auto fields = json::fields(
      json::field("person", &PersonRow::person), json::field("email", &PersonRow::email),
      json::field("initials", &PersonRow::initials),
      json::field("role-label", &PersonRow::role_label), json::field("state", &PersonRow::state),
      json::field("you", &PersonRow::you), json::field("editable", &PersonRow::editable));
};

// One mail account in the accounts list.
struct Account {
  std::string name;
  std::string initials;
  std::string title;
  std::string email;
  bool warn = false;
  std::string line;
  std::string color;
  std::string edge;

  bool operator==(const Account&) const = default;

  static constexpr auto fields =
      json::fields(json::field("name", &Account::name), json::field("initials", &Account::initials),
                   json::field("title", &Account::title), json::field("email", &Account::email),
                   json::field("warn", &Account::warn), json::field("line", &Account::line),
                   json::field("color", &Account::color), json::field("edge", &Account::edge));
};

// One sending identity of the account being edited; `state` says whether it asks to confirm its
// removal (with the question in `ask`).
struct Identity {
  std::string id;
  std::string name;
  std::string email;
  bool is_default = false;
  RowState state{};
  std::string ask;

  bool operator==(const Identity&) const = default;

  static constexpr auto fields = json::fields(
      json::field("id", &Identity::id), json::field("name", &Identity::name),
      json::field("email", &Identity::email), json::field("default", &Identity::is_default),
      json::field("state", &Identity::state), json::field("ask", &Identity::ask));
};

// One view inside a space's card.
struct ViewRow {
  std::string edge;
  std::string name;
  std::string label;
  ViewGlyph glyph{};
  Tint tint{};
  bool editable = false;
  std::string error;

  bool operator==(const ViewRow&) const = default;

  static constexpr auto fields =
      json::fields(json::field("edge", &ViewRow::edge), json::field("name", &ViewRow::name),
                   json::field("label", &ViewRow::label), json::field("glyph", &ViewRow::glyph),
                   json::field("tint", &ViewRow::tint), json::field("editable", &ViewRow::editable),
                   json::field("error", &ViewRow::error));
};

// One space's card on the views page: its heading and rename field, its views, and the field that
// adds a view to it.
struct Space {
  std::string name;
  std::string label;
  bool heading = false;
  bool editable = false;
  bool renaming = false;
  std::string draft;
  std::string error;
  std::vector<ViewRow> views;
  std::string new_view;
  std::string add_error;
  bool can_add = false;

  bool operator==(const Space&) const = default;

  static constexpr auto fields = json::fields(
      json::field("name", &Space::name), json::field("label", &Space::label),
      json::field("heading", &Space::heading), json::field("editable", &Space::editable),
      json::field("renaming", &Space::renaming), json::field("draft", &Space::draft),
      json::field("error", &Space::error), json::field("views", &Space::views),
      json::field("new-view", &Space::new_view), json::field("add-error", &Space::add_error),
      json::field("can-add", &Space::can_add));
};

// One rule on the rules page; `confirming` swaps its buttons for the delete question in `ask`.
struct Rule {
  std::string id;
  std::string name;
  std::string q;
  std::string does;
  bool enabled = false;
  bool up = false;
  bool down = false;
  bool confirming = false;
  std::string ask;

  bool operator==(const Rule&) const = default;

  static constexpr auto fields = json::fields(
      json::field("id", &Rule::id), json::field("name", &Rule::name), json::field("q", &Rule::q),
      json::field("does", &Rule::does), json::field("enabled", &Rule::enabled),
      json::field("up", &Rule::up), json::field("down", &Rule::down),
      json::field("confirming", &Rule::confirming), json::field("ask", &Rule::ask));
};

// One condition of the rule editor, keyed by its index in decimal.
struct Condition {
  std::string at;
  text::ConditionKind kind{};
  std::string kind_label;
  bool takes_value = false;
  bool picks_view = false;
  std::string value;
  std::string value_label;
  std::string placeholder;

  bool operator==(const Condition&) const = default;

  static constexpr auto fields = json::fields(
      json::field("at", &Condition::at), json::field("kind", &Condition::kind),
      json::field("kind-label", &Condition::kind_label),
      json::field("takes-value", &Condition::takes_value),
      json::field("picks-view", &Condition::picks_view), json::field("value", &Condition::value),
      json::field("value-label", &Condition::value_label),
      json::field("placeholder", &Condition::placeholder));
};

// One action of the rule editor, keyed by its index in decimal.
struct RuleAction {
  std::string at;
  std::string title;  // "Action 2": what its Remove says it removes
  std::string type;
  std::string type_label;
  TargetKind target_kind{};
  std::string target;
  std::string target_label;

  bool operator==(const RuleAction&) const = default;

  static constexpr auto fields = json::fields(
      json::field("at", &RuleAction::at), json::field("title", &RuleAction::title),
      json::field("type", &RuleAction::type), json::field("type-label", &RuleAction::type_label),
      json::field("target-kind", &RuleAction::target_kind),
      json::field("target", &RuleAction::target),
      json::field("target-label", &RuleAction::target_label));
};

// One clearable store of the storage page.
struct Store {
  std::string kind;
  std::string title;
  std::string about;
  std::string size;
  bool clearable = false;

  bool operator==(const Store&) const = default;

  static constexpr auto fields =
      json::fields(json::field("kind", &Store::kind), json::field("title", &Store::title),
                   json::field("about", &Store::about), json::field("size", &Store::size),
                   json::field("clearable", &Store::clearable));
};

// One connected assistant.
struct AssistantRow {
  std::string client;
  std::string name;
  std::string initials;
  std::string accounts;
  std::string waiting;
  std::string edge;

  bool operator==(const AssistantRow&) const = default;

  static constexpr auto fields = json::fields(
      json::field("client", &AssistantRow::client), json::field("name", &AssistantRow::name),
      json::field("initials", &AssistantRow::initials),
      json::field("accounts", &AssistantRow::accounts),
      json::field("waiting", &AssistantRow::waiting), json::field("edge", &AssistantRow::edge));
};

// One permission of the open assistant.
struct PermissionRow {
  std::string id;
  std::string label;
  std::string about;
  std::string mode;
  std::string warning;
  bool warned = false;
  std::string edge;

  bool operator==(const PermissionRow&) const = default;

  static constexpr auto fields = json::fields(
      json::field("id", &PermissionRow::id), json::field("label", &PermissionRow::label),
      json::field("about", &PermissionRow::about), json::field("mode", &PermissionRow::mode),
      json::field("warning", &PermissionRow::warning),
      json::field("warned", &PermissionRow::warned), json::field("edge", &PermissionRow::edge));
};

// One thing an assistant did or asked.
struct ActivityRow {
  std::string id;
  std::string when;
  std::string summary;
  std::string outcome;
  bool undo = false;
  std::string edge;

  bool operator==(const ActivityRow&) const = default;

  static constexpr auto fields = json::fields(
      json::field("id", &ActivityRow::id), json::field("when", &ActivityRow::when),
      json::field("summary", &ActivityRow::summary), json::field("outcome", &ActivityRow::outcome),
      json::field("undo", &ActivityRow::undo), json::field("edge", &ActivityRow::edge));
};

// One entry of a dropdown, menu or segmented control.
struct Pick {
  std::string key;
  std::string label;

  bool operator==(const Pick&) const = default;

  static constexpr auto fields =
      json::fields(json::field("key", &Pick::key), json::field("label", &Pick::label));
};

// One view's switch on the notifications page.
struct ViewSwitch {
  std::string name;
  std::string label;
  bool on = false;
  std::string dot;
  std::string edge;

  bool operator==(const ViewSwitch&) const = default;

  static constexpr auto fields =
      json::fields(json::field("name", &ViewSwitch::name), json::field("label", &ViewSwitch::label),
                   json::field("on", &ViewSwitch::on), json::field("dot", &ViewSwitch::dot),
                   json::field("edge", &ViewSwitch::edge));
};

// The record as the JSON row its list holds.
template <class Row>
json::Value into_value(const Row& row) {
  return json::to_value(row);
}

// A row of `notify-views` or `badge-views` read back from the window: an object holding the
// five fields with their own types; none for anything else.
std::optional<ViewSwitch> view_switch_from_value(const json::Value& value);

// The rows as the JSON array a list input holds.
template <class Row>
std::vector<json::Value> into_values(const std::vector<Row>& rows) {
  std::vector<json::Value> values;
  values.reserve(rows.size());
  for (const auto& row : rows) values.push_back(into_value(row));
  return values;
}

}  // namespace zarno::settings_view
