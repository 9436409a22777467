#pragma once

#include <gtk/gtk.h>

// A scrollable widget that stacks a header, a list widget and a footer and scrolls them as one:
// the scroller's vertical adjustment spans all three, and the list widget keeps its own for the
// rows. Internal to the list kinds; main thread only.
namespace ravu::native::kinds {

// A new footed scroller around the list widget, which becomes its child.
GtkWidget* footed_new(GtkWidget* view);
bool is_footed(GtkWidget* widget);
// Puts a widget (or none) above or below the rows; the previous one is taken out.
void footed_set_header(GtkWidget* footed, GtkWidget* header);
void footed_set_footer(GtkWidget* footed, GtkWidget* footer);
// Extra room below the footer at the end of scrolling.
void footed_set_inset(GtkWidget* footed, int pixels);
// Scrolls the whole to its start or end.
void footed_scroll_to(GtkWidget* footed, bool end);

}  // namespace ravu::native::kinds
