/*
 * Builds a node's content box and decides how GTK sizes and places the children in it. create_box
 * makes the widgets, and update_box, which needs them, then picks a grid, a weighted layout or
 * GTK's plain box layout from the node's properties. For the first two it ties the node to the
 * widget under a key, and GTK's later measure and allocate calls find the node again through that
 * key and read its properties afresh, so a property change needs a queued resize rather than a new
 * layout. Measuring and allocating share weighted_sizes and grid_columns, which keeps the sizes
 * promised to GTK in step with the sizes handed out.
 */
#include "ravu/native/linux/kinds/box.hpp"

#include <algorithm>
#include <cmath>
#include <format>
#include <memory>

#include <adwaita.h>

#include "ravu/native/linux/gtk/callback.hpp"
#include "ravu/native/linux/gtk/layout.hpp"
#include "ravu/native/linux/gtk/widget_type.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"

namespace ravu::native::kinds {
namespace {

using nodes::get_string;
using nodes::Node;

constexpr const char* kGridKey = "ravu-grid-box";

using style::rounded_metric;

// Whether the widget was given a node under the key, live or not.
bool has_node(GtkWidget* widget, const char* key) {
  // Looks at the stored data rather than the node behind it, so update_box can tell that a layout
  // was installed without depending on whether the weak reference still resolves.
  return g_object_get_data(G_OBJECT(widget), key) != nullptr;
}

// A row laid out vertically ignores the mode, so its growing children keep their minimum and
// natural sizes.
bool proportional(const Node& node) {
  auto mode = get_string(node.props, "grow-mode");
  return mode && *mode == "proportional" &&
         !(node.kind_name == "row" && nodes::layout_vertical(node));
}

bool reversed(const Node& node) {
  auto direction = get_string(node.props, "direction");
  return node.kind_name == "row" && direction &&
         (*direction == "horizontal-reverse" || *direction == "vertical-reverse");
}

// The order of the checks matters. A fixed "width" in a horizontal row wins over growing, then a
// positive grow weight counts, and a child with neither falls back to GTK's expand flag as weight
// 1.
double widget_weight(GtkWidget* child, GtkOrientation orientation) {
  auto* node = node_of(child, kLayoutNodeKey);
  if (node != nullptr) {
    auto& inner = nodes::kept_inner(*node);
    auto* owner = nodes::layout_owner(inner);
    if (owner != nullptr && owner->kind_name == "row" && !nodes::layout_vertical(*owner) &&
        get_string(inner.props, "width")) {
      return 0;
    }
    if (auto weight = nodes::grow_weight(inner); weight > 0) return weight;
  }
  return gtk_widget_compute_expand(child, orientation) ? 1 : 0;
}

using gtk::laid_out;

GtkOrientation axis_of(const Node& node) {
  return nodes::layout_vertical(node) ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL;
}

GtkOrientation other(GtkOrientation orientation) {
  return orientation == GTK_ORIENTATION_HORIZONTAL ? GTK_ORIENTATION_VERTICAL
                                                   : GTK_ORIENTATION_HORIZONTAL;
}

// The size passed in is the one across the axis, with -1 for none given. The result has one entry
// per child in the same order, which callers rely on when they index the sizes by child.
std::vector<Request> requests(const Node& node, const std::vector<GtkWidget*>& children,
                              int for_size) {
  auto axis = axis_of(node);
  std::vector<Request> out;
  for (auto* child : children) {
    Request request;
    gtk_widget_measure(child, axis, for_size, &request.minimum, &request.natural, nullptr, nullptr);
    request.weight = widget_weight(child, axis);
    out.push_back(request);
  }
  return out;
}

// Along the axis the children's sizes add up with the gaps; across it the largest child decides. A
// box whose node is gone measures as zero.
void weighted_measure(GtkWidget* box, GtkOrientation orientation, int for_size, int* minimum,
                      int* natural) {
  *minimum = *natural = 0;
  auto* node = node_of(box, kWeightedKey);
  if (node == nullptr) return;
  auto children = laid_out(box);
  int spacing = box_spacing(*node);
  // Counting at least one child keeps an empty box at zero gaps instead of a negative one.
  int gaps = spacing * (std::max<int>(static_cast<int>(children.size()), 1) - 1);
  bool by_weight = proportional(*node);
  auto axis = axis_of(*node);
  if (orientation == axis) {
    for (auto* child : children) {
      int size = for_size;
      // Under proportional growth a child can be offered less than it needs, while GTK expects a
      // child to be measured for no less than its minimum. The size is therefore raised to that
      // minimum first.
      if (by_weight && size >= 0) {
        int across = 0;
        gtk_widget_measure(child, other(axis), -1, &across, nullptr, nullptr, nullptr);
        size = std::max(size, across);
      }
      int child_min = 0, child_nat = 0;
      gtk_widget_measure(child, axis, size, &child_min, &child_nat, nullptr, nullptr);
      // A proportionally growing child adds nothing to the box's minimum, matching weighted_sizes,
      // which starts such a child at zero. Its natural size still counts, so the box asks for
      // enough room when there is some.
      if (!(by_weight && widget_weight(child, axis) > 0)) *minimum += child_min;
      *natural += child_nat;
    }
    *minimum += gaps;
    *natural += gaps;
  } else {
    std::vector<int> shares;
    // A child's height depends on the width it will really get, so the row's width is divided
    // first, from the same unconstrained requests that weighted_allocate uses. Otherwise a
    // wrapping text could be measured at one width and drawn at another. In the other cases the
    // shares stay empty and the children are measured for the size given.
    if (axis == GTK_ORIENTATION_HORIZONTAL && for_size >= 0) {
      shares = weighted_sizes(requests(*node, children, -1), for_size, spacing, by_weight);
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
      int size = shares.empty() ? for_size : shares[i];
      if (by_weight && size >= 0) {
        int along = 0;
        gtk_widget_measure(children[i], axis, -1, &along, nullptr, nullptr, nullptr);
        size = std::max(size, along);
      }
      int child_min = 0, child_nat = 0;
      gtk_widget_measure(children[i], orientation, size, &child_min, &child_nat, nullptr, nullptr);
      *minimum = std::max(*minimum, child_min);
      *natural = std::max(*natural, child_nat);
    }
  }
  *natural = std::max(*natural, *minimum);
}

void weighted_allocate(GtkWidget* box, int width, int height, int) {
  auto* node = node_of(box, kWeightedKey);
  if (node == nullptr) return;
  auto children = laid_out(box);
  int spacing = box_spacing(*node);
  bool vertical = nodes::layout_vertical(*node);
  int length = vertical ? height : width;
  int across = vertical ? width : height;
  // A row asks its children for their widths at no given height, as it measured them: a wrapping
  // text asked for its width at a row's height answers the width of a text broken over lines.
  auto sizes = weighted_sizes(requests(*node, children, vertical ? across : -1), length, spacing,
                              proportional(*node));
  bool flip = reversed(*node);
  if (vertical) {
    auto direction = get_string(node->props, "direction");
    bool from_bottom = direction && *direction == "vertical-reverse";
    // From the bottom, y starts at the lower edge and each child's size is taken off before it is
    // placed. With height 100, sizes 30 and 20 and spacing 10, the children land at y 70 and y 40.
    int y = from_bottom ? height : 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (from_bottom) y -= sizes[i];
      GtkAllocation at{0, y, width, sizes[i]};
      gtk_widget_size_allocate(children[i], &at, -1);
      y = from_bottom ? y - spacing : y + sizes[i] + spacing;
    }
    return;
  }
  bool rtl = gtk_widget_get_direction(box) == GTK_TEXT_DIR_RTL;
  // Right-to-left text and a reversed row each turn the drawing order round, so the two together
  // cancel out and the first child stands at the left again.
  bool left_to_right = rtl == flip;
  int x = left_to_right ? 0 : width;
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (!left_to_right) x -= sizes[i];
    GtkAllocation at{x, 0, sizes[i], height};
    gtk_widget_size_allocate(children[i], &at, -1);
    x = left_to_right ? x + sizes[i] + spacing : x - spacing;
  }
}

