#pragma once

#include <algorithm>
#include <vector>

#include <gtk/gtk.h>

// The plain fills and the textures that a widget draws, read from its render nodes. Main thread
// only.
namespace ravu::native::testing {

struct Drawn {
  std::vector<GdkRGBA> fills;
  std::vector<int> texture_widths;
};

inline void collect(GskRenderNode* node, Drawn& drawn) {
  switch (gsk_render_node_get_node_type(node)) {
    case GSK_COLOR_NODE: drawn.fills.push_back(*gsk_color_node_get_color(node)); return;
    case GSK_TEXTURE_NODE:
      drawn.texture_widths.push_back(gdk_texture_get_width(gsk_texture_node_get_texture(node)));
      return;
    case GSK_CONTAINER_NODE:
      for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
        collect(gsk_container_node_get_child(node, i), drawn);
      return;
    case GSK_TRANSFORM_NODE: collect(gsk_transform_node_get_child(node), drawn); return;
    case GSK_ROUNDED_CLIP_NODE: collect(gsk_rounded_clip_node_get_child(node), drawn); return;
    case GSK_CLIP_NODE: collect(gsk_clip_node_get_child(node), drawn); return;
    case GSK_OPACITY_NODE: collect(gsk_opacity_node_get_child(node), drawn); return;
    default: return;
  }
}

// What the widget draws now.
inline Drawn drawn_by(GtkWidget* widget) {
  Drawn drawn;
  auto* snapshot = gtk_snapshot_new();
  GTK_WIDGET_GET_CLASS(widget)->snapshot(widget, snapshot);
  if (auto* scene = gtk_snapshot_free_to_node(snapshot)) {
    collect(scene, drawn);
    gsk_render_node_unref(scene);
  }
  return drawn;
}

// The colours of the fills that the widget draws now.
inline std::vector<GdkRGBA> drawn_fills(GtkWidget* widget) { return drawn_by(widget).fills; }

inline bool has_colour(const std::vector<GdkRGBA>& colours, const GdkRGBA& wanted) {
  return std::ranges::any_of(
      colours, [&](const GdkRGBA& colour) { return gdk_rgba_equal(&colour, &wanted); });
}

}  // namespace ravu::native::testing
