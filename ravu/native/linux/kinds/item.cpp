/*
 * Builds, lays out and updates the widgets of a list's rows and cards, and exposes them to the
 * node system through the `Kind` tables at the end. Creation fixes an item's widget tree from the
 * props of its owning list: whether there is a separator, an overlay or a selection mark.
 * Appending a child then relies on that tree to decide whether a menu floats in the overlay or
 * joins the row. Updates touch only sizes, visibility, margins and states. The pointers in
 * `ItemState` tie these steps together, and the overlay's position handler reads them at layout
 * time.
 */
#include <algorithm>
#include <cmath>
#include <format>

#include "ravu/native/linux/gtk/layout.hpp"
#include "ravu/native/linux/kinds/box.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/list.hpp"
#include "ravu/native/linux/kinds/list_state.hpp"
#include "ravu/native/linux/kinds/watch.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

// The parts of list rows: the "item" row with its unread dot, separator, floating menu and
// selection mark; "swipe", a name only; "swap", faces stacked in one place; and "heading", shown
// in a section header.
namespace ravu::native::kinds {
namespace {

using nodes::get_bool;
using nodes::get_string;
using nodes::member;

using style::rounded_metric;

// An item's own widgets besides its row box. All owned by the node's widgets.
struct ItemState : nodes::KindState {
  GtkWidget* dot = nullptr;
  // Null unless the item is a tile or its list asks for "menu-overlay" or "selection-mark";
  // `item_append` tests it before floating a menu.
  GtkWidget* overlay = nullptr;
  GtkWidget* separator = nullptr;
  // Also an overlay child; the position handler recognises it by comparing pointers with this
  // field.
  GtkWidget* mark = nullptr;
  // The handler captures the node by reference, so the connection must not outlive the node.
  gtk::Connection place_overlay;
};

// Null when the item has no owner or its owner is of another kind. Callers then treat it as a
// plain row with every list option off.
const Node* item_list(const Node& item) {
  const auto* list = item.instance_owner;
  return list != nullptr && list->kind_name == "list" ? list : nullptr;
}

bool list_flag(const Node& item, std::string_view name) {
  const auto* list = item_list(item);
  return list != nullptr && get_bool(list->props, name, false);
}

// Searches all descendants, but does not count the node itself.
bool nested_list(const Node& node) {
  return std::ranges::any_of(node.children, [](const auto& child) {
    return child->kind_name == "list" || nested_list(*child);
  });
}

// The row's content fills the box; the last child, the separator, is a line at its bottom that
// starts at the first child marked "ravu-separator-start".
GtkWidget* separator_start(GtkWidget* widget) {
  // Depth first, in child order. A hidden child is skipped with its whole subtree, so a marked
  // widget inside a hidden parent does not move the line.
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!gtk_widget_get_visible(child)) continue;
    if (gtk_widget_has_css_class(child, "ravu-separator-start")) return child;
    if (auto* found = separator_start(child)) return found;
  }
  return nullptr;
}

// Measures the content alone: the separator is laid over the bottom pixel and adds no height.
// Content 44 pixels tall gives a row of 44, with the line at y = 43.
void separated_measure(GtkWidget* box, GtkOrientation orientation, int for_size, int* minimum,
                       int* natural) {
  *minimum = *natural = 0;
  if (auto* content = gtk_widget_get_first_child(box)) {
    gtk_widget_measure(content, orientation, for_size, minimum, natural, nullptr, nullptr);
  }
}

