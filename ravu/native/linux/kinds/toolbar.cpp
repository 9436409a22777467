/*
 * Builds toolbars and moves slot widgets into, around and out of header bars. On append a toolbar
 * resolves its target, the window's bar or a pane's own, and places the slot's outer widget by
 * kind name; updates then refresh widths, alignment and visibility, and destroy finds the place
 * again from the widget tree. What has to last between those calls is kept as object data on the
 * widgets. A between centre moves the start slots already placed into one shared row, and ends
 * appended later join it, so a full row needs the order start, centre, end.
 */
#include "ravu/native/linux/kinds/toolbar.hpp"

#include <algorithm>
#include <cmath>
#include <format>
#include <string_view>

#include <adwaita.h>

#include "ravu/native/linux/gtk/layout.hpp"
#include "ravu/native/linux/kinds/box.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/split_pane.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

// Toolbars put controls into a header bar: the window's own, or a pane's bar of its own. Their
// slots are row-like boxes at the bar's start, in its title and at its end; a bottom is a bar
// under the content, docked or floating over it. A centre slot placed "between" stretches across
// the bar with the window controls at both of its ends.
namespace ravu::native::kinds {
namespace {

using nodes::Node;

// On a width box: the wanted width, packed into the pointer itself, so a stored 0 reads the same
// as no entry.
constexpr const char* kSlotWidthKey = "ravu-slot-width";
// On a header bar: a borrowed pointer to its between row, unset until a centre placed between has
// been added.
constexpr const char* kBetweenRowKey = "ravu-between-row";
constexpr const char* kRowEndKey = "ravu-bar-end";
constexpr const char* kFloatingKey = "ravu-floating-bar";

using style::rounded_metric;

bool is_side_slot(const Node& node) {
  return node.kind_name == "start" || node.kind_name == "center" || node.kind_name == "end";
}

bool toolbar_slot(const Node* node) {
  return node != nullptr && is_side_slot(*node) && node->parent != nullptr &&
         node->parent->kind_name == "toolbar";
}

bool pane_toolbar(const Node& toolbar) {
  return toolbar.parent != nullptr && toolbar.parent->kind_name == "pane";
}

AdwHeaderBar* target_bar(const Node& toolbar) {
  if (pane_toolbar(toolbar)) return toolbar.outer ? ADW_HEADER_BAR(toolbar.outer.get()) : nullptr;
  return toolbar.window->header_bar;
}

// The toolbar view and overlay the toolbar's bottoms go into.
AdwToolbarView* target_view(const Node& toolbar) {
  return pane_toolbar(toolbar) ? pane_toolbar_view(*toolbar.parent) : toolbar.window->content_view;
}

GtkOverlay* target_overlay(const Node& toolbar) {
  if (pane_toolbar(toolbar)) return pane_overlay(*toolbar.parent);
  auto* overlay = toolbar.window->overlay;
  return overlay != nullptr && GTK_IS_OVERLAY(overlay) ? GTK_OVERLAY(overlay) : nullptr;
}

int slot_width(GtkWidget* box) {
  return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(box), kSlotWidthKey));
}

int child_minimum_width(GtkWidget* child, int for_height) {
  int minimum = 0;
  gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, for_height, &minimum, nullptr, nullptr,
                     nullptr);
  return minimum;
}

// Height is asked for the width the child will really get, by the same clamp as
// slot_width_allocate. With a wanted width of 200, a child minimum of 120 and 150 on offer, it is
// measured at 150; with a minimum of 180, at 180; a for_size of -1 means no limit, giving 200.
void slot_width_measure(GtkWidget* box, GtkOrientation orientation, int for_size, int* minimum,
                        int* natural) {
  *minimum = *natural = 0;
  auto* child = gtk_widget_get_first_child(box);
  if (child == nullptr || !gtk_widget_should_layout(child)) return;
  int width = slot_width(box);
  if (orientation == GTK_ORIENTATION_HORIZONTAL) {
    *minimum = child_minimum_width(child, for_size);
    *natural = std::max(width, *minimum);
    return;
  }
  int offered = for_size < 0 ? width : std::min(width, for_size);
  gtk_widget_measure(child, orientation, std::max(offered, child_minimum_width(child, -1)), minimum,
                     natural, nullptr, nullptr);
}