// A missing, unreadable or zero "columns" counts as one. The row loops below step by this count
// and would not end at zero.
int grid_count(const Node& node) {
  return static_cast<int>(
      std::max<std::uint32_t>(nodes::as_u32(nodes::member(node.props, "columns")).value_or(1), 1));
}

void grid_measure(GtkWidget* box, GtkOrientation orientation, int for_size, int* minimum,
                  int* natural) {
  *minimum = *natural = 0;
  auto* node = node_of(box, kGridKey);
  if (node == nullptr) return;
  int n = grid_count(*node);
  int spacing = box_spacing(*node);
  auto children = laid_out(box);
  if (orientation == GTK_ORIENTATION_HORIZONTAL) {
    // Columns are equally wide, so the widest child sets the width of them all. Every column
    // counts even when there are fewer children than columns.
    int largest_min = 0, largest_nat = 0;
    for (auto* child : children) {
      int child_min = 0, child_nat = 0;
      gtk_widget_measure(child, orientation, -1, &child_min, &child_nat, nullptr, nullptr);
      largest_min = std::max(largest_min, child_min);
      largest_nat = std::max(largest_nat, child_nat);
    }
    *minimum = n * largest_min + spacing * (n - 1);
    *natural = std::max(n * largest_nat + spacing * (n - 1), *minimum);
    return;
  }
  int width = for_size;
  // With no width given, the heights are worked out at the grid's own natural width, since
  // wrapping children need some width to answer for.
  if (width < 0) {
    int ignored = 0;
    grid_measure(box, GTK_ORIENTATION_HORIZONTAL, -1, &ignored, &width);
  }
  auto columns = grid_columns(n, width, spacing);
  // The last row may be short, so the inner loop checks the child index as well as the column.
  for (std::size_t row = 0; row * n < children.size(); ++row) {
    int row_min = 0, row_nat = 0;
    for (int i = 0; i < n && row * n + i < children.size(); ++i) {
      int child_min = 0, child_nat = 0;
      gtk_widget_measure(children[row * n + i], orientation, columns[i].width, &child_min,
                         &child_nat, nullptr, nullptr);
      row_min = std::max(row_min, child_min);
      row_nat = std::max(row_nat, child_nat);
    }
    // Spacing goes between rows, so the first row adds none.
    if (row > 0) {
      *minimum += spacing;
      *natural += spacing;
    }
    *minimum += row_min;
    *natural += row_nat;
  }
  *natural = std::max(*natural, *minimum);
}