void separated_allocate(GtkWidget* box, int width, int height, int baseline) {
  auto* content = gtk_widget_get_first_child(box);
  auto* line = gtk_widget_get_last_child(box);
  if (content == nullptr) return;
  GtkAllocation whole{0, 0, width, height};
  // The content is allocated before the marked child's bounds are read, since those bounds depend
  // on this allocation.
  gtk_widget_size_allocate(content, &whole, baseline);
  // With a single child, first and last are the same widget, which already has its place.
  if (line == nullptr || line == content) return;
  int start = 0, end = width;
  if (auto* marked = separator_start(content)) {
    graphene_rect_t bounds;
    if (gtk_widget_compute_bounds(marked, box, &bounds)) {
      // The line runs from the marked child's leading edge to the far side of the row. In a row
      // 300 wide, a child spanning 60 to 260 gives a line from 60 to 300 left to right, and from 0
      // to 260 right to left.
      if (gtk_widget_get_direction(box) == GTK_TEXT_DIR_RTL) {
        end = static_cast<int>(std::lround(bounds.origin.x + bounds.size.width));
      } else {
        start = static_cast<int>(std::lround(bounds.origin.x));
      }
    }
  }
  // The clamp keeps the width from going negative when the marked child begins beyond the end of
  // the row.
  GtkAllocation at{start, height - 1, std::max(end - start, 0), 1};
  gtk_widget_size_allocate(line, &at, -1);
}

void shelf_measure(GtkWidget* box, GtkOrientation orientation, int for_size, int* minimum,
                   int* natural) {
  *minimum = *natural = 0;
  auto* child = gtk_widget_get_first_child(box);
  if (child == nullptr) return;
  if (orientation == GTK_ORIENTATION_VERTICAL && for_size < 0) {
    // A height asked for without a width is answered for the child's minimum width, which is
    // written into `for_size` here. If that minimum is 160, the height returned is the one the
    // child needs at 160, not at its natural width.
    gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &for_size, nullptr, nullptr, nullptr);
  }
  gtk_widget_measure(child, orientation, for_size, minimum, natural, nullptr, nullptr);
}

void first_child_allocate(GtkWidget* box, int width, int height, int baseline) {
  if (auto* child = gtk_widget_get_first_child(box)) {
    GtkAllocation whole{0, 0, width, height};
    gtk_widget_size_allocate(child, &whole, baseline);
  }
}

// Depth first, so the earliest image in child order wins. Menus are skipped with everything in
// them, so that a menu's icon is not taken for the card's picture.
Node* first_image(Node& node) {
  for (auto& child : node.children) {
    if (!child->mounted || child->kind_name == "menu") continue;
    if (child->kind_name == "image" && child->inner) return child.get();
    if (auto* found = first_image(*child)) return found;
  }
  return nullptr;
}

// Finds which direct child menu an overlay widget belongs to; null for a widget that is no menu's
// outer one.
Node* overlay_menu(Node& item, GtkWidget* widget) {
  for (auto& child : item.children) {
    if (child->kind_name == "menu" && child->outer && child->outer.get() == widget) {
      return child.get();
    }
  }
  return nullptr;
}

