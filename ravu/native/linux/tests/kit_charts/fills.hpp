#pragma once

#include <algorithm>
#include <vector>

#include <gtk/gtk.h>

// The plain fills that a widget draws, read from its render nodes. Main thread only.
namespace ravu::native::testing {

inline void collect_fills(GskRenderNode* node, std::vector<GdkRGBA>& fills) {
  switch (gsk_render_node_get_node_type(node)) {
    case GSK_COLOR_NODE: fills.push_back(*gsk_color_node_get_color(node)); return;
    case GSK_CONTAINER_NODE:
      for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i)
        collect_fills(gsk_container_node_get_child(node, i), fills);
      return;
    case GSK_TRANSFORM_NODE: collect_fills(gsk_transform_node_get_child(node), fills); return;
    case GSK_ROUNDED_CLIP_NODE: collect_fills(gsk_rounded_clip_node_get_child(node), fills); return;
    case GSK_CLIP_NODE: collect_fills(gsk_clip_node_get_child(node), fills); return;
    case GSK_OPACITY_NODE: collect_fills(gsk_opacity_node_get_child(node), fills); return;
    default: return;
  }
}

// The colours of the fills that the widget draws now.
inline std::vector<GdkRGBA> drawn_fills(GtkWidget* widget) {
  std::vector<GdkRGBA> fills;
  auto* snapshot = gtk_snapshot_new();
  GTK_WIDGET_GET_CLASS(widget)->snapshot(widget, snapshot);
  if (auto* scene = gtk_snapshot_free_to_node(snapshot)) {
    collect_fills(scene, fills);
    gsk_render_node_unref(scene);
  }
  return fills;
}

inline bool has_colour(const std::vector<GdkRGBA>& colours, const GdkRGBA& wanted) {
  return std::ranges::any_of(
      colours, [&](const GdkRGBA& colour) { return gdk_rgba_equal(&colour, &wanted); });
}

}  // namespace ravu::native::testing