void grid_allocate(GtkWidget* box, int width, int, int) {
  auto* node = node_of(box, kGridKey);
  if (node == nullptr) return;
  int n = grid_count(*node);
  int spacing = box_spacing(*node);
  auto children = laid_out(box);
  auto columns = grid_columns(n, width, spacing);
  bool rtl = gtk_widget_get_direction(box) == GTK_TEXT_DIR_RTL;
  int y = 0;
  for (std::size_t row = 0; row * n < children.size(); ++row) {
    int tallest = 0;
    for (int i = 0; i < n && row * n + i < children.size(); ++i) {
      auto* child = children[row * n + i];
      int child_nat = 0;
      gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, columns[i].width, nullptr, &child_nat,
                         nullptr, nullptr);
      // Right-to-left mirrors the column within the full width: in a width of 100, a first column
      // at x 0 and 27 wide moves to x 73.
      int x = rtl ? width - columns[i].x - columns[i].width : columns[i].x;
      // A child gets its own natural height, not the row's, so a shorter one sits at the top of
      // its row and the tallest sets where the next row begins.
      GtkAllocation at{x, y, columns[i].width, child_nat};
      gtk_widget_size_allocate(child, &at, -1);
      tallest = std::max(tallest, child_nat);
    }
    y += tallest + spacing;
  }
}

// Decides the alignment update_box answers: one growing child is enough to make the content box
// fill its length, as there would be no spare room to share otherwise.
bool any_grows(Node& node) {
  return std::ranges::any_of(nodes::layout_children(node), [](Node* child) {
    return nodes::grow_weight(nodes::kept_inner(*child)) > 0;
  });
}

// True for what GTK's plain box layout cannot do: proportional sizes, a reversed order and numeric
// weights. A "grow" that is not a finite number above zero does not ask for the weighted layout
// here.
bool needs_weighted(Node& node) {
  if (proportional(node) || reversed(node)) return true;
  return std::ranges::any_of(nodes::layout_children(node), [](Node* child) {
    const auto* grow = nodes::member(nodes::kept_inner(*child).props, "grow");
    auto weight = grow == nullptr ? std::nullopt : nodes::number_of(*grow);
    return weight && std::isfinite(*weight) && *weight > 0;
  });
}

// A missing value means the start; a value other than "start" or "center" is taken as the end.
GtkAlign justify(const Node& node) {
  auto value = get_string(node.props, "justify");
  if (!value || *value == "start") return GTK_ALIGN_START;
  return *value == "center" ? GTK_ALIGN_CENTER : GTK_ALIGN_END;
}

// The content box: a box whose Tab order is the node order, the order its children are drawn in
// (left to right in a row, top to bottom in a column), also when a reversed row draws them from
// the end edge. The toolkit's own order compares the children's middles, so a button half a pixel
// shorter than the text beside it would come first.
struct LayoutBox {};

// The focus handler of GTK's own box, kept by layout_box_class_init for the cases that
// layout_box_focus leaves to it.
gboolean (*plain_box_focus)(GtkWidget*, GtkDirectionType) = nullptr;