void slot_width_allocate(GtkWidget* box, int width, int height, int baseline) {
  auto* child = gtk_widget_get_first_child(box);
  if (child == nullptr || !gtk_widget_should_layout(child)) return;
  // The child gets its wanted width, cut to the room there is but not below its minimum: wanted
  // 200 in a box of 300 gives 200 at the left edge, with the other 100 left empty.
  int granted = std::max(std::min(slot_width(box), width), child_minimum_width(child, -1));
  GtkAllocation at{0, 0, granted, height};
  gtk_widget_size_allocate(child, &at, baseline);
}

// Looks the prop up as a style metric under "width." plus its value; -1 stands for no width prop,
// which callers test with a negative check.
int width_of(const Node& child) {
  auto width = nodes::get_string(child.props, "width");
  return width ? rounded_metric(std::format("width.{}", *width)) : -1;
}

// Gives each slot width box of the slot's children the width their props ask for now.
void resize_slot_widths(Node& slot) {
  for (auto* child : nodes::layout_children(slot)) {
    if (!child->outer) continue;
    auto* box = gtk_widget_get_parent(child->outer.get());
    int width = width_of(*child);
    // Passes over children without a width prop and those whose parent is not a width box. A box
    // whose child has lost the prop keeps its last width.
    if (width < 0 || box == nullptr || g_object_get_data(G_OBJECT(box), kSlotWidthKey) == nullptr)
      continue;
    if (slot_width(box) == width) continue;
    g_object_set_data(G_OBJECT(box), kSlotWidthKey, GINT_TO_POINTER(width));
    // The layout functions read the width from object data, which GTK does not watch, so the new
    // size has to be asked for.
    gtk_widget_queue_resize(box);
  }
}

// An end slot asks for its whole natural width as its least, so that the bar takes room from the
// start side (the tabs there scroll and fade) and never lays the start under the end.
void whole_measure(GtkWidget* slot, GtkOrientation orientation, int for_size, int* minimum,
                   int* natural) {
  *minimum = *natural = 0;
  for (auto* child : gtk::laid_out(slot)) {
    int least = 0;
    int wanted = 0;
    gtk_widget_measure(child, orientation, for_size, &least, &wanted, nullptr, nullptr);
    // A child with a minimum of 80 and a natural width of 200 reports 200 for both; heights keep
    // their real minimum.
    if (orientation == GTK_ORIENTATION_HORIZONTAL) least = wanted;
    *minimum = std::max(*minimum, least);
    *natural = std::max(*natural, wanted);
  }
}

void whole_allocate(GtkWidget* slot, int width, int height, int baseline) {
  for (auto* child : gtk::laid_out(slot)) {
    GtkAllocation at{0, 0, width, height};
    gtk_widget_size_allocate(child, &at, baseline);
  }
}

// Replaces the layout manager of the slot's outer widget. release() hands over the reference,
// since gtk_widget_set_layout_manager takes ownership.
void keep_whole(Node& end) {
  gtk_widget_set_layout_manager(end.outer.get(),
                                gtk::lambda_layout(whole_measure, whole_allocate).release());
}

GtkWidget* between_row(AdwHeaderBar* bar) {
  return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(bar), kBetweenRowKey));
}

// The first widget of the between row that belongs to its end side.
GtkWidget* first_end(GtkWidget* row) {
  for (auto* child = gtk_widget_get_first_child(row); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (g_object_get_data(G_OBJECT(child), kRowEndKey) != nullptr) return child;
  }
  return nullptr;
}

void insert_before(GtkWidget* row, GtkWidget* widget, GtkWidget* before) {
  // With no `before` the widget goes last. When `before` is the row's first child, `after` is
  // null, which gtk_box_insert_child_after takes as the front.
  auto* after =
      before != nullptr ? gtk_widget_get_prev_sibling(before) : gtk_widget_get_last_child(row);
  gtk_box_insert_child_after(GTK_BOX(row), widget, after);
}

