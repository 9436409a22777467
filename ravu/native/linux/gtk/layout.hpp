#pragma once

#include <functional>
#include <vector>

#include <gtk/gtk.h>

#include "ravu/native/linux/gtk/object.hpp"

// Layout managers made of lambdas. Main thread only.
namespace ravu::gtk {

// Measures the widget in one orientation for a size of the other (-1 for any): minimum and
// natural size; baselines stay unset.
using Measure = std::function<void(GtkWidget* widget, GtkOrientation orientation, int for_size,
                                   int* minimum, int* natural)>;
// Places the widget's children in its allocated width and height.
using Allocate = std::function<void(GtkWidget* widget, int width, int height, int baseline)>;

// A layout manager that asks the lambdas; set it with gtk_widget_set_layout_manager, which takes
// the reference over (pass `release()`).
Ref<GtkLayoutManager> lambda_layout(Measure measure, Allocate allocate,
                                    GtkSizeRequestMode mode = GTK_SIZE_REQUEST_CONSTANT_SIZE);

// The widget's children that take part in layout (visible ones), in order.
std::vector<GtkWidget*> laid_out(GtkWidget* widget);

}  // namespace ravu::gtk
