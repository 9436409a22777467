#pragma once

#include <cstdint>

#include <gtk/gtk.h>

// The effects that a button of an emphasis or with a shimmer draws through its frame: the soft
// glow that breathes behind an "attention" button, and the bright band that sweeps across a
// loading one. Main thread only, inside snapshot and signal callbacks.
namespace ravu::native::kinds {

// The frame cycle of a button frame, in microseconds: five glow breaths and eight shimmer sweeps.
inline constexpr std::int64_t kButtonCycle = 12'000'000;

// The frame painter of a button frame.
void button_draw(GtkWidget* frame, GtkWidget* child, GtkSnapshot* snapshot, float phase);

// Whether the button glows now: an "attention" button that is not disabled, in the design's edge
// colour of its state (not when that state's elevation is "none"), or in its own colour without
// a design component. The colour goes to `colour` (when given) only when it glows.
bool button_glows(GtkWidget* button, GdkRGBA* colour);

// Drops the frame's rendered effects and lets it tick exactly while the button shimmers or glows;
// the button's update and its state changes run it.
void button_frame_sync(GtkWidget* frame, GtkWidget* button);

// How many glow textures and band textures the frame's painter rendered so far.
struct ButtonRenders {
  int glows = 0;
  int bands = 0;
};
ButtonRenders button_renders(GtkWidget* frame);

}  // namespace ravu::native::kinds
