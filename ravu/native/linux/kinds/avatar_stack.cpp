/*
 * Builds two nested boxes with their own layout functions: the inner one places the avatars
 * through arrange, the outer one sets aside room for a count badge and places it. Both read one
 * limit, kept as object data on the inner box and written by avatar_stack_update. Sizes are worked
 * out anew from the children at every measure and allocation; only the badge's last side is
 * remembered. Avatars past the limit stay children of the inner box and are merely hidden.
 */
#include <algorithm>
#include <cmath>
#include <format>
#include <string>
#include <vector>

#include "ravu/native/linux/gtk/layout.hpp"
#include "ravu/native/linux/gtk/widget_type.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"

// A row of overlapping avatars, each shifted by three quarters of the one before, and in place of
// those past "max" a round badge that counts them.
namespace ravu::native::kinds {
namespace {

using nodes::Node;

// Object data on the avatars' box; absent or 0 means no limit.
constexpr const char* kMaxKey = "ravu-avatar-max";
constexpr const char* kSideKey = "ravu-avatar-side";

struct More {};

void more_class_init(GtkWidgetClass* type) { gtk_widget_class_set_css_name(type, "avatar"); }

GType more_type() {
  return gtk::widget_type<More>("RavuAvatarMore", GTK_TYPE_LABEL, more_class_init);
}

int max_of(GtkWidget* box) { return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(box), kMaxKey)); }

using gtk::laid_out;

int shown_count(GtkWidget* box, int count) {
  int max = max_of(box);
  return max > 0 ? std::min(max, count) : count;
}

// The cut quarter is rounded down, so 40 gives 30 and 41 gives 31.
int step(int width) { return width - width / 4; }

struct Placed {
  GtkWidget* widget;
  int x, width, height;
};

// The first shown avatars at their natural sizes, each one step after the one before.
std::vector<Placed> arrange(GtkWidget* box) {
  auto children = laid_out(box);
  int n = shown_count(box, static_cast<int>(children.size()));
  std::vector<Placed> out;
  int offset = 0;
  for (int i = 0; i < n; ++i) {
    int width = 0, height = 0;
    gtk_widget_measure(children[i], GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr,
                       nullptr);
    gtk_widget_measure(children[i], GTK_ORIENTATION_VERTICAL, width, nullptr, &height, nullptr,
                       nullptr);
    out.push_back({children[i], offset, width, height});
    // Three avatars 40 wide land at 0, 30 and 60, so the row is 100 wide.
    offset += step(width);
  }
  return out;
}

// The width is the furthest end and not a sum, because avatars overlap. The minimum equals the
// natural size, so the row never offers to shrink.
void avatars_measure(GtkWidget* box, GtkOrientation orientation, int, int* minimum, int* natural) {
  int size = 0;
  for (const auto& placed : arrange(box)) {
    size = std::max(
        size, orientation == GTK_ORIENTATION_HORIZONTAL ? placed.x + placed.width : placed.height);
  }
  *minimum = *natural = size;
}

void avatars_allocate(GtkWidget* box, int width, int height, int) {
  auto placed = arrange(box);
  bool rtl = gtk_widget_get_direction(box) == GTK_TEXT_DIR_RTL;
  auto children = laid_out(box);
  // Visibility is set again for every child, so an avatar comes back when the limit grows.
  for (std::size_t i = 0; i < children.size(); ++i)
    gtk_widget_set_child_visible(children[i], i < placed.size());
  for (const auto& at : placed) {
    // Right to left mirrors the offset: in a row 100 wide, a 40 wide avatar at 0 goes to 60.
    GtkAllocation allocation{rtl ? width - at.x - at.width : at.x, (height - at.height) / 2,
                             at.width, at.height};
    gtk_widget_size_allocate(at.widget, &allocation, -1);
  }
}

// The badge takes the side of the last shown avatar.
int more_side(GtkWidget* box) {
  auto placed = arrange(box);
  return placed.empty() ? 0 : placed.back().height;
}

// The number after the badge's plus sign; 0 means no badge. A limit of 3 gives 2 for five children
// and 0 for three.
int hidden_count(GtkWidget* box) {
  int max = max_of(box);
  int count = static_cast<int>(laid_out(box).size());
  return max > 0 && max < count ? count - max : 0;
}

void stack_measure(GtkWidget* stack, GtkOrientation orientation, int, int* minimum, int* natural) {
  auto* box = gtk_widget_get_first_child(stack);
  *minimum = *natural = 0;
  if (box == nullptr) return;
  gtk_widget_measure(box, orientation, -1, nullptr, natural, nullptr, nullptr);
  // The badge overlaps the last avatar as avatars overlap each other, so it adds one step and not
  // its full side: 100 for three avatars becomes 130.
  if (orientation == GTK_ORIENTATION_HORIZONTAL && hidden_count(box) > 0)
    *natural += step(more_side(box));
  *minimum = *natural;
}

