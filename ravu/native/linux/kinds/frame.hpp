#pragma once

#include <cstdint>
#include <memory>

#include <gtk/gtk.h>

#include "ravu/native/linux/gtk/object.hpp"

// The wrapper widgets that kinds put around their main widget. A frame keeps a margin around its
// one child and hands the child's drawing to its painter, with the phase of an animation cycle
// while its owner wants it animated, it is mapped and animations are enabled. A whole frame shows
// its child only when it gets the child's natural width. Main thread only.
namespace ravu::native::kinds {

// Draws the frame's child and any effect; `phase` is in [0, 1) while the frame ticks, else -1.
using FramePainter = void (*)(GtkWidget* frame, GtkWidget* child, GtkSnapshot* snapshot,
                              float phase);

// How often a ticking frame redraws: on every tick, or at most once per 16 ms for costly effects.
enum class FrameRedraw { every_tick, throttled };

// A painter's cache, kept by the frame until the frame goes.
struct FrameCache {
  virtual ~FrameCache() = default;
};

// A new frame (floating) around the child with `inset` pixels on every side. A frame with a
// `cycle` (microseconds) other than 0 follows the animation setting for as long as it lives.
GtkWidget* frame_new(GtkWidget* child, int inset, FramePainter painter, std::int64_t cycle,
                     FrameRedraw redraw = FrameRedraw::every_tick);
// Whether the widget is a frame.
bool is_frame(GtkWidget* widget);
// Changes the margin; a change queues a resize.
void frame_set_inset(GtkWidget* frame, int inset);
// Sets the cycle length and whether the owner wants animation, and starts or stops ticking.
void frame_animate(GtkWidget* frame, std::int64_t cycle, bool animating);
// Whether the frame's owner wants it animated.
bool frame_animating(GtkWidget* frame);
// Whether the frame has a tick installed now.
bool frame_ticking(GtkWidget* frame);
// How many ticks of the frame queued a redraw.
int frame_redraws(GtkWidget* frame);
// Hands the frame a widget its painter styles itself from (held weakly), such as a hidden style
// carrier; `frame_data_widget` gives it back for a frame of that painter, else null.
void frame_set_data_widget(GtkWidget* frame, GtkWidget* data);
GtkWidget* frame_data_widget(GtkWidget* widget, FramePainter painter);
// The painter's cache of type `C`, made on first use.
std::unique_ptr<FrameCache>& frame_cache_slot(GtkWidget* frame);
template <class C>
C& frame_cache(GtkWidget* frame) {
  auto& slot = frame_cache_slot(frame);
  if (!slot) slot = std::make_unique<C>();
  return static_cast<C&>(*slot);
}

// The scale of the frame's device pixels: the surface's scale, else the widget's scale factor; a
// value of 0 or less counts as 1.
double device_scale(GtkWidget* widget);

// Renders the child into a texture at `scale` of `width` by `height`; the rectangle it covers in
// logical pixels goes to `rect`. Null without a native window or renderer, or at an empty size.
gtk::Ref<GdkTexture> snapshot_child_texture(GtkWidget* frame, GtkWidget* child, int width,
                                            int height, graphene_rect_t& rect, double scale);

// The painter of content that is still loading: the content at half strength under a soft bright
// band that sweeps across it once per cycle.
void shimmer_draw(GtkWidget* frame, GtkWidget* child, GtkSnapshot* snapshot, float phase);

// A new whole frame (floating) holding the child, shown only at its natural width or wider.
GtkWidget* whole_frame_new(GtkWidget* child);

}  // namespace ravu::native::kinds
