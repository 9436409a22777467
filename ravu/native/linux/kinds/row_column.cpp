/*
 * Builds row and column nodes as GTK boxes, puts their children in and reapplies sizes and
 * alignment when properties change. On append, a child is first offered to the popover and overlay
 * code; otherwise its outer widget may be wrapped for its width, is tagged with its node and goes
 * into the container. Width limits live as object data on the wrapper, where the custom layout
 * functions read them at each measure and allocate. Alignment comes after placing, because it
 * finds the wrapper through the widget's parent. The update functions repeat alignment only for
 * children that really sit inside the container.
 */
#include <algorithm>
#include <cmath>
#include <format>

#include <adwaita.h>

#include "ravu/native/linux/gtk/layout.hpp"
#include "ravu/native/linux/kinds/appear.hpp"
#include "ravu/native/linux/kinds/backdrop.hpp"
#include "ravu/native/linux/kinds/box.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/overlay.hpp"
#include "ravu/native/linux/kinds/press.hpp"
#include "ravu/native/linux/kinds/reveal.hpp"
#include "ravu/native/linux/kinds/surface.hpp"
#include "ravu/native/linux/kinds/toolbar.hpp"
#include "ravu/native/linux/kinds/watch.hpp"
#include "ravu/native/linux/kinds/zoom.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"