// Answers the overlay's "get-child-position" signal. Returning true means `out` is filled in;
// false leaves the widget to GtkOverlay's own placement. The mark goes to the row's leading edge,
// a tile's menu to the corner of its picture, and a row's menu to the trailing edge.
gboolean place_item_overlay(Node& item, GtkOverlay* overlay, GtkWidget* widget, GdkRectangle* out) {
  auto* state = item.state_if<ItemState>();
  auto* self = GTK_WIDGET(overlay);
  bool rtl = gtk_widget_get_direction(self) == GTK_TEXT_DIR_RTL;
  int w = 0, h = 0;
  gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &w, nullptr, nullptr);
  // Measured for the natural width found just before, as the height may depend on the width.
  gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, w, nullptr, &h, nullptr, nullptr);
  if (state != nullptr && widget == state->mark) {
    auto* row = row_widget(item);
    // The mark is placed relative to the row, but `out` is in the overlay's coordinates, so the
    // overlay's origin within the row is subtracted. With the overlay at (12, 4) in a row of 300
    // by 48 and a mark of 20 by 20, left to right gives x = -12 and y = 14 - 4 = 10; right to left
    // gives x = 300 - 12 - 20 = 268.
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), at;
    if (row == nullptr || !gtk_widget_compute_point(self, row, &origin, &at)) return false;
    int row_width = gtk_widget_get_width(row);
    int x = rtl ? row_width - static_cast<int>(at.x) - w : -static_cast<int>(at.x);
    int y = (gtk_widget_get_height(row) - h) / 2 - static_cast<int>(at.y);
    *out = {x, y, w, h};
    return true;
  }
  int width = gtk_widget_get_width(self), height = gtk_widget_get_height(self);
  if (tile(item)) {
    // Starts as the whole overlay, which stays in use when the tile has no image or the picture's
    // bounds cannot be computed.
    graphene_rect_t art =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    if (auto* image = first_image(item)) {
      if (auto* picture = gtk_widget_get_first_child(image->inner.get())) {
        graphene_rect_t bounds;
        if (gtk_widget_compute_bounds(picture, self, &bounds)) art = bounds;
      }
    }
    int gap = rounded_metric("gap.tight");
    // Sets the menu inside the picture's lower right corner. For a picture of 160 by 160 at the
    // origin, a menu of 32 by 32 and a gap of 4, both x and y are 124.
    int x = static_cast<int>(std::lround(art.origin.x + art.size.width)) - w - gap;
    int y = static_cast<int>(std::lround(art.origin.y + art.size.height)) - h - gap;
    *out = {x, y, w, h};
    return true;
  }
  int x = rtl ? 0 : width - w;
  auto* menu = overlay_menu(item, widget);
  if (menu != nullptr && style::prop_is(menu->props, "overlay-align", "top")) {
    *out = {x, 0, w, h};
  } else {
    // The menu gets up to twice its natural height, but never more than the row has, and is
    // centred. A menu 24 tall gets 48 at y = 6 in a row of 60, and 30 at y = 0 in a row of 30.
    int tall = std::min(height, 2 * h);
    *out = {x, (height - tall) / 2, w, tall};
  }
  return true;
}