// Builds the between row across the bar: window controls, the start slots already placed, the
// centre slot, and the window controls of the end.
void build_between_row(Node& toolbar, AdwHeaderBar* bar, GtkWidget* center) {
  auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, rounded_metric("gap.control"));
  gtk_widget_set_hexpand(row, true);
  gtk_box_append(GTK_BOX(row), gtk_window_controls_new(GTK_PACK_START));
  for (auto& child : toolbar.children) {
    if (child->kind_name != "start" || !child->outer) continue;
    auto* outer = child->outer.get();
    if (gtk_widget_get_parent(outer) == nullptr) continue;
    // A widget can have one parent at a time, so it leaves the bar first; the node's own reference
    // keeps it alive in between.
    adw_header_bar_remove(bar, outer);
    gtk_box_append(GTK_BOX(row), outer);
  }
  gtk_box_append(GTK_BOX(row), center);
  auto* end_controls = gtk_window_controls_new(GTK_PACK_END);
  g_object_set_data(G_OBJECT(end_controls), kRowEndKey, GINT_TO_POINTER(1));
  gtk_box_append(GTK_BOX(row), end_controls);
  // The row brings its own window controls, so the bar's are turned off or they would show twice.
  adw_header_bar_set_show_start_title_buttons(bar, false);
  adw_header_bar_set_show_end_title_buttons(bar, false);
  adw_header_bar_set_title_widget(bar, row);
  gtk_widget_add_css_class(GTK_WIDGET(bar), "ravu-between-row");
  g_object_set_data(G_OBJECT(bar), kBetweenRowKey, row);
}

void place_center(Node& toolbar, AdwHeaderBar* bar, Node& center) {
  auto* outer = center.outer.get();
  if (nodes::get_string(center.props, "placement") != "between") {
    adw_header_bar_set_title_widget(bar, outer);
    return;
  }
  gtk_widget_set_hexpand(outer, true);
  if (auto* row = between_row(bar)) {
    // Keeps a row built earlier: in one of controls, start, end, controls the new centre lands
    // between start and end.
    insert_before(row, outer, first_end(row));
  } else {
    build_between_row(toolbar, bar, outer);
  }
}

void place_bottom(Node& toolbar, Node& bottom) {
  auto* outer = bottom.outer.get();
  // A floating bottom goes into the overlay alone: without one it stays unplaced and is not docked
  // instead.
  if (g_object_get_data(G_OBJECT(outer), kFloatingKey) != nullptr) {
    if (auto* overlay = target_overlay(toolbar)) gtk_overlay_add_overlay(overlay, outer);
  } else if (auto* view = target_view(toolbar)) {
    adw_toolbar_view_add_bottom_bar(view, outer);
  }
}

