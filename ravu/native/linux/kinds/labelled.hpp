#pragma once

#include <string>

#include <gtk/gtk.h>

#include "ravu/native/linux/nodes/node.hpp"

// The labelled control wrapper of the field and picker kinds: a caption above the control, or
// beside it in the "line" presentation, in the node's accessible box. Main thread only.
namespace ravu::native::kinds {

// Whether the node's "presentation" is "line".
bool line_form(const nodes::Node& node);
// Makes the wrapper around the control and sets it as the node's outer widget; the caption label
// is returned, owned by the wrapper.
GtkLabel* labelled_new(nodes::Node& node, GtkWidget* control);
// Applies "label", "label-hidden" and "label-width" to the caption, and names the control for
// assistive technology by its label, else its placeholder.
void labelled_update(nodes::Node& node, GtkLabel* caption, GtkWidget* control);
// What assistive technology calls the control: its label, else its placeholder.
std::string control_name(const nodes::Node& node);
// The text of a text view's buffer or of an editable, whole.
std::string field_text(GtkWidget* field);

}  // namespace ravu::native::kinds