bool item_create(Node& node) {
  if (!create_box(node, GTK_ORIENTATION_HORIZONTAL)) return false;
  auto& state = node.state_as<ItemState>();
  auto* outer = node.outer.get();
  auto* layout = node.inner.get();
  const auto* list = item_list(node);
  bool is_tile = tile(node);
  if (list_flag(node, "separators")) {
    // GtkBox keeps this setting in its box layout manager, so the call must come before that
    // manager is replaced below.
    gtk_box_set_homogeneous(GTK_BOX(outer), false);
    state.separator = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_widget_add_css_class(state.separator, "ravu-row-separator");
    gtk_widget_set_can_target(state.separator, false);
    // Must be the last child of the outer box: `separated_allocate` takes the last child as the
    // line.
    gtk_box_append(GTK_BOX(outer), state.separator);
    // The widget takes ownership of the layout manager, hence the `release()`.
    gtk_widget_set_layout_manager(outer, gtk::lambda_layout(separated_measure, separated_allocate,
                                                            GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH)
                                             .release());
  }
  // Tiles get no selection mark, even when their list asks for one.
  bool marked = !is_tile && list_flag(node, "selection-mark");
  if (is_tile || list_flag(node, "menu-overlay") || marked) {
    // Removing the layout drops the box's reference to it; this extra one keeps it alive until the
    // overlay has taken it.
    g_object_ref(layout);
    gtk_box_remove(GTK_BOX(outer), layout);
    state.overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(state.overlay), layout);
    g_object_unref(layout);
    // Prepended so that the overlay is the first child, the one the custom layouts treat as
    // content, and any separator stays last.
    gtk_box_prepend(GTK_BOX(outer), state.overlay);
    state.place_overlay = gtk::Connection::connect(
        state.overlay, "get-child-position",
        [&node](GtkOverlay* overlay, GtkWidget* widget, GdkRectangle* out) -> gboolean {
          return place_item_overlay(node, overlay, widget, out);
        });
    if (marked) {
      state.mark = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
      gtk_accessible_update_property(GTK_ACCESSIBLE(state.mark), GTK_ACCESSIBLE_PROPERTY_LABEL, "",
                                     -1);
      gtk_widget_add_css_class(state.mark, "ravu-selection-mark");
      // Lets clicks pass through the mark to what lies beneath it.
      gtk_widget_set_can_target(state.mark, false);
      gtk_overlay_add_overlay(GTK_OVERLAY(state.overlay), state.mark);
    }
  }
  // Replaces any layout manager set above, as a widget has only one.
  if (is_tile && list != nullptr && style::prop_is(list->props, "orientation", "horizontal")) {
    gtk_widget_set_layout_manager(outer, gtk::lambda_layout(shelf_measure, first_child_allocate,
                                                            GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH)
                                             .release());
  }
  state.dot =
      GTK_WIDGET(g_object_new(GTK_TYPE_IMAGE, "icon-name", "media-record-symbolic",
                              "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
  gtk_widget_add_css_class(state.dot, "ravu-unread");
  gtk_widget_add_css_class(state.dot, "accent");
  gtk_widget_set_valign(state.dot, GTK_ALIGN_CENTER);
  gtk_box_append(GTK_BOX(layout), state.dot);
  gtk_widget_add_css_class(outer, "ravu-item");
  if (nodes::emits(node, "hover")) hover_watch(node);
  return true;
}

void item_update(Node& node) {
  auto* state = node.state_if<ItemState>();
  if (state == nullptr) return;
  update_row_hover(node);
  const auto* unread = member(node.props, "unread");
  // Without a size in the design the dot takes the theme's icon size.
  int size = rounded_metric("unread.size");
  gtk_image_set_pixel_size(GTK_IMAGE(state->dot), size > 0 ? size : -1);
  gtk_widget_set_margin_end(state->dot, rounded_metric("gap.control"));
  // The dot is shown whenever "unread" is a boolean, and the opacity below tells true from false.
  // With `unread: false` it is transparent but still takes its space, so the text lines up with
  // that of unread rows. Without the prop it is hidden and takes none.
  gtk_widget_set_visible(state->dot, unread != nullptr && unread->is_bool());
  gtk_widget_set_opacity(state->dot, get_bool(node.props, "unread", false) ? 1 : 0);
  gtk_accessible_update_state(GTK_ACCESSIBLE(node.outer.get()), GTK_ACCESSIBLE_STATE_DISABLED,
                              !node.enabled, -1);
  for (auto* child : nodes::layout_children(node)) {
    // The prop names a metric, not a number: "time" looks up "width.time". The result is a minimum
    // width; -1 leaves the height unforced.
    if (auto width = get_string(child->props, "width")) {
      gtk_widget_set_size_request(child->outer.get(),
                                  rounded_metric(std::format("width.{}", *width)), -1);
    }
  }
  auto* item = bound_list_item(node);
  // Interaction and description are set only while the row has a list item bound to it; the rest
  // of the update applies either way.
  if (item != nullptr) set_row_interaction(item, node);
  // A row that holds another list at any depth gets extra space below it.
  if (item_list(node) != nullptr && !tile(node) && nested_list(node)) {
    gtk_widget_set_margin_bottom(node.outer.get(), rounded_metric("gap.section"));
  }
  if (item != nullptr) update_item_description(node);
  update_box(node);
}

// Sends the child to one of two places: a floating menu goes into the overlay and returns early,
// and anything else goes into the row's container. Only that second path centres the child and
// settles how it expands.
void item_append(Node& node, Node& child) {
  auto* state = node.state_if<ItemState>();
  auto* placed = child.outer.get();
  const auto* list = item_list(node);
  bool menu = child.kind_name == "menu";
  if (state != nullptr && state->overlay != nullptr && menu && tile(node)) {
    gtk_overlay_add_overlay(GTK_OVERLAY(state->overlay), placed);
    gtk_widget_add_css_class(child.inner.get(), "ravu-card-menu");
    return;
  }
  // The overlay alone is not enough to go by, since it may exist just for the selection mark;
  // without "menu-overlay" the menu still goes into the row.
  if (state != nullptr && state->overlay != nullptr && menu && list_flag(node, "menu-overlay")) {
    gtk_overlay_add_overlay(GTK_OVERLAY(state->overlay), placed);
    if (child.outer != child.inner) gtk_box_set_homogeneous(GTK_BOX(node.outer.get()), true);
    gtk_widget_add_css_class(child.inner.get(), "ravu-row-menu");
    gtk_widget_add_css_class(child.inner.get(), "ravu-row-menu-floating");
    return;
  }
  gtk_widget_set_valign(placed, GTK_ALIGN_CENTER);
  gtk_box_append(GTK_BOX(node.container.get()), placed);
  if (!menu) {
    // A fixed-width column keeps its width. The others share the rest of the row, unless some of
    // them grow: those then take it by their weights, so that a time after a growing column ends
    // the row. A tile's content fills its card: its width is the least the card may be.
    bool grows = nodes::grow_weight(child) > 0;
    // The shares are settled anew as each child arrives. In a plain row, a title without a weight
    // first expands; a column with weight 1 then turns the title's expansion off and takes the
    // room; a time appended after that finds a growing sibling and does not expand.
    bool sibling_grows = false;
    for (auto* sibling : nodes::layout_children(node)) {
      if (sibling == &child || sibling->kind_name == "menu") continue;
      if (nodes::grow_weight(*sibling) > 0) {
        sibling_grows = true;
      } else if (grows) {
        gtk_widget_set_hexpand(sibling->outer.get(), false);
      }
    }
    gtk_widget_set_hexpand(
        placed, tile(node) || (!get_string(child.props, "width") && (grows || !sibling_grows)));
    if (grows) update_box(node);
    return;
  }
  gtk_widget_add_css_class(child.inner.get(), "ravu-row-menu");
  // The value becomes part of the class name: "wide" gives "ravu-menu-gap-wide".
  if (auto gap = list == nullptr ? std::nullopt : get_string(list->props, "menu-gap")) {
    gtk_widget_add_css_class(child.inner.get(), std::format("ravu-menu-gap-{}", *gap).c_str());
  }
}

GtkWidget* item_widget(Node& node) { return row_widget(node); }

void item_state(Node& node, nodes::AgentState& out) {
  auto* item = bound_list_item(node);
  auto* list = node.instance_owner;
  auto* state = list == nullptr ? nullptr : list_state_if(*list);
  // Leaves `out.selected` untouched when the row is unbound or its list has no selection to speak
  // of, rather than reporting the row as unselected.
  if (item == nullptr || state == nullptr || !state->selection ||
      GTK_IS_NO_SELECTION(state->selection.get())) {
    return;
  }
  out.selected = gtk_list_item_get_selected(item);
}

// Returns an error text, or nothing on success. Clicks and the context menu are dealt with here,
// and every other action is passed on to `activate_act`.
std::optional<std::string> item_act(nodes::Act& act, std::string_view action,
                                    const json::Object& args, bool& handled) {
  auto& node = *act.node;
  if (action == "click" || action == "double-click") {
    handled = true;
    click_row(node, action == "double-click");
    nodes::act_after(act, nullptr, nullptr);
    return std::nullopt;
  }
  if (action == "context-click") {
    // Set before the menu is tried, so a row without one counts as handled and yields the error
    // text below.
    handled = true;
    if (!node.mounted || !popup_row_menu(node)) {
      return std::format("listitem '{}' has no context menu", act.ref);
    }
    nodes::act_after(act, nullptr, nullptr);
    return std::nullopt;
  }
  return nodes::activate_act(act, action, args, handled);
}

// Swap: every visible face takes the whole box; the style sheet decides which one shows.
void swap_measure(GtkWidget* box, GtkOrientation orientation, int for_size, int* minimum,
                  int* natural) {
  *minimum = *natural = 0;
  // Takes the largest minimum and natural size among the faces, so the box need not resize when
  // the style sheet switches between them. Faces with natural widths of 40 and 64 give 64.
  for (auto* child = gtk_widget_get_first_child(box); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    // Skips hidden children and those with a surface of their own, such as popovers;
    // `swap_allocate` must skip the same ones.
    if (!gtk_widget_should_layout(child)) continue;
    int child_min = 0, child_nat = 0;
    gtk_widget_measure(child, orientation, for_size, &child_min, &child_nat, nullptr, nullptr);
    *minimum = std::max(*minimum, child_min);
    *natural = std::max(*natural, child_nat);
  }
}

void swap_allocate(GtkWidget* box, int width, int height, int baseline) {
  for (auto* child = gtk_widget_get_first_child(box); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!gtk_widget_should_layout(child)) continue;
    GtkAllocation whole{0, 0, width, height};
    gtk_widget_size_allocate(child, &whole, baseline);
  }
}

