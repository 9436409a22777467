#pragma once

#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "ravu/native/linux/nodes/node.hpp"

// What the field kinds share: replacing a field's text from props without echoing it, reporting
// user edits, the "type" act and the answer of a disabled field to acts. Main thread only.
namespace ravu::native::kinds {

using nodes::Act;

// The node's "text" prop, applied to its field only when it differs from the field's text, so
// that the caret and selection survive updates that echo the user's own typing.
void apply_field_text(nodes::Node& node);
// Replaces the field's whole text without reporting it.
void replace_field_text(nodes::Node& node, std::string_view text);
// Echoes the field's text as "change", unless the node is disabled.
void report_change(nodes::Node& node);
// The text widget of a field: the one inside an entry or password entry, or the text itself;
// null for other widgets.
GtkWidget* inner_text(GtkWidget* entry);
// The "type" act: focuses the field and replaces its text so that exactly one "change" goes out.
std::optional<std::string> type_act(Act& act, const json::Object& args, bool& handled);
// A disabled node takes every act and answers it with an error; none for an enabled one.
std::optional<std::string> refuse_disabled(Act& act, bool& handled);
// Answers an act that has completed.
void answer(Act& act);
// A new box drawn as an entry's frame, for fields whose text sits among other widgets.
GtkWidget* entry_frame_new();
// Whether the widget is the frame of a text or address field.
bool is_entry_frame(GtkWidget* widget);
// A one-line field: an entry's frame around the text it shows. The text is the field's text box
// for a screen reader, which reads out the words typed in it (the toolkit's own entry gives a
// screen reader none of them).
struct LineField {
  GtkWidget* frame;
  GtkWidget* text;
};
LineField line_field_new();
// A prop's number, whatever form it was read in; none when it is missing or not a number.
std::optional<double> number_prop(const json::Object& props, std::string_view name);

}  // namespace ravu::native::kinds
