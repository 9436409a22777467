#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ravu/core/ui/builder.hpp"
#include "src/settings_view/actions.hpp"
#include "src/settings_view/inputs.hpp"

// The regions and pages of the settings window's node tree, one function per region or page, each
// in the file named after it, with the few idioms they share. Only the window's descriptor builds
// them, once; internal to the tree's files.
namespace zarno::settings_view::tree {

using ravu::ui::field;
using ravu::ui::gap;
using ravu::ui::InputSlot;
using ravu::ui::Node;
using ravu::ui::prop;
// The text node, over the application's namespace of text functions.
using ravu::ui::nodes::text;

// The node, firing `action` on its `event` with what the action carries.
Node fires(Node node, std::string event, Action action);
// The node, firing `action` when pressed.
Node pressed(Node node, Action action);
// The icon font's glyph of that name, with the desktop theme's symbolic icon beside it.
ravu::ui::Icon glyph(std::string_view name, std::string_view platform);
// A match over an input or row field, with one case per (case, node).
Node by(ravu::ui::PropertyValue value, std::vector<std::pair<std::string, Node>> cases);
inline Node by(ravu::ui::RowField value, std::vector<std::pair<std::string, Node>> cases) {
  return by(ravu::ui::value_of(std::move(value)), std::move(cases));
}
inline Node by(InputSlot value, std::vector<std::pair<std::string, Node>> cases) {
  return by(ravu::ui::value_of(value), std::move(cases));
}
// The same by the window's form: one node for the desk, one for the phone.
Node by_form(Node desk, Node phone);

// A row's icon tile in the row's `tint` field: an icon-only button labelled by the row's `label`
// showing its `glyph` (of the choice set `glyphs`), with an id of the prefix and the tint. It sends
// `action` when pressed, if there is one, and is then no stop of Tab: it stands in a list row that
// the same action opens.
Node tint_tile(std::string glyphs, std::string id_prefix, std::optional<Action> action);

// Children shown while a flag input holds, or while a row field holds.
template <class... Parts>
Node when(InputSlot shown, Parts&&... parts) {
  return ravu::ui::nodes::when(prop("shown", shown), std::forward<Parts>(parts)...);
}
template <class... Parts>
Node when_field(std::string member, Parts&&... parts) {
  return ravu::ui::nodes::when(prop("shown", field(std::move(member))),
                               std::forward<Parts>(parts)...);
}

// A grouped card: its heading (muted, above it) when given, then the children on the surface of
// `group-surface`.
Node group(std::string heading, std::string heading_id, std::vector<Node> children);
// A group's muted heading, and a grouped card without one.
Node heading_of(std::string text, std::string id);
Node card(std::vector<Node> children);
// A muted text that introduces a page.
Node intro_of(std::string id, ravu::ui::PropertyValue text);
template <class Value>
Node intro(std::string id, Value&& text) {
  return intro_of(std::move(id), ravu::ui::value_of(std::forward<Value>(text)));
}
// An error line, announced politely.
Node error_of(std::string id, ravu::ui::PropertyValue text);

// What a page says while the server is away, before a change is tried: "Zarno's server can't be
// reached, so " + `what` + " until it's back.", shown while `shown` is true.
Node away_line(InputSlot shown, std::string_view what, std::string id);
// What the accounts list, an account's form and its identity dialog say while the server is away.
Node accounts_offline(std::string id);
template <class Value>
Node error_line(std::string id, Value&& text) {
  return error_of(std::move(id), ravu::ui::value_of(std::forward<Value>(text)));
}
// A text field showing `value`, firing `action` with what is typed.
Node entry_of(std::string id, std::string label, std::string placeholder,
              ravu::ui::PropertyValue value, Action action);
template <class Value>
Node entry(std::string id, std::string label, std::string placeholder, Value&& value,
           Action action) {
  return entry_of(std::move(id), std::move(label), std::move(placeholder),
                  ravu::ui::value_of(std::forward<Value>(value)), action);
}
// A page that scrolls, its children in a column.
Node scrolling(std::vector<Node> children);
// A page that scrolls below `standing` (what it says while the server is away), which does not.
Node scrolling(Node standing, std::vector<Node> children);

Node index_page();
Node personal_page();
Node accounts_page();
Node account_page();
Node workspace_page();
Node people_page();
Node views_page();
Node rules_page();
Node rule_page();
Node notifications_page();
Node storage_page();
Node assistants_page();
Node assistant_page();
Node appearance_page();
std::vector<Node> dialogs();

}  // namespace zarno::settings_view::tree