bool swap_create(Node& node) {
  auto* box = nodes::accessible_box_new(node, GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_layout_manager(box, gtk::lambda_layout(swap_measure, swap_allocate).release());
  gtk_widget_add_css_class(box, "ravu-swap");
  // One widget serves as outer, inner and container, so faces are appended directly to the box
  // that has the stacking layout.
  node.outer = gtk::Ref<GtkWidget>::share(box);
  node.inner = node.outer;
  node.container = node.outer;
  return true;
}

// The first child is the face at rest and every later one counts as active, so the order of the
// children matters.
void swap_append(Node& node, Node& child) {
  gtk_widget_add_css_class(child.outer.get(),
                           child.index == 0 ? "ravu-swap-rest" : "ravu-swap-active");
  gtk_box_append(GTK_BOX(node.container.get()), child.outer.get());
}

// Only toggles the class that the style sheet goes by; both faces stay in place.
void swap_update(Node& node) {
  if (get_bool(node.props, "over", false)) {
    gtk_widget_add_css_class(node.outer.get(), "ravu-swap-over");
  } else {
    gtk_widget_remove_css_class(node.outer.get(), "ravu-swap-over");
  }
}

bool heading_create(Node& node) {
  auto* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(box, "ravu-heading");
  node.outer = gtk::Ref<GtkWidget>::share(box);
  node.inner = node.outer;
  node.container = node.outer;
  return true;
}

// A parent box holds its own reference to the heading, so the heading is taken out of it here;
// otherwise it would stay on display after its node is gone. A heading with no parent, or one that
// is not a GtkBox, is left as it is.
void heading_destroy(Node& node) {
  auto* box = node.outer.get();
  if (box == nullptr) return;
  if (auto* header = gtk_widget_get_parent(box); header != nullptr && GTK_IS_BOX(header)) {
    gtk_box_remove(GTK_BOX(header), box);
  }
}

}  // namespace

// An item is a tile when its list is horizontal or has at least one column: `columns` of 3 makes
// tiles, while 0 or no value in a vertical list makes plain rows. Creation, appending and overlay
// placement all branch on this, and the overlay is built only at creation, so they rely on the
// answer staying the same.
bool tile(const Node& node) {
  if (node.kind_name != "item") return false;
  const auto* list = item_list(node);
  if (list == nullptr) return false;
  auto columns = nodes::as_u32(member(list->props, "columns"));
  return style::prop_is(list->props, "orientation", "horizontal") || (columns && *columns > 0);
}

const nodes::Kind item_kind{
    .name = "item",
    .role = "listitem",
    .create = item_create,
    .update = item_update,
    .props_only = true,
    .append = item_append,
    .agent_widget = item_widget,
    .agent_state = item_state,
    .act = item_act,
};

const nodes::Kind swipe_kind{
    .name = "swipe",
    .props_only = true,
};

const nodes::Kind swap_kind{
    .name = "swap",
    .create = swap_create,
    .update = swap_update,
    .props_only = true,
    .append = swap_append,
};

const nodes::Kind heading_kind{
    .name = "heading",
    .create = heading_create,
    .destroy = heading_destroy,
};

}  // namespace ravu::native::kinds
