#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "ravu/core/ui/builder.hpp"
#include "src/main_view/actions.hpp"

// The regions of the main window's tree that the command surfaces draw: the dialogs over the
// panes, the command palette and the window's key shortcuts. Called once, while the window's
// description is built; the nodes are children of the window.
namespace zarno::main_view::tree {

// The hold-until, move, approve-to, delete-forever, sign-out and key-help dialogs.
std::vector<ravu::ui::Node> command_dialogs();

// The command palette: a popover with a search field, the places and the fixed actions on the
// desk form, the Mailboxes sheet on the phone form.
ravu::ui::Node palette();

// The 49 key shortcuts, each firing one action with its fixed payload.
std::vector<ravu::ui::Node> key_shortcuts();

// Whether one of those shortcuts fires the action.
bool fired_by_a_key(Action action);

// Whether the key-fired action changes mail: marks, moves, trashes, pins, selects, writes a
// note or a name, or opens a conversation (which reads it). The keys typed on in one run after
// a compose window is put away fire only the others: moving the cursor, changing the list shown
// and opening a window.
bool changes_mail(Action action);

// Whether the key-fired action is one that only moves the cursor (j, k and the arrows, the g of
// a chord); the words typed for a field that could not come fire only those and the chords.
bool only_moves(Action action);

// Whether the key-fired action is fired by a key that writes no letter (Escape, Alt+Left and the
// Control chords): it ends the words typed for a field that could not come.
bool writes_no_letter(Action action);

// The key of the shortcut that fires the action by itself, with no payload of its own, in the
// shortcut key format ("r", "backspace"); none when no key does.
std::optional<std::string_view> key_of(Action action);

}  // namespace zarno::main_view::tree
