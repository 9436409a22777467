#pragma once

#include <gtk/gtk.h>

#include "ravu/core/ui/timeline.hpp"

// What a timeline widget shows, for its tests. Main thread only.
namespace ravu::native::kinds {

// The marks and labels shown now; null before the first update.
const ui::timeline::Set* timeline_current(GtkWidget* timeline);
// Whether a transition from earlier marks runs.
bool timeline_transitioning(GtkWidget* timeline);
// The marks under the pointer and with the keyboard focus, -1 for none.
int timeline_hovered(GtkWidget* timeline);
int timeline_focused(GtkWidget* timeline);
// Whether the marks' pulse redraws every frame.
bool timeline_pulsing(GtkWidget* timeline);
// Moves the pointer over the point, or out of the widget, as its motion controller would.
void timeline_point(GtkWidget* timeline, double x, double y);
void timeline_leave(GtkWidget* timeline);

}  // namespace ravu::native::kinds