void size_badge(GtkWidget* badge, int side) {
  // Setting attributes makes the label ask for a new layout, and this runs during allocation, so
  // an unchanged side returns early.
  if (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(badge), kSideKey)) == side) return;
  g_object_set_data(G_OBJECT(badge), kSideKey, GINT_TO_POINTER(side));
  // The side of the square that fits in the circle, less a margin that starts above a side of
  // 12.5: for 40, 28.28 less 11 gives about 17.28 pixels.
  double pixels = side / 1.4142135623730951 - std::max(0.0, 0.4 * side - 5);
  auto* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_size_new_absolute(
                                         static_cast<int>(std::lround(pixels * PANGO_SCALE))));
  gtk_label_set_attributes(GTK_LABEL(badge), attributes);
  pango_attr_list_unref(attributes);
}

void stack_allocate(GtkWidget* stack, int width, int height, int) {
  auto* box = gtk_widget_get_first_child(stack);
  if (box == nullptr) return;
  auto* badge = gtk_widget_get_next_sibling(box);
  int hidden = hidden_count(box);
  if (hidden == 0 || badge == nullptr) {
    if (badge != nullptr) gtk_widget_set_child_visible(badge, false);
    GtkAllocation all{0, 0, width, height};
    gtk_widget_size_allocate(box, &all, -1);
    return;
  }
  bool rtl = gtk_widget_get_direction(stack) == GTK_TEXT_DIR_RTL;
  int side = more_side(box);
  int room = step(side);
  // At width 130 with side 40, the avatars get 100 and the badge starts at 90, covering the last
  // 10 of them.
  GtkAllocation avatars{rtl ? room : 0, 0, std::max(width - room, 0), height};
  gtk_widget_size_allocate(box, &avatars, -1);
  auto text = std::format("+{}", hidden);
  if (text != gtk_label_get_text(GTK_LABEL(badge)))
    gtk_label_set_text(GTK_LABEL(badge), text.c_str());
  size_badge(badge, side);
  gtk_widget_set_child_visible(badge, true);
  // GTK expects a measure before an allocation; the results aren't needed because the badge is
  // forced to a square.
  gtk_widget_measure(badge, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, nullptr, nullptr, nullptr);
  GtkAllocation at{rtl ? 0 : width - side, (height - side) / 2, side, side};
  gtk_widget_size_allocate(badge, &at, -1);
}

bool avatar_stack_create(Node& node) {
  auto role = node.props.contains("label") ? GTK_ACCESSIBLE_ROLE_IMG : GTK_ACCESSIBLE_ROLE_GENERIC;
  auto* stack = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "accessible-role", role, nullptr));
  gtk_widget_add_css_class(stack, "ravu-avatar-stack");
  gtk_widget_set_halign(stack, GTK_ALIGN_START);
  gtk_widget_set_valign(stack, GTK_ALIGN_CENTER);
  gtk_widget_set_layout_manager(stack, gtk::lambda_layout(stack_measure, stack_allocate).release());
  auto* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_layout_manager(box,
                                gtk::lambda_layout(avatars_measure, avatars_allocate).release());
  auto* badge = GTK_WIDGET(
      g_object_new(more_type(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
  gtk_widget_add_css_class(badge, "ravu-avatar-more");
  gtk_widget_set_child_visible(badge, false);
  // The layout functions find the box as first child and the badge as its next sibling, so this
  // order must stay.
  gtk_box_append(GTK_BOX(stack), box);
  gtk_box_append(GTK_BOX(stack), badge);
  node.inner = gtk::Ref<GtkWidget>::share(stack);
  node.container = gtk::Ref<GtkWidget>::share(box);
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, stack));
  return true;
}

void avatar_stack_update(Node& node) {
  auto* box = node.container.get();
  auto max = nodes::as_u32(nodes::member(node.props, "max")).value_or(0);
  // Capped so that a huge value can't turn negative in the cast and be read as no limit.
  int limit = static_cast<int>(std::min<std::uint32_t>(max, G_MAXINT));
  if (limit != max_of(box)) {
    g_object_set_data(G_OBJECT(box), kMaxKey, GINT_TO_POINTER(limit));
    // The limit is plain object data that GTK doesn't watch, so the resize must be asked for here.
    gtk_widget_queue_resize(box);
  }
  if (auto label = nodes::get_string(node.props, "label")) {
    std::string text(*label);
    gtk_accessible_update_property(GTK_ACCESSIBLE(node.inner.get()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   text.c_str(), -1);
  }
}

std::string_view avatar_stack_describe(Node& node) {
  auto label = nodes::get_string(node.props, "label");
  return label && !label->empty() ? "img" : "";
}

}  // namespace

const nodes::Kind avatar_stack_kind{
    .name = "avatar-stack",
    .name_prop = "label",
    .create = avatar_stack_create,
    .update = avatar_stack_update,
    .props_only = true,
    .describe = avatar_stack_describe,
};

}  // namespace ravu::native::kinds
