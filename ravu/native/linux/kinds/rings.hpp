#pragma once

#include <gtk/gtk.h>

#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/kinds/frame.hpp"

// The ring figures that avatars, spinners and other status marks draw: a sweeping "working"
// ring, a breathing ring and a pulsing dot. Main thread only.
namespace ravu::native::kinds {

// One ring texture and what it was drawn for.
struct RingTexture {
  gtk::Ref<GdkTexture> texture;
  int width = 0, height = 0;
  float line_width = 0;
  GdkRGBA colour{};
};

// The textures of the sweeping and the breathing ring, computed once per pixel size, line width
// and colour and then only composited.
struct RingCache : FrameCache {
  RingTexture sweep;
  RingTexture breathing;
};

// A ring whose strength grows clockwise from a quarter turn after the top to full just before
// it, turned by `phase` of a full turn (still, bright end at the top, for a phase below 0).
void ring_sweep(RingCache& cache, GtkWidget* widget, GtkSnapshot* snapshot,
                const graphene_rect_t& rect, const GdkRGBA& colour, float phase);
// A faint full circle with a bright 130-degree arc from the top, breathing between 0.6 and full
// opacity over a cycle (full opacity for a phase below 0).
void ring_breathing(RingCache& cache, GtkWidget* widget, GtkSnapshot* snapshot,
                    const graphene_rect_t& rect, const GdkRGBA& colour, float phase);
// A dot that shrinks to 75 % and fades to 45 % at mid-cycle and returns (still for a phase below
// 0).
void pulse_dot(GtkSnapshot* snapshot, const graphene_point_t& centre, const GdkRGBA& colour,
               float diameter, float phase);
// The width of the ring lines, from the design ("avatar.ring-width", 2 without one).
double ring_width();

}  // namespace ravu::native::kinds
