#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "ravu/native/linux/nodes/node.hpp"

// The host's keyboard plumbing: the key texts of shortcuts and of automation, moving focus to a
// node, and the focus reporting attached at mount. Main thread only.
namespace ravu::native::nodes {

// A key combination: a GDK key value and modifier mask.
struct KeyCombo {
  guint key = 0;
  GdkModifierType modifiers = GdkModifierType(0);
};

// Reads a shortcut text: modifier words "primary", "shift", "alt" joined by "+" before the key,
// which is one ASCII letter or digit or a named key ("enter", "escape", "comma", ...).
std::optional<KeyCombo> parse_shortcut(std::string_view keys);
// GTK's label of a shortcut text or, with `accessible`, its key-shortcuts form for assistive
// technology ("Control+k", "Backspace"); none when it is invalid.
std::optional<std::string> accelerator_label(std::string_view keys, bool accessible);
// The object data on a node's outer widget that holds the key-shortcuts form of its
// "accelerator", as `accelerator_label` gives it; none without one.
inline constexpr const char* kKeyShortcutsKey = "ravu-key-shortcuts";
// Reads an automation key name: prefixes "primary+", "shift+", "alt+", then "Enter",
// "ArrowDown", ... or one character.
std::optional<KeyCombo> agent_key(std::string_view name);

// Moves keyboard focus to the node's widget; defers (and answers true) while the widget is not
// mapped; false when the widget refuses focus.
bool focus(Node& node);

// Whether the focus is being moved by `focus`, at the view's asking, rather than by the toolkit
// or a key: true only while its grab runs. GTK main thread.
bool focus_asked();
// The field that `focus` next gives the keyboard to takes this selection with it, in characters
// from where it was begun to where the caret is.
void select_with_focus(Node& node, int anchor, int caret);
// A surface (a dialog) is being presented: the control in it that takes the focus on opening
// asks for it as `focus` does, so that keys held for the answer that opened the surface wait
// until that control has it rather than reach the focus it leaves. Without such a control,
// `first` (its default button) takes the focus when the surface is on screen already and holds
// none, as a surface shown again is.
void focus_on_presenting(Node& surface, GtkWidget* first);
// Whether the keyboard focus is on the widget or inside it.
bool holds_keyboard(GtkWidget* widget);
// The popover or dialog the widget lies in, or null for the window's own content.
GtkWidget* surface_of(GtkWidget* widget);
// The widget held the keyboard focus before a change that may have made it insensitive, which
// leaves the window with no focus. Inside a popover or a dialog the surface's first control takes
// it then, as when the surface opens: otherwise keys reach nothing and Tab goes to the window
// behind. In the window's content the framework places the focus, as for a control that goes.
void keep_keyboard_in_surface(GtkWidget* widget);
// Attaches focus reporting and deferred or automatic focus to a node that has a widget; run at
// every mount.
void input_attach(Node& node);

// Puts the text in place of the selection of a text field (an editable or a text view) at its
// cursor, as if typed, and echoes the field's new text.
void field_insert_text(Node& node, std::string_view text);

// Whether a mapped popover lies under the widget (searched only below mapped widgets).
bool has_mapped_popover(GtkWidget* widget);

}  // namespace ravu::native::nodes
