#pragma once

#include <string>
#include <vector>

#include "ravu/core/ui/builder.hpp"
#include "src/main_view/actions.hpp"
#include "src/main_view/inputs.hpp"

// The regions of the main window's node tree, one function per region, each in the file named
// after it. Only the window's descriptor builds them, once; internal to the tree's files.
namespace zarno::main_view::tree {

using ravu::ui::gap;
using ravu::ui::Node;

// What the event of a node firing `action` carries, from the action's payload kind.
ravu::ui::ActionPayload carried(Action action);

// The node, firing `action` on its `event` with what the action carries.
Node fires(Node node, std::string event, Action action);
// The node, firing `action` when pressed.
Node pressed(Node node, Action action);
// A control that runs what a key of the window also runs: pressed, and naming that key as its
// accelerator, which its tooltip shows and a screen reader says.
Node keyed(Node node, Action action);
// The entry `choice` of a menu's items, opening onto the rows of `entries`; choosing one fires
// `action` with the row's key. A submenu holds its entries itself: a menu nested in it shows none.
Node submenu_of(std::string choice, ravu::ui::InputSlot entries, Action action);
// The icon font's glyph of that name, with the desktop theme's symbolic icon beside it.
ravu::ui::Icon glyph(std::string_view name, std::string_view platform);
// A toolbar button that shows only its icon, with an accessible label and a shortcut on it.
Node icon_button(std::string id, std::string label, ravu::ui::Icon icon, Action action,
                 std::string accelerator = "");
// A match over a choice input or row field, with one case per (case, node).
Node by(ravu::ui::PropertyValue value, std::vector<std::pair<std::string, Node>> cases);
inline Node by(ravu::ui::RowField value, std::vector<std::pair<std::string, Node>> cases) {
  return by(ravu::ui::value_of(std::move(value)), std::move(cases));
}
// Children shown while a flag input holds.
template <class... Parts>
Node when(ravu::ui::InputSlot shown, Parts&&... parts) {
  return ravu::ui::nodes::when(ravu::ui::prop("shown", shown), std::forward<Parts>(parts)...);
}

// Empty room that takes up what its row or column has to spare.
inline Node spacer() { return ravu::ui::nodes::column(ravu::ui::prop("grow", 1)); }

// Children shown while a row field holds.
template <class... Parts>
Node when_field(std::string member, Parts&&... parts) {
  return ravu::ui::nodes::when(ravu::ui::prop("shown", ravu::ui::field(std::move(member))),
                               std::forward<Parts>(parts)...);
}

// A person's face from the row's "initials" and "color": the initials on the colour of the name.
Node person_face();

// The way from the view to the senders declined out of it, or back to Requests, as `band-action`
// says: the buttons `to-screened-out` and `to-screener` with `suffix` after their ids, `plain` in
// the bar. Every place that shows the way builds it here, so each names the same key and words.
Node band_way(const std::string& suffix, bool plain);

// The way from the list to the senders declined out of it, or back to Requests, beside the list's
// title: where the bar is too narrow for it, which otherwise holds it, and, with `phone`, as a
// phone's band. The ids of its buttons end in `place`.
Node list_band(const std::string& place, bool phone);

// A row of chips over a list of `ScopeChip`, the current one pressed, each firing `action`.
Node chips(ravu::ui::InputSlot rows, Action action);

Node toolbar();
Node bottom_bar();
Node gate();
Node rail();
Node list_pane();
Node mail_list();
Node files_list();
Node reader_pane();
Node thread_rail();
// The people, details and files of the open thread, with its note when `note` is set; ids carry
// the prefix ("details-" for the phone popover's copy).
Node thread_details(const std::string& prefix, bool note);
// The thread's note field and its "Save note" button, for members who may change mail; ids carry
// the prefix.
Node thread_note(const std::string& prefix);
// The account menus, the batch move popover and the phone's thread details.
std::vector<Node> popovers();
// The approval card of an assistant's request.
Node approval();
// The toast of the window.
Node notice();

}  // namespace zarno::main_view::tree
