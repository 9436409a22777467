#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "ravu/native/linux/nodes/node.hpp"

// The list of suggestions that a field offers under or over itself: a text field with a
// "trigger" completes the word that begins with it (a mention), a search field offers its
// earlier entries, a combobox its list. The keys stay with the field: the popover never takes
// the focus. Main thread only.
namespace ravu::native::kinds {

enum class SuggestionMode { trigger, search, combo };

// Builds the popover for the node, hung on its outer widget (which must exist) and freed with
// it. `field` is the node's text widget (an entry, a text or a text view); `keys` the widget
// whose focus and keys belong to the field.
void suggestions_create(nodes::Node& node, SuggestionMode mode, GtkWidget* field, GtkWidget* keys);
// Rebuilds the rows from "suggestions" (keeping them, and the highlighted one, when nothing
// changed), the clear button from "clear-label", and re-reads the trigger word.
void suggestions_update(nodes::Node& node);
// Re-reads the trigger word around the caret after the user typed or moved it (`user`), or
// after the program put text in.
void suggestions_refresh(nodes::Node& node, bool user);
// Walks, chooses or closes the suggestions by the key; true when the key was taken.
bool suggestions_keys(nodes::Node& node, guint key, GdkModifierType modifiers);
// Whether the node's popover is open, and the labels of the rows it shows now with the position
// of the highlighted one (-1 for none).
bool suggestions_open(nodes::Node& node);
std::vector<std::string> suggestions_shown(nodes::Node& node, int& selected);
// The automation entries while the popover is open: each shown row ("option", named by its
// escaped key), its remove button when the node emits "remove" ("button", "<key>/remove"), and
// after the rows the clear button when it shows ("button", "%clear").
GtkWidget* suggestions_entry(nodes::Node& node, int index, std::string& name, std::string& label,
                             std::string& role);
// The acts of those entries ("choose" on a row, a press on a button) and "key" acts that the
// popover takes; `handled` stays false for every other act.
std::optional<std::string> suggestions_act(nodes::Act& act, std::string_view action,
                                           const json::Object& args, bool& handled);
// Chooses the shown row at the position, as a click on it would; false when there is none.
bool suggestions_choose(nodes::Node& node, guint position);

}  // namespace ravu::native::kinds