// Takes over Tab in both directions under the weighted layout, where the key is set; arrow keys
// and boxes without a live node go to nodes::focus_box with GTK's handler.
gboolean layout_box_focus(GtkWidget* box, GtkDirectionType direction) {
  auto* node = node_of(box, kWeightedKey);
  bool tab = direction == GTK_DIR_TAB_FORWARD || direction == GTK_DIR_TAB_BACKWARD;
  if (node == nullptr || !tab) {
    return nodes::focus_box(box, direction, plain_box_focus);
  }
  bool forward = direction == GTK_DIR_TAB_FORWARD;
  auto* current = gtk_widget_get_focus_child(box);
  // The child that holds the focus is asked first, so Tab can move between stops inside it before
  // it leaves for a sibling.
  if (current != nullptr && gtk_widget_child_focus(current, direction)) return true;
  auto next = [forward](GtkWidget* widget) {
    return forward ? gtk_widget_get_next_sibling(widget) : gtk_widget_get_prev_sibling(widget);
  };
  auto* child = current != nullptr ? next(current)
                : forward          ? gtk_widget_get_first_child(box)
                                   : gtk_widget_get_last_child(box);
  for (; child != nullptr; child = next(child)) {
    if (gtk_widget_child_focus(child, direction)) return true;
  }
  // False tells GTK that no stop is left in this direction, so the focus can move on out of the
  // box.
  return false;
}

void layout_box_class_init(GtkWidgetClass* widget_class) {
  // Peeking suffices because GObject initialises a parent class before its subclass, so the class
  // of GtkBox already exists here.
  plain_box_focus = GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_BOX))->focus;
  widget_class->focus = layout_box_focus;
}

GType layout_box_type() {
  return gtk::widget_type<LayoutBox>("RavuLayoutBox", GTK_TYPE_BOX, &layout_box_class_init);
}

}  // namespace

using WeakNode = std::weak_ptr<Node>;

void set_node_of(GtkWidget* widget, const char* key, Node* node) {
  if (node == nullptr) {
    g_object_set_data(G_OBJECT(widget), key, nullptr);
    return;
  }
  // The widget's data owns the boxed weak pointer, and GObject destroys it when the key is set
  // again or cleared, or when the widget is finalised. The node must already be held by a shared
  // pointer, or the weak one would be empty from the start.
  g_object_set_data_full(G_OBJECT(widget), key, gtk::Boxed<WeakNode>::make(node->weak_from_this()),
                         &gtk::Boxed<WeakNode>::destroy);
}

Node* node_of(GtkWidget* widget, const char* key) {
  const auto* weak = static_cast<const WeakNode*>(g_object_get_data(G_OBJECT(widget), key));
  // Nothing frees nodes while GTK measures or allocates, so the node outlives the caller's use.
  return weak != nullptr ? weak->lock().get() : nullptr;
}

bool create_box(Node& node, GtkOrientation orientation) {
  auto* outer = nodes::accessible_box_new(node, orientation, 0);
  // The content box is the one child added here, and a homogeneous box gives a lone child its
  // whole length. The content's own alignment then decides whether it fills that length or sits at
  // the start, centre or end.
  gtk_box_set_homogeneous(GTK_BOX(outer), true);
  auto* content = GTK_WIDGET(g_object_new(layout_box_type(), "orientation", orientation, nullptr));
  gtk_box_append(GTK_BOX(outer), content);
  node.outer = gtk::Ref<GtkWidget>::share(outer);
  node.inner = gtk::Ref<GtkWidget>::share(content);
  node.container = node.inner;
  return true;
}

// The four slot kinds take the control gap whatever their "gap" says; other kinds have no spacing
// until "gap" names a metric.
int box_spacing(const Node& node) {
  const auto& kind = node.kind_name;
  if (kind == "start" || kind == "center" || kind == "end" || kind == "bottom") {
    return rounded_metric("gap.control");
  }
  if (auto gap = get_string(node.props, "gap")) {
    return rounded_metric(std::format("gap.{}", *gap));
  }
  return 0;
}

