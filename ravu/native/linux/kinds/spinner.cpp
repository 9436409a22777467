/*
 * Builds the widgets of two node kinds and keeps them in line with the node's properties. Creation
 * runs once and leaves the widgets in the node's outer, inner and container slots; each update
 * then reads the properties afresh and sets visibility, label and size from them. Both updates end
 * their work on the indicator through spinner_sync(), which brings its drawing up to date. The
 * spinner kind also switches the sensitivity of the window's content, which its destroy step has
 * to restore.
 */
#include "ravu/native/linux/kinds/spinner.hpp"

#include <cmath>
#include <format>
#include <string>

#include <adwaita.h>

#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

// The loading indicators. A spinner with a label: inline beside its label inside a layout, or,
// placed directly in the window, over the whole content, which it blocks while it spins. A
// progress node: an indeterminate busy indicator shown while "active".
namespace ravu::native::kinds {
namespace {

using nodes::Node;

// What spinner_create() decided, kept for the later calls: `overlay` is set once and tells update
// and destroy which widget tree they face.
struct SpinnerState : nodes::KindState {
  GtkWidget* label = nullptr;  // Owned by the node's widgets.
  bool overlay = false;
};

using style::rounded_metric;

bool spinner_create(Node& node) {
  auto& state = node.state_as<SpinnerState>();
  auto* spinner = spinner_new();
  state.label = gtk_label_new(nullptr);
  gtk_widget_add_css_class(state.label, "ravu-type-body");
  auto* parent = nodes::layout_parent(node);
  // A node without a layout parent is treated like one placed directly in the window.
  state.overlay = parent == nullptr || parent->kind_name == "window";
  GtkWidget* outer = nullptr;
  if (state.overlay) {
    outer = nodes::accessible_box_new(node, GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_add_css_class(outer, "ravu-spinner-overlay");
    auto* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, rounded_metric("control.gap"));
    gtk_widget_set_halign(column, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(column, GTK_ALIGN_CENTER);
    gtk_widget_set_vexpand(column, true);
    gtk_box_append(GTK_BOX(column), spinner);
    gtk_box_append(GTK_BOX(column), state.label);
    gtk_box_append(GTK_BOX(outer), column);
    // The column becomes the container so that spinner_update() can reach its spacing; the inline
    // form has no such column and spaces its outer box instead.
    node.container = gtk::Ref<GtkWidget>::share(column);
  } else {
    outer = nodes::accessible_box_new(node, GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_halign(outer, GTK_ALIGN_START);
    gtk_widget_set_valign(spinner, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(outer), spinner);
    gtk_box_append(GTK_BOX(outer), state.label);
  }
  node.outer = gtk::Ref<GtkWidget>::share(outer);
  node.inner = gtk::Ref<GtkWidget>::share(spinner);
  return true;
}

// The size in pixels: the "size" variant's metric, else "spinner.size"; natural outside a custom
// design.
int pixel_size(const Node& node) {
  // The general size is the fallback for the variant's, so an undefined variant changes nothing:
  // with "spinner.size" at 20 and no "spinner.small", the size "small" still gives 20. The -1
  // returned without a custom design tells GTK to make no size request.
  double size = style::metric("spinner.size", 0);
  if (auto variant = nodes::get_string(node.props, "size"))
    size = style::metric(std::format("spinner.{}", *variant), size);
  return style::custom_design() ? static_cast<int>(std::lround(size)) : -1;
}

void spinner_update(Node& node) {
  auto& state = node.state_as<SpinnerState>();
  std::string label(nodes::get_string(node.props, "label").value_or(""));
  bool active = nodes::get_bool(node.props, "active", false);
  gtk_label_set_text(GTK_LABEL(state.label), label.c_str());
  gtk_widget_set_visible(node.outer.get(), active);
  if (state.overlay) {
    // Only the overlay's main child is made insensitive, and everything inside it follows. The
    // same call gives the content back when an update finds the spinner inactive.
    if (auto* overlay = node.window->overlay; overlay != nullptr && GTK_IS_OVERLAY(overlay)) {
      if (auto* content = gtk_overlay_get_child(GTK_OVERLAY(overlay)))
        gtk_widget_set_sensitive(content, !active);
    }
    auto* outer = node.outer.get();
    gtk_widget_set_hexpand(outer, true);
    gtk_widget_set_vexpand(outer, true);
    gtk_widget_set_halign(outer, GTK_ALIGN_FILL);
    gtk_widget_set_valign(outer, GTK_ALIGN_FILL);
    gtk_box_set_spacing(GTK_BOX(node.container.get()), rounded_metric("control.gap"));
  } else {
    // A box leaves no gap for a hidden child, so an empty label adds no space after the spinner.
    gtk_widget_set_visible(state.label, !label.empty());
    gtk_box_set_spacing(GTK_BOX(node.outer.get()), rounded_metric("gap.control"));
  }
  // The request does more than set a minimum: the indicator's own measuring reads it to choose the
  // glyph it measures for.
  int size = pixel_size(node);
  gtk_widget_set_size_request(node.inner.get(), size, size);
  spinner_sync(node.inner.get());
}

// A spinner that goes while it spins must not leave the content blocked.
void spinner_destroy(Node& node) {
  // Only an overlay spinner ever touched the content, so an inline one must leave its sensitivity
  // alone. The window may have no overlay to look in.
  auto* state = node.state_if<SpinnerState>();
  auto* overlay = node.window->overlay;
  if (state == nullptr || !state->overlay || overlay == nullptr || !GTK_IS_OVERLAY(overlay)) return;
  if (auto* content = gtk_overlay_get_child(GTK_OVERLAY(overlay)))
    gtk_widget_set_sensitive(content, true);
}

bool progress_create(Node& node) {
  auto* spinner = spinner_new();
  gtk_widget_add_css_class(spinner, "ravu-progress");
  node.inner = gtk::Ref<GtkWidget>::share(spinner);
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, spinner));
  return true;
}

// The label is never shown here; it only becomes the accessible name of the indicator. A missing
// label sets an empty name, so that an earlier one does not linger.
void progress_update(Node& node) {
  spinner_sync(node.inner.get());
  gtk_widget_set_visible(node.outer.get(), nodes::get_bool(node.props, "active", false));
  std::string label(nodes::get_string(node.props, "label").value_or(""));
  gtk_accessible_update_property(GTK_ACCESSIBLE(node.inner.get()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
  nodes::apply_style(node, std::nullopt);
}

}  // namespace

const nodes::Kind progress_kind{
    .name = "progress",
    .role = "progressbar",
    .name_prop = "label",
    .create = progress_create,
    .update = progress_update,
    .props_only = true,
};

const nodes::Kind spinner_kind{
    .name = "spinner",
    .role = "progressbar",
    .name_prop = "label",
    .create = spinner_create,
    .update = spinner_update,
    .props_only = true,
    .destroy = spinner_destroy,
};

}  // namespace ravu::native::kinds