bool toolbar_create(Node& node) {
  // The window's toolbar makes no widget and its outer stays empty; target_bar supplies the
  // window's bar.
  if (!pane_toolbar(node)) return true;
  auto* bar = adw_header_bar_new();
  // An empty title widget, since a header bar without one shows the window's title.
  adw_header_bar_set_title_widget(ADW_HEADER_BAR(bar), gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  gtk_widget_add_css_class(bar, "ravu-pane-bar");
  node.outer = gtk::Ref<GtkWidget>::share(bar);
  node.inner = node.outer;
  return true;
}

void toolbar_update(Node& node) {
  if (node.outer) style::apply_design_classes(node.outer.get());
}

GtkWidget* toolbar_widget(Node& node) {
  auto* bar = target_bar(node);
  return bar != nullptr ? GTK_WIDGET(bar) : nullptr;
}

void toolbar_append(Node& node, Node& child) {
  auto* bar = target_bar(node);
  if (bar == nullptr || !child.outer) return;
  auto* outer = child.outer.get();
  if (child.kind_name == "end") keep_whole(child);
  if (child.kind_name == "start") {
    adw_header_bar_pack_start(bar, outer);
  } else if (child.kind_name == "center") {
    place_center(node, bar, child);
  } else if (child.kind_name == "end" && between_row(bar) != nullptr) {
    // The row's last child is its end window controls, so end slots keep the order they were
    // appended in: after A, adding B gives A, B, controls.
    auto* row = between_row(bar);
    g_object_set_data(G_OBJECT(outer), kRowEndKey, GINT_TO_POINTER(1));
    insert_before(row, outer, gtk_widget_get_last_child(row));
  } else if (child.kind_name == "bottom") {
    place_bottom(node, child);
  } else {
    // An end slot comes here while the bar has no between row; build_between_row moves start slots
    // only, so it stays packed in the bar if a row is built later.
    adw_header_bar_pack_end(bar, outer);
  }
}

bool slot_create(Node& node) { return create_box(node, GTK_ORIENTATION_HORIZONTAL); }

bool center_create(Node& node) {
  create_box(node, GTK_ORIENTATION_HORIZONTAL);
  gtk_widget_set_halign(node.container.get(), GTK_ALIGN_CENTER);
  return true;
}

// A bottom shows while it holds something: a child that is not a slot, or a slot with children.
void show_bottom(Node& bottom) {
  bool visible = std::ranges::any_of(nodes::layout_children(bottom), [](Node* child) {
    return !is_side_slot(*child) || !nodes::layout_children(*child).empty();
  });
  gtk_widget_set_visible(bottom.outer.get(), visible);
}

void slot_update(Node& node) {
  auto align = update_box(node);
  resize_slot_widths(node);
  auto children = nodes::layout_children(node);
  bool center = node.kind_name == "center";
  for (auto* child : children) {
    if (!child->outer) continue;
    nodes::update_grow(*child);
    row_align(node, *child);
    auto* parent = gtk_widget_get_parent(child->outer.get());
    if (center && nodes::get_string(child->props, "max-width") && parent != nullptr &&
        g_object_get_data(G_OBJECT(parent), "ravu-max-width-role") != nullptr) {
      gtk_widget_set_halign(parent, GTK_ALIGN_CENTER);
    }
  }
  if (center) {
    gtk_widget_set_halign(node.container.get(),
                          align == GTK_ALIGN_FILL ? GTK_ALIGN_FILL : GTK_ALIGN_CENTER);
  }
  // The children of a bottom's slot decide whether the bottom shows.
  auto* holder = nodes::layout_parent(node);
  // Shown or hidden from here as well, so that a slot's change of children is enough without an
  // update of the bottom itself.
  if (holder != nullptr && holder->kind_name == "bottom" && holder->outer) show_bottom(*holder);
}

// An unmounted slot leaves its bar: the core takes widgets only out of content boxes, and a bar
// that outlives the slot (the window's own) would keep showing it.
void slot_destroy(Node& node) {
  // The place to leave is read from the widget tree, since these containers differ in how they let
  // go of a child. A title widget and a child of the between row are inside the header bar too, so
  // they have to be handled before the plain adw_header_bar_remove.
  auto* outer = node.outer.get();
  auto* parent = outer != nullptr ? gtk_widget_get_parent(outer) : nullptr;
  if (parent == nullptr) return;
  auto* bar_widget = gtk_widget_get_ancestor(outer, ADW_TYPE_HEADER_BAR);
  auto* bar = bar_widget != nullptr ? ADW_HEADER_BAR(bar_widget) : nullptr;
  if (bar != nullptr && adw_header_bar_get_title_widget(bar) == outer) {
    adw_header_bar_set_title_widget(bar, nullptr);
  } else if (bar != nullptr && parent == between_row(bar)) {
    gtk_box_remove(GTK_BOX(parent), outer);
  } else if (GTK_IS_CENTER_BOX(parent)) {
    auto* box = GTK_CENTER_BOX(parent);
    if (gtk_center_box_get_start_widget(box) == outer)
      gtk_center_box_set_start_widget(box, nullptr);
    if (gtk_center_box_get_center_widget(box) == outer)
      gtk_center_box_set_center_widget(box, nullptr);
    if (gtk_center_box_get_end_widget(box) == outer) gtk_center_box_set_end_widget(box, nullptr);
  } else if (GTK_IS_OVERLAY(parent) && gtk_overlay_get_child(GTK_OVERLAY(parent)) != outer) {
    gtk_overlay_remove_overlay(GTK_OVERLAY(parent), outer);
  } else if (bar != nullptr) {
    // Packed slots sit in a box inside the header bar, so removal goes through the bar and not the
    // direct parent.
    adw_header_bar_remove(bar, outer);
  } else if (auto* view = gtk_widget_get_ancestor(outer, ADW_TYPE_TOOLBAR_VIEW)) {
    adw_toolbar_view_remove(ADW_TOOLBAR_VIEW(view), outer);
  }
}

bool bottom_create(Node& node) {
  create_box(node, GTK_ORIENTATION_HORIZONTAL);
  auto* outer = node.outer.get();
  gtk_widget_add_css_class(outer, "toolbar");
  gtk_widget_add_css_class(outer, "ravu-native-root");
  gtk_widget_set_halign(node.container.get(), GTK_ALIGN_CENTER);
  // Read at creation alone, and toolbar_append picks overlay or docking from the mark; a later
  // change of the prop does not move the bottom.
  if (nodes::get_string(node.props, "floating") == "always") {
    gtk_widget_add_css_class(outer, "ravu-floating");
    g_object_set_data(G_OBJECT(outer), kFloatingKey, &node);
  }
  return true;
}

// A bottom with slots lays them out in a centre box: start, centre and end.
void bottom_append(Node& node, Node& child) {
  if (!is_side_slot(child)) {
    row_append(node, child);
    return;
  }
  // The first slot swaps the plain box for a centre box; later slots find it already there. inner
  // and container must both move to the new box, as bottom_update picks its path by the type of
  // container.
  if (!GTK_IS_CENTER_BOX(node.inner.get())) {
    gtk_box_remove(GTK_BOX(node.outer.get()), node.inner.get());
    auto* box = gtk_center_box_new();
    // When room is short the centre gives way before the start and end do.
    gtk_center_box_set_shrink_center_last(GTK_CENTER_BOX(box), false);
    gtk_widget_set_hexpand(box, true);
    gtk_box_append(GTK_BOX(node.outer.get()), box);
    node.inner = gtk::Ref<GtkWidget>::share(box);
    node.container = node.inner;
  }
  auto* box = GTK_CENTER_BOX(node.inner.get());
  auto* outer = child.outer.get();
  if (child.kind_name == "start") {
    gtk_center_box_set_start_widget(box, outer);
  } else if (child.kind_name == "center") {
    gtk_center_box_set_center_widget(box, outer);
  } else {
    gtk_center_box_set_end_widget(box, outer);
  }
}

void bottom_update(Node& node) {
  // slot_update is for a plain box. Once slots have turned the container into a centre box, just
  // the style is applied here, and the slots' own updates arrange their children.
  if (GTK_IS_BOX(node.container.get())) {
    slot_update(node);
  } else {
    nodes::apply_style(node, std::nullopt);
  }
  style::apply_design_classes(node.outer.get());
  show_bottom(node);
}

}  // namespace