GtkAlign update_box(Node& node) {
  auto* content = node.container.get();
  int spacing = std::max(box_spacing(node), 0);
  if (ADW_IS_WRAP_BOX(content)) {
    adw_wrap_box_set_child_spacing(ADW_WRAP_BOX(content), spacing);
    adw_wrap_box_set_line_spacing(ADW_WRAP_BOX(content), spacing);
  }
  nodes::apply_style(node, std::nullopt);
  if (nodes::member(node.props, "columns") != nullptr) {
    // The layout is installed once. Later updates just queue a resize, after which the callbacks
    // read the column count and gap from the node again.
    if (!has_node(content, kGridKey)) {
      set_node_of(content, kGridKey, &node);
      // The widget takes ownership of the layout manager, hence the release.
      gtk_widget_set_layout_manager(content, gtk::lambda_layout(grid_measure, grid_allocate,
                                                                GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH)
                                                 .release());
    }
    gtk_widget_queue_resize(content);
  } else if (!ADW_IS_WRAP_BOX(content)) {
    bool weighted = needs_weighted(node);
    bool installed = has_node(content, kWeightedKey);
    if (weighted && !installed) {
      set_node_of(content, kWeightedKey, &node);
      // Heights follow widths, as in a plain box: a wrapping text makes its row as tall as its
      // lines at the width the row gives it.
      gtk_widget_set_layout_manager(content, gtk::lambda_layout(weighted_measure, weighted_allocate,
                                                                GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH)
                                                 .release());
      gtk_widget_queue_resize(content);
    } else if (weighted) {
      // GTK does not watch the node's properties, so a changed weight, gap or direction shows only
      // after a resize is asked for.
      gtk_widget_queue_resize(content);
    } else {
      // The plain layout has to be back before the spacing is set, because gtk_box_set_spacing
      // works on the box layout the widget holds at that moment. A fresh layout also starts
      // without spacing.
      if (installed) {
        set_node_of(content, kWeightedKey, nullptr);
        gtk_widget_set_layout_manager(content, gtk_box_layout_new(axis_of(node)));
      }
      gtk_box_set_spacing(GTK_BOX(content), spacing);
    }
  }
  return any_grows(node) ? GTK_ALIGN_FILL : justify(node);
}

std::vector<int> weighted_sizes(std::span<const Request> children, int available, int spacing,
                                bool proportional) {
  int n = static_cast<int>(children.size());
  std::vector<GtkRequestedSize> sizes(children.size());
  int used = 0;
  double total_weight = 0, largest = 0;
  for (std::size_t i = 0; i < children.size(); ++i) {
    // Starting from zero makes the sizes follow the weights alone. With 400 available, no spacing
    // and weights 1 and 3, the children get 100 and 300; if they kept minimum and natural sizes of
    // 50 each, they would get 125 and 275.
    bool weightless = proportional && children[i].weight > 0;
    sizes[i].minimum_size = weightless ? 0 : children[i].minimum;
    sizes[i].natural_size = weightless ? 0 : children[i].natural;
    used += sizes[i].minimum_size;
    total_weight += children[i].weight;
    largest = std::max(largest, children[i].weight);
  }
  // When the minimums and gaps exceed the space, nothing is left to share and the children keep
  // their minimums, running past the available length.
  int left = std::max(0, available - spacing * (std::max(n, 1) - 1) - used);
  // GTK raises minimum_size in place towards the natural size and returns what remains, so from
  // here on minimum_size holds the child's size before its weighted share.
  int extra =
      sizes.empty() ? left : gtk_distribute_natural_allocation(left, sizes.size(), sizes.data());
  std::vector<int> out;
  double running = 0;
  for (std::size_t i = 0; i < children.size(); ++i) {
    int share = 0;
    // Without a weight the remainder goes to nobody and stays as empty space; the check also keeps
    // total_weight from dividing by zero.
    if (largest > 0) {
      // Each share is the difference between two rounded running totals, so rounding errors do not
      // pile up. An extra of 100 over three equal weights gives the marks 0, 33, 67 and 100, thus
      // shares of 33, 34 and 33.
      auto before = std::lround(extra * running / total_weight);
      running += children[i].weight;
      share = static_cast<int>(std::lround(extra * running / total_weight) - before);
    }
    out.push_back(sizes[i].minimum_size + share);
  }
  return out;
}

// Column edges are rounded, not widths, so the columns fill the width exactly. Three columns in
// 100 with spacing 10 share a room of 80: the edges 0, 27, 53 and 80 give widths 27, 26 and 27 at
// x 0, 37 and 73. If the gaps alone exceed the width, the columns are zero wide.
std::vector<Span> grid_columns(int columns, int width, int spacing) {
  int room = std::max(0, width - spacing * (columns - 1));
  std::vector<Span> out;
  for (int i = 0; i < columns; ++i) {
    auto start = std::lround(static_cast<double>(i) * room / columns);
    auto end = std::lround(static_cast<double>(i + 1) * room / columns);
    out.push_back({static_cast<int>(start) + i * spacing, static_cast<int>(end - start)});
  }
  return out;
}

}  // namespace ravu::native::kinds
