#pragma once

#include <gtk/gtk.h>

// The loading indicator of the native UI: the platform spinner, or, when the custom design in
// force defines spinner glyphs, the glyph chosen for its size (a ring figure or the design's own
// polygons lighting up in turn). Main thread only.
namespace ravu::native::kinds {

// A new spinner (floating) with the progress-bar role, following the animation setting for as
// long as it lives.
GtkWidget* spinner_new();
// Brings the spinner in line with the design in force: drops what it drew, swaps between the
// platform spinner and the glyphs, and starts or stops its ticking.
void spinner_sync(GtkWidget* spinner);
// Whether the spinner shows the platform spinner now.
bool spinner_platform(GtkWidget* spinner);
// Whether the spinner ticks now.
bool spinner_ticking(GtkWidget* spinner);

}  // namespace ravu::native::kinds