bool is_bar_slot(const Node& node) { return is_side_slot(node) || node.kind_name == "bottom"; }

bool in_toolbar(const Node& node) {
  // Starts from the parent, so a toolbar slot does not count itself, while its descendants at any
  // depth do count.
  for (auto* up = node.parent; up != nullptr; up = up->parent) {
    if (toolbar_slot(up)) return true;
  }
  return false;
}

bool bar_text(const Node& node) { return toolbar_slot(nodes::layout_parent(node)); }

// Returns the widget itself when there is no width prop, else a new box holding it. The caller has
// to insert what comes back, since a wrapped widget already has a parent; resize_slot_widths later
// looks for the box as the parent of the child's outer widget.
GtkWidget* slot_width_wrapped(const Node& child, GtkWidget* widget) {
  int width = width_of(child);
  if (width < 0) return widget;
  auto* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  g_object_set_data(G_OBJECT(box), kSlotWidthKey, GINT_TO_POINTER(width));
  gtk_widget_set_layout_manager(
      box, gtk::lambda_layout(slot_width_measure, slot_width_allocate).release());
  gtk_box_append(GTK_BOX(box), widget);
  return box;
}

const nodes::Kind toolbar_kind{
    .name = "toolbar",
    .role = "toolbar",
    .create = toolbar_create,
    .update = toolbar_update,
    .append = toolbar_append,
    .agent_widget = toolbar_widget,
};
const nodes::Kind start_kind{.name = "start",
                             .create = slot_create,
                             .update = slot_update,
                             .destroy = slot_destroy,
                             .append = row_append};
const nodes::Kind center_kind{.name = "center",
                              .create = center_create,
                              .update = slot_update,
                              .destroy = slot_destroy,
                              .append = row_append};
const nodes::Kind end_kind{.name = "end",
                           .create = slot_create,
                           .update = slot_update,
                           .destroy = slot_destroy,
                           .append = row_append};
const nodes::Kind bottom_kind{.name = "bottom",
                              .create = bottom_create,
                              .update = bottom_update,
                              .destroy = slot_destroy,
                              .append = bottom_append};

}  // namespace ravu::native::kinds