// Rows and columns: the general containers. A row lays its children along a horizontal axis (or a
// vertical one by its "direction"), a column along a vertical one; both wrap children that ask
// for a fixed or a maximum width.
namespace ravu::native::kinds {
namespace {

using nodes::get_bool;
using nodes::get_string;
using nodes::Node;

// Object data keys on a max-width wrapper: the role as a string, the fraction as a double, and a
// flag whose mere presence counts. The role key is also how aligned_widget recognises such a
// wrapper.
constexpr const char* kRoleKey = "ravu-max-width-role";
constexpr const char* kFractionKey = "ravu-width-fraction";
constexpr const char* kHugKey = "ravu-max-width-hug";

using style::rounded_metric;

// The width a max-width wrapper grants its child out of the offered width.
int granted_width(GtkWidget* wrapper, GtkWidget* child, int offered) {
  const auto* role = static_cast<const char*>(g_object_get_data(G_OBJECT(wrapper), kRoleKey));
  const auto* fraction =
      static_cast<const double*>(g_object_get_data(G_OBJECT(wrapper), kFractionKey));
  int width = offered;
  if (fraction != nullptr) width = static_cast<int>(std::floor(offered * *fraction));
  if (role != nullptr) {
    // A role without a metric gives -1 and sets no limit. With both a fraction and a role the
    // smaller width wins: 800 offered, a fraction of 0.5 and a limit of 300 give 300, while a
    // limit of 500 gives 400.
    auto limit = style::metric(std::format("width.{}", role), -1);
    if (limit >= 0) width = std::min(static_cast<int>(std::lround(limit)), width);
  }
  int minimum = 0;
  gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, nullptr, nullptr, nullptr);
  // The child's minimum beats both limits, since GTK widgets must not be allocated less than they
  // ask for.
  return std::max(width, minimum);
}

void fractional_measure(GtkWidget* wrapper, GtkOrientation orientation, int for_size, int* minimum,
                        int* natural) {
  auto* child = gtk_widget_get_first_child(wrapper);
  *minimum = *natural = 0;
  if (child == nullptr) return;
  if (orientation == GTK_ORIENTATION_VERTICAL) {
    // The height has to be measured for the width the child will really get, not for the one
    // offered. Otherwise text that wraps in the narrower width would report too few lines. A
    // negative size means no width is known and is passed on as -1.
    int width = for_size >= 0 ? granted_width(wrapper, child, for_size) : -1;
    gtk_widget_measure(child, orientation, width, minimum, natural, nullptr, nullptr);
    return;
  }
  gtk_widget_measure(child, orientation, for_size, minimum, natural, nullptr, nullptr);
  const auto* role = static_cast<const char*>(g_object_get_data(G_OBJECT(wrapper), kRoleKey));
  auto limit = role == nullptr ? -1 : style::metric(std::format("width.{}", role), -1);
  // The wrapper asks for the role's full width even if the child wants less, unless it hugs: with
  // a limit of 400 and a child whose natural width is 250, it asks for 400, or 250 when hugging.
  // The minimum stays the child's own, so the wrapper can still shrink. A fraction alone changes
  // nothing here, because it needs an offered width to apply to.
  if (limit >= 0) {
    int child_natural = *natural;
    *natural = std::max(static_cast<int>(std::lround(limit)), *minimum);
    if (g_object_get_data(G_OBJECT(wrapper), kHugKey) != nullptr) {
      *natural = std::min(*natural, child_natural);
    }
  }
}

void fractional_allocate(GtkWidget* wrapper, int width, int height, int baseline) {
  auto* child = gtk_widget_get_first_child(wrapper);
  if (child == nullptr) return;
  // The granted width can exceed the offered one through the child's minimum. The cap keeps the
  // spare width from going negative.
  int granted = std::min(granted_width(wrapper, child, width), width);
  int spare = width - granted;
  int x = 0;
  // The child's own alignment decides where the spare width goes; start and fill both leave the
  // child at 0.
  switch (gtk_widget_get_halign(child)) {
    case GTK_ALIGN_END: x = spare; break;
    case GTK_ALIGN_CENTER: x = spare / 2; break;
    default: break;
  }
  // Mirrors the position for right-to-left text: with 500 offered and 300 granted, a start-aligned
  // child moves from 0 to 200.
  if (gtk_widget_get_direction(wrapper) == GTK_TEXT_DIR_RTL) x = spare - x;
  GtkAllocation at{x, 0, granted, height};
  gtk_widget_size_allocate(child, &at, baseline);
}

// The child's widget, wrapped when it has a maximum width.
GtkWidget* max_width_wrapped(Node& child, GtkWidget* widget) {
  auto fraction = nodes::get_number(child.props, "max-width-fraction", 0);
  auto role = get_string(child.props, "max-width");
  // Only fractions above 0 and up to 1 count. Others, including the default 0 for a missing
  // property, are ignored.
  bool fractional = fraction > 0 && fraction <= 1;
  if (!fractional && !role) return widget;
  auto* wrapper = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  if (fractional) {
    // The wrapper owns heap copies of its limits, freed along with it, because the layout
    // functions read them long after this call has returned.
    g_object_set_data_full(G_OBJECT(wrapper), kFractionKey, g_memdup2(&fraction, sizeof fraction),
                           g_free);
  }
  if (role) {
    g_object_set_data_full(G_OBJECT(wrapper), kRoleKey, g_strndup(role->data(), role->size()),
                           g_free);
  }
  if (get_bool(child.props, "hug", false)) {
    g_object_set_data(G_OBJECT(wrapper), kHugKey, GINT_TO_POINTER(1));
  }
  // From here the box is only a parent for its single child: its own box layout is replaced by the
  // two functions above. The widget takes ownership of the layout manager, hence the release.
  gtk_widget_set_layout_manager(
      wrapper, gtk::lambda_layout(fractional_measure, fractional_allocate).release());
  gtk_box_append(GTK_BOX(wrapper), widget);
  return wrapper;
}

// Returns -1 when the child names no width, which callers test for. A named width without a metric
// falls back to 0 and so still counts as fixed.
int fixed_width(const Node& child) {
  auto width = get_string(child.props, "width");
  return width ? rounded_metric(std::format("width.{}", *width), 0) : -1;
}

GtkWidget* fixed_width_wrapped(Node& child, GtkWidget* widget) {
  int width = fixed_width(child);
  if (width < 0) return widget;
  auto* clamp = adw_clamp_new();
  adw_clamp_set_unit(ADW_CLAMP(clamp), ADW_LENGTH_UNIT_PX);
  // The maximum size is the upper bound and the size request below is the lower one, so together
  // they pin the width. The threshold equals the maximum so that the clamp does not start
  // tightening earlier.
  adw_clamp_set_maximum_size(ADW_CLAMP(clamp), width);
  adw_clamp_set_tightening_threshold(ADW_CLAMP(clamp), width);
  // Setting this explicitly stops an expanding child from making the clamp expand too.
  gtk_widget_set_hexpand(clamp, false);
  gtk_widget_set_overflow(clamp, GTK_OVERFLOW_HIDDEN);
  gtk_widget_set_size_request(clamp, width, -1);
  adw_clamp_set_child(ADW_CLAMP(clamp), widget);
  return clamp;
}

// The widget a child's maximum width wraps, when it has one, else its outer widget.
GtkWidget* aligned_widget(Node& child) {
  auto* outer = child.outer.get();
  auto* parent = gtk_widget_get_parent(outer);
  // A parent without the role key is an ordinary container, and aligning that would move its other
  // children as well. A wrapper made for a fraction alone is not returned either: the outer widget
  // keeps the alignment, which fractional_allocate reads when that widget is its direct child.
  if (get_string(child.props, "max-width") && parent != nullptr &&
      g_object_get_data(G_OBJECT(parent), kRoleKey) != nullptr) {
    return parent;
  }
  return outer;
}

// Names other than these three, "stretch" among them, give the caller's fallback.
GtkAlign align_named(std::optional<std::string_view> align, GtkAlign otherwise) {
  if (!align) return otherwise;
  if (*align == "start") return GTK_ALIGN_START;
  if (*align == "center") return GTK_ALIGN_CENTER;
  if (*align == "end") return GTK_ALIGN_END;
  return otherwise;
}

void column_align_child(Node& column, Node& child) {
  auto align = get_string(column.props, "align");
  // Without an "align" on the column, the child keeps whatever horizontal alignment it has.
  if (!align) return;
  gtk_widget_set_halign(aligned_widget(child), align_named(align, GTK_ALIGN_FILL));
}

void row_align_child(Node& row, Node& given) {
  auto& child = nodes::kept_inner(given);
  if (!child.outer) return;
  // A row laid out vertically aligns its children as a column does. The vertical alignment is
  // reset because an earlier horizontal pass may have centred the child.
  if (nodes::layout_vertical(row)) {
    gtk_widget_set_valign(child.outer.get(), GTK_ALIGN_FILL);
    column_align_child(row, child);
    return;
  }
  auto align = get_string(row.props, "align");
  GtkAlign valign = GTK_ALIGN_CENTER;
  // A scroll child takes the full height whatever the row's "align" says.
  if ((align && *align == "stretch") || child.kind_name == "scroll") {
    valign = GTK_ALIGN_FILL;
  } else {
    valign = align_named(align, GTK_ALIGN_CENTER);
    if (valign == GTK_ALIGN_FILL) valign = GTK_ALIGN_CENTER;
  }
  gtk_widget_set_valign(child.outer.get(), valign);
  // A row with a "direction" may have been vertical before, when "align" was applied horizontally.
  // Filling again removes that leftover.
  if (nodes::member(row.props, "direction") != nullptr && align) {
    gtk_widget_set_halign(aligned_widget(child), GTK_ALIGN_FILL);
  }
}

// Tells placed children from those that hang elsewhere, such as popovers, which the container must
// not align.
bool inside(GtkWidget* widget, GtkWidget* container) {
  return widget != nullptr && gtk_widget_is_ancestor(widget, container);
}

void update_height(Node& node) {
  auto height = get_string(node.props, "height");
  if (!height || !node.outer) return;
  // A height name without a metric falls back to -1, which to GTK means no requested height.
  gtk_widget_set_size_request(node.outer.get(), -1,
                              rounded_metric(std::format("height.{}", *height), -1));
}

void place_in_content(Node& node, Node& child, GtkWidget* placed) {
  // The tag goes on the outermost widget, wrapper included, so that a direct child of the
  // container leads back to its node.
  set_node_of(placed, kLayoutNodeKey, &child);
  auto* content = node.container.get();
  if (ADW_IS_WRAP_BOX(content)) {
    adw_wrap_box_append(ADW_WRAP_BOX(content), placed);
  } else {
    gtk_box_append(GTK_BOX(content), placed);
  }
}

// A box whose "focusable" is true is a stop of Tab and of the keys that stands for what it shows,
// such as a list's empty state; the keys it does not take go on to the window's shortcuts. The
// value may be bound: the box follows it as it changes.
void stop_update(Node& node) {
  if (nodes::emits(node, "press") || nodes::member(node.props, "focusable") == nullptr) return;
  const bool focusable = get_bool(node.props, "focusable", false);
  gtk_widget_set_focusable(node.outer.get(), focusable);
  // Its ring shows where the keys go, as a button's does.
  if (focusable) {
    gtk_widget_add_css_class(node.outer.get(), "ravu-key-stop");
  } else {
    gtk_widget_remove_css_class(node.outer.get(), "ravu-key-stop");
  }
}

void make_pressable(Node& node) {
  if (nodes::emits(node, "press")) press_button(node);
  stop_update(node);
  if (nodes::emits(node, "long-press")) press_gestures(node);
}

// A box that holds the keyboard is read by the name its "label" gives it.
void name_stop(Node& node) {
  if (nodes::emits(node, "press") || !get_bool(node.props, "focusable", false)) return;
  if (auto label = get_string(node.props, "label")) {
    // The label is a view without a guaranteed terminator, so it is copied into a string for the C
    // call. The final -1 ends the list of properties.
    gtk_accessible_update_property(GTK_ACCESSIBLE(node.outer.get()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   std::string(*label).c_str(), -1);
  }
}

// A context popover floats from the node's press widget instead of taking a place in its box.
// A popover parents itself to its anchor.
bool hang_context_popover(Node& node, Node& child) {
  // True means the child is dealt with and must not be put into the box; append stops there.
  if (child.kind_name == "popover") return true;
  if (child.kind_name != "context-popover") return false;
  attach_context_popover(node, child.outer.get());
  return true;
}

void install_appear(Node& node) {
  if (get_string(node.props, "appear") == "hover") appear_install(node);
}

bool row_create(Node& node) {
  create_box(node, GTK_ORIENTATION_HORIZONTAL);
  install_appear(node);
  if (get_bool(node.props, "wrap", false)) {
    // A wrapping row swaps its inner box for a wrap box. Both inner and container must point to
    // the new widget, since appending and updating go through the container. The swap happens at
    // creation, before there are children to move.
    gtk_box_remove(GTK_BOX(node.outer.get()), node.inner.get());
    auto* wrap = adw_wrap_box_new();
    gtk_box_append(GTK_BOX(node.outer.get()), wrap);
    node.inner = gtk::Ref<GtkWidget>::share(wrap);
    node.container = node.inner;
  }
  make_pressable(node);
  install_watches(node);
  return true;
}

bool column_create(Node& node) {
  create_box(node, GTK_ORIENTATION_VERTICAL);
  zoom_install(node);
  install_appear(node);
  make_card(node);
  backdrop_install(node);
  make_pressable(node);
  install_watches(node);
  return true;
}

void row_update(Node& node) {
  update_height(node);
  press_update(node);
  stop_update(node);
  bool horizontal = !nodes::layout_vertical(node);
  auto* content = node.container.get();
  if (nodes::member(node.props, "direction") != nullptr) {
    // A box under a layout of its own (weighted or grid) keeps no orientation to set.
    if (GTK_IS_ORIENTABLE(content) &&
        (!GTK_IS_BOX(content) || GTK_IS_ORIENTABLE(gtk_widget_get_layout_manager(content)))) {
      gtk_orientable_set_orientation(GTK_ORIENTABLE(content), horizontal
                                                                  ? GTK_ORIENTATION_HORIZONTAL
                                                                  : GTK_ORIENTATION_VERTICAL);
    }
    // The alignment from update_box belongs to the axis along which the children run, so it
    // changes sides with the direction. The other axis is filled, which also clears the value from
    // the previous direction.
    auto align = update_box(node);
    gtk_widget_set_halign(content, horizontal ? align : GTK_ALIGN_FILL);
    gtk_widget_set_valign(content, horizontal ? GTK_ALIGN_FILL : align);
  } else {
    gtk_widget_set_halign(content, update_box(node));
  }
  auto children = nodes::layout_children(node);
  auto gap = get_string(node.props, "gap");
  // Buttons and menus are joined only when there are at least two, the gap is "none" and nothing
  // else is among them. Two buttons and a text stay separate. It is worked out on each update, so
  // the class also goes away again.
  bool linked = children.size() >= 2 && gap && *gap == "none" &&
                std::ranges::all_of(children, [](Node* child) {
                  return child->kind_name == "button" || child->kind_name == "menu";
                });
  for (auto* child : children) {
    kept_sync(*child);
    if (horizontal) resize_fixed_width(*child);
    // Popovers and overlays are children of the node but not of this container, so alignment and
    // growth skip them.
    if (inside(child->outer.get(), content)) {
      row_align_child(node, *child);
      nodes::update_grow(*child);
    }
  }
  if (linked) {
    gtk_widget_add_css_class(content, "ravu-linked");
  } else {
    gtk_widget_remove_css_class(content, "ravu-linked");
  }
  paint_update(node, false);
}

void column_update(Node& node) {
  update_height(node);
  zoom_update(node);
  press_update(node);
  stop_update(node);
  name_stop(node);
  auto* content = node.container.get();
  // A column's children run vertically, so the alignment from update_box applies to that axis.
  gtk_widget_set_valign(content, update_box(node));
  for (auto* child : nodes::layout_children(node)) {
    kept_sync(*child);
    if (inside(child->outer.get(), content)) column_align_child(node, *child);
  }
  backdrop_update(node);
  surface_update(node);
}

}  // namespace

void resize_fixed_width(Node& given) {
  auto& child = nodes::kept_inner(given);
  int width = fixed_width(child);
  if (width < 0 || !child.outer) return;
  auto* parent = gtk_widget_get_parent(child.outer.get());
  // Only a clamp that already wraps the child is resized; none is created here. All three values
  // change together, because an old size request of 280 would keep a column of 240 from getting
  // narrower.
  if (parent != nullptr && ADW_IS_CLAMP(parent)) {
    adw_clamp_set_maximum_size(ADW_CLAMP(parent), width);
    adw_clamp_set_tightening_threshold(ADW_CLAMP(parent), width);
    gtk_widget_set_size_request(parent, width, -1);
  }
}

void row_append(Node& node, Node& child) {
  // These go first, as a child that floats or overlays must not get a width wrapper or a place in
  // the row.
  if (hang_context_popover(node, child) || place_overlay(node, child)) return;
  auto* sized = is_bar_slot(node) ? slot_width_wrapped(child, child.outer.get())
                                  : fixed_width_wrapped(child, child.outer.get());
  // The fixed width sits inside the maximum width: the container holds the max-width wrapper, that
  // holds the sized widget, and that the child's outer widget. Aligning comes last, once these
  // parents exist.
  place_in_content(node, child, max_width_wrapped(child, sized));
  row_align_child(node, child);
}

void row_align(Node& row, Node& child) { row_align_child(row, child); }

namespace {

void column_append(Node& node, Node& child) {
  if (hang_context_popover(node, child) || place_overlay(node, child)) return;
  // A corner badge sits beside the content, in the card's own layout.
  if (child.kind_name == "corner") {
    gtk_box_append(GTK_BOX(node.outer.get()), child.outer.get());
    return;
  }
  auto* placed = max_width_wrapped(child, child.outer.get());
  if (get_bool(node.props, "dividers", false)) {
    auto* divided = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_add_css_class(divided, "ravu-divided");
    if (auto gap = get_string(node.props, "gap")) {
      gtk_widget_add_css_class(divided, std::format("ravu-divided-{}", *gap).c_str());
    }
    gtk_box_append(GTK_BOX(divided), placed);
    // Hiding the child hides its divided box too, which would otherwise stay behind as an empty,
    // styled entry. The sync flag copies the current state at once, so a child hidden from the
    // start leaves nothing visible.
    g_object_bind_property(child.outer.get(), "visible", divided, "visible", G_BINDING_SYNC_CREATE);
    placed = divided;
  }
  place_in_content(node, child, placed);
  // With dividers, this aligns the child or its max-width wrapper inside the divided box. The box
  // itself keeps its default fill and so spans the column.
  column_align_child(node, child);
}

}  // namespace

const nodes::Kind row_kind{
    .name = "row",
    .name_prop = "label",
    .create = row_create,
    .update = row_update,
    .props_only = true,
    .append = row_append,
    .describe = press_describe,
    .agent_widget = press_agent_widget,
    .act = press_act,
};

const nodes::Kind column_kind{
    .name = "column",
    .name_prop = "label",
    .create = column_create,
    .update = column_update,
    .props_only = true,
    .append = column_append,
    .describe = press_describe,
    .agent_widget = press_agent_widget,
    .act = press_act,
};

}  // namespace ravu::native::kinds
