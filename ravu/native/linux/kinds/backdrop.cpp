/*
 * Moves a column's content into a new box, in front of a picture and a scrim, and lays the three
 * out by hand. backdrop_install builds the box and stores it as object data on the column's outer
 * widget; backdrop_update looks it up there and does nothing when it finds none. The update writes
 * the aspect to object data on the box, where the measure function reads it, and each allocation
 * passes the picture the space left above the content.
 */
#include "ravu/native/linux/kinds/backdrop.hpp"

#include <algorithm>
#include <cmath>

#include "ravu/native/linux/gtk/layout.hpp"
#include "ravu/native/linux/kinds/image.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"

namespace ravu::native::kinds {
namespace {

using nodes::get_bool;
using nodes::get_string;
using nodes::Node;

constexpr const char* kBackdropKey = "ravu-backdrop";
constexpr const char* kAspectKey = "ravu-backdrop-aspect";
constexpr const char* kFadeClass = "ravu-backdrop-fade";

// The backdrop box's three children: the picture, the scrim and the content.
struct Parts {
  GtkWidget* picture = nullptr;
  GtkWidget* scrim = nullptr;
  GtkWidget* content = nullptr;
};

// Relies on the order in which backdrop_install appends the children. A content that isn't null
// means the other two aren't null either.
Parts parts_of(GtkWidget* box) {
  Parts parts;
  parts.picture = gtk_widget_get_first_child(box);
  parts.scrim = parts.picture != nullptr ? gtk_widget_get_next_sibling(parts.picture) : nullptr;
  parts.content = parts.scrim != nullptr ? gtk_widget_get_next_sibling(parts.scrim) : nullptr;
  return parts;
}

double aspect_data(GtkWidget* box) {
  const auto* aspect = static_cast<const double*>(g_object_get_data(G_OBJECT(box), kAspectKey));
  return aspect != nullptr ? *aspect : 0;
}

void backdrop_measure(GtkWidget* box, GtkOrientation orientation, int for_size, int* minimum,
                      int* natural) {
  *minimum = *natural = 0;
  auto parts = parts_of(box);
  if (parts.content == nullptr) return;
  gtk_widget_measure(parts.content, orientation, for_size, minimum, natural, nullptr, nullptr);
  double aspect = aspect_data(box);
  // The aspect can only raise the height, and only when the width is known and the picture is
  // visible: aspect 2 at width 300 asks for at least 150.
  if (orientation == GTK_ORIENTATION_VERTICAL && for_size >= 0 && aspect > 0 &&
      gtk_widget_get_visible(parts.picture)) {
    int tall = static_cast<int>(std::lround(for_size / aspect));
    *minimum = std::max(*minimum, tall);
    *natural = std::max(*natural, tall);
  }
}

void backdrop_allocate(GtkWidget* box, int width, int height, int) {
  auto parts = parts_of(box);
  if (parts.content == nullptr) return;
  GtkAllocation all{0, 0, width, height};
  for (auto* layer : {parts.picture, parts.scrim}) {
    if (gtk_widget_should_layout(layer)) gtk_widget_size_allocate(layer, &all, -1);
  }
  int natural = 0;
  gtk_widget_measure(parts.content, GTK_ORIENTATION_VERTICAL, width, nullptr, &natural, nullptr,
                     nullptr);
  // In a height of 300, content that wants 120 is placed at 180, which is also the value given to
  // the picture's fade; content that wants 400 is held to 300 and starts at 0.
  int content_height = std::min(natural, height);
  GtkAllocation bottom{0, height - content_height, width, content_height};
  gtk_widget_size_allocate(parts.content, &bottom, -1);
  picture_set_fade(parts.picture, gtk_widget_has_css_class(box, kFadeClass),
                   height - content_height);
}

GtkWidget* backdrop_of(const Node& column) {
  if (!column.outer) return nullptr;
  return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(column.outer.get()), kBackdropKey));
}

}  // namespace

void backdrop_install(Node& column) {
  if (nodes::member(column.props, "backdrop") == nullptr) return;
  auto* outer = column.outer.get();
  // The child of the outer box that holds the content: the content box itself, or what wraps it.
  auto* content = column.inner.get();
  // Ends with null when the content box isn't below the outer one, or is the outer one itself; the
  // column is then left as it was.
  while (content != nullptr && gtk_widget_get_parent(content) != outer) {
    content = gtk_widget_get_parent(content);
  }
  if (content == nullptr) return;
  auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(box, "ravu-backdrop");
  gtk_widget_set_layout_manager(box, gtk::lambda_layout(backdrop_measure, backdrop_allocate,
                                                        GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH)
                                         .release());
  // The box owns this number and frees it when it goes; backdrop_update writes through the
  // pointer.
  g_object_set_data_full(G_OBJECT(box), kAspectKey, new double(0),
                         [](gpointer data) { delete static_cast<double*>(data); });
  auto* picture = picture_new();
  gtk_widget_set_visible(picture, false);
  auto* scrim = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(scrim, "ravu-scrim");
  gtk_widget_set_can_target(scrim, false);
  gtk_widget_set_visible(scrim, false);
  // Read before the removal, which clears the sibling link; null puts the new box first.
  auto* before = gtk_widget_get_prev_sibling(content);
  // Removal drops the parent's reference, which could be the last, so one is held across the move.
  g_object_ref(content);
  gtk_box_remove(GTK_BOX(outer), content);
  gtk_box_append(GTK_BOX(box), picture);
  gtk_box_append(GTK_BOX(box), scrim);
  gtk_box_append(GTK_BOX(box), content);
  g_object_unref(content);
  gtk_widget_add_css_class(content, "ravu-backdrop-content");
  gtk_box_insert_child_after(GTK_BOX(outer), box, before);
  g_object_set_data(G_OBJECT(outer), kBackdropKey, box);
}

void backdrop_update(Node& column) {
  auto* box = backdrop_of(column);
  if (box == nullptr) return;
  auto parts = parts_of(box);
  auto source = get_string(column.props, "backdrop").value_or("");
  bool fade = get_bool(column.props, "fade", false);
  *static_cast<double*>(g_object_get_data(G_OBJECT(box), kAspectKey)) =
      aspect_of(get_string(column.props, "aspect").value_or(""));
  picture_show(parts.picture, source);
  nodes::set_class(box, kFadeClass, fade);
  gtk_widget_set_visible(parts.picture, !source.empty());
  gtk_widget_set_visible(parts.scrim, !source.empty() && !fade);
  nodes::set_class(box, "ravu-backdrop-shown", !source.empty());
  // A changed aspect is only object data, so GTK has to be told to measure again.
  gtk_widget_queue_resize(box);
}

}  // namespace ravu::native::kinds
