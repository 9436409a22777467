/*
 * Wraps a field or picker in a box with a caption, and reads the text and accessible name that go
 * with it. labelled_new fixes the orientation and style classes once and leaves the caption blank,
 * so labelled_update has to run before any caption shows. Later updates change the caption and the
 * control's name, but not the layout.
 */
#include "ravu/native/linux/kinds/labelled.hpp"

#include <cmath>

#include "ravu/native/linux/gtk/owned.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/style/queries.hpp"

namespace ravu::native::kinds {

using nodes::get_string;
using nodes::Node;

bool line_form(const Node& node) { return style::prop_is(node.props, "presentation", "line"); }

GtkLabel* labelled_new(Node& node, GtkWidget* control) {
  bool line = line_form(node);
  // Drops the fraction: a gap of 7.8 becomes 7.
  auto spacing = static_cast<int>(std::trunc(style::metric("control.gap")));
  auto* box = nodes::accessible_box_new(
      node, line ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL, spacing);
  auto* label = gtk_label_new(nullptr);
  gtk_widget_set_halign(label, GTK_ALIGN_START);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  if (line) {
    gtk_widget_add_css_class(label, "ravu-type-body");
    gtk_widget_add_css_class(label, "ravu-tone-muted");
    gtk_widget_set_valign(label, GTK_ALIGN_CENTER);
    // The control takes the spare width of the line, and the caption keeps its own.
    gtk_widget_set_hexpand(control, true);
    gtk_widget_add_css_class(box, "ravu-line");
    if (node.kind_name != "dropdown") gtk_widget_add_css_class(box, "ravu-line-caret");
  } else {
    gtk_widget_add_css_class(label, "ravu-type-label");
  }
  gtk_box_append(GTK_BOX(box), label);
  gtk_box_append(GTK_BOX(box), control);
  node.outer = gtk::Ref<GtkWidget>::share(box);
  return GTK_LABEL(label);
}

void labelled_update(Node& node, GtkLabel* caption, GtkWidget* control) {
  std::string text(get_string(node.props, "label").value_or(""));
  gtk_label_set_text(caption, text.c_str());
  // A hidden caption takes no box spacing, and its text still names the control through
  // control_name.
  gtk_widget_set_visible(GTK_WIDGET(caption),
                         !text.empty() && !nodes::get_bool(node.props, "label-hidden", false));
  if (auto width = get_string(node.props, "label-width")) {
    // The value is a metric's suffix: "form" looks up "width.form". The result is a minimum, so a
    // longer caption still grows past it.
    auto pixels = std::lround(style::metric("width." + std::string(*width)));
    gtk_widget_set_size_request(GTK_WIDGET(caption), static_cast<int>(pixels), -1);
  } else {
    // Clears a width that an earlier update requested.
    gtk_widget_set_size_request(GTK_WIDGET(caption), -1, -1);
  }
  gtk_accessible_update_property(GTK_ACCESSIBLE(control), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 control_name(node).c_str(), -1);
}

std::string control_name(const Node& node) {
  auto name = get_string(node.props, "label").value_or("");
  // An empty label counts as absent: "" with the placeholder "Search" gives "Search".
  if (name.empty()) name = get_string(node.props, "placeholder").value_or("");
  return std::string(name);
}

std::string field_text(GtkWidget* field) {
  if (GTK_IS_TEXT_VIEW(field)) {
    auto* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(field));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // The buffer returns a new string to be freed, unlike the editable below, which keeps its own.
    // False leaves out text hidden by tags.
    gtk::Text all(gtk_text_buffer_get_text(buffer, &start, &end, false));
    return all.get();
  }
  if (GTK_IS_EDITABLE(field)) return gtk_editable_get_text(GTK_EDITABLE(field));
  return {};
}

}  // namespace ravu::native::kinds
