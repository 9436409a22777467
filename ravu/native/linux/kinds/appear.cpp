/*
 * Collapses a widget to nothing and brings it back by one number, the record's progress, which
 * scales both its opacity and its measured size. Mapping finds the surrounding row and listens to
 * its state; each state change runs appear_sync, which decides through shows and starts or
 * redirects a frame-clock tick. appear_step moves the progress and queues a resize, and the custom
 * layout reads it when it measures and allocates. Unmapping resets it all to collapsed.
 */
#include "ravu/native/linux/kinds/appear.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <adwaita.h>

#include "ravu/native/linux/gtk/animation.hpp"
#include "ravu/native/linux/gtk/layout.hpp"
#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/gtk/source.hpp"
#include "ravu/native/linux/kinds/box.hpp"
#include "ravu/native/linux/nodes/layout.hpp"

namespace ravu::native::kinds {
namespace {

constexpr const char* kAppearKey = "ravu-appear";
constexpr double kAppearMicroseconds = 120'000;
constexpr double kVanishMicroseconds = 80'000;

struct Appear {
  GtkWidget* widget = nullptr;  // The node's outer widget, which owns this record.
  GtkWidget* host = nullptr;    // The list row or grid child around it, while mapped.
  // Made anew at each map, since the widget may then sit in another row; the three connections
  // below last as long as the record.
  gtk::Connection host_changed;
  gtk::Connection own_changed, mapped, unmapped;
  double progress = 0;  // 0 collapsed to 1 shown; also the opacity.
  // The progress at which the current run began, so a reversal half way goes on from there without
  // a jump.
  double from = 0;
  bool shown = false;
  // Frame time of the run's first tick; 0 tells appear_step to take it from the next frame.
  gint64 start_time = 0;
  bool running = false;
  gtk::Tick tick;
};

Appear* appear_of(GtkWidget* widget) {
  return static_cast<Appear*>(g_object_get_data(G_OBJECT(widget), kAppearKey));
}

// Progress changes go through here, so that opacity and layout follow it: the measure function
// reads the value, hence the resize.
void set_progress(Appear& appear, double progress) {
  appear.progress = progress;
  gtk_widget_set_opacity(appear.widget, progress);
  gtk_widget_queue_resize(appear.widget);
}

// Wrappers stand between the widget and the container that really lays it out, so they say nothing
// about the direction.
bool is_wrapper(GtkWidget* widget) {
  return g_object_get_data(G_OBJECT(widget), "ravu-width-fraction") != nullptr ||
         g_object_get_data(G_OBJECT(widget), "ravu-max-width-role") != nullptr ||
         ADW_IS_CLAMP(widget) || std::strcmp(gtk_widget_get_css_name(widget), "ravu-kept") == 0;
}

// Whether the widget collapses its height (its parent lays it out vertically) or its width.
bool collapses_height(GtkWidget* widget) {
  auto* at = gtk_widget_get_parent(widget);
  while (at != nullptr && is_wrapper(at)) at = gtk_widget_get_parent(at);
  if (at == nullptr) return false;
  auto* layout = gtk_widget_get_layout_manager(at);
  if (layout != nullptr && GTK_IS_BOX_LAYOUT(layout)) {
    return gtk_orientable_get_orientation(GTK_ORIENTABLE(layout)) == GTK_ORIENTATION_VERTICAL;
  }
  // These containers keep their direction in their node and not in a GTK property.
  for (const char* key : {kWeightedKey, "ravu-grid-box"}) {
    if (auto* node = node_of(at, key)) return nodes::layout_vertical(*node);
  }
  // A GtkBox with its usual box layout has returned above. One that gets here is laid out by
  // something else, so its orientation is not asked and the width collapses.
  if (GTK_IS_BOX(at)) return false;
  if (GTK_IS_ORIENTABLE(at)) {
    return gtk_orientable_get_orientation(GTK_ORIENTABLE(at)) == GTK_ORIENTATION_VERTICAL;
  }
  return false;
}

bool shows(const Appear& appear) {
  auto* widget = appear.widget;
  // Focus inside the widget keeps it open even without a row around it, so a focused control does
  // not vanish.
  if (gtk_widget_get_state_flags(widget) & GTK_STATE_FLAG_FOCUS_WITHIN) return true;
  if (appear.host == nullptr) return false;
  auto flags = gtk_widget_get_state_flags(appear.host);
  if (flags & (GTK_STATE_FLAG_PRELIGHT | GTK_STATE_FLAG_SELECTED | GTK_STATE_FLAG_FOCUS_WITHIN)) {
    return true;
  }
  // Looks at the widgets between this one and the row; the class on the row itself does not count.
  for (auto* at = gtk_widget_get_parent(widget); at != nullptr && at != appear.host;
       at = gtk_widget_get_parent(at)) {
    if (gtk_widget_has_css_class(at, "ravu-menu-open")) return true;
  }
  return false;
}

bool appear_step(Appear& appear, GdkFrameClock* clock) {
  auto now = gdk_frame_clock_get_frame_time(clock);
  // The clock starts with the first frame drawn, so a wait for that frame does not eat into the
  // animation.
  if (appear.start_time == 0) appear.start_time = now;
  double target = appear.shown ? 1 : 0;
  double length = appear.shown ? kAppearMicroseconds : kVanishMicroseconds;
  double t = std::min((now - appear.start_time) / length, 1.0);
  // Returning false ends the tick, and running must be cleared with it, or appear_sync would never
  // add another. Animations switched off half way jump to the end.
  if (t >= 1 || !gtk::animations_enabled(appear.widget)) {
    appear.running = false;
    set_progress(appear, target);
    return false;
  }
  // Eases out: growing from 0, half the time gives 1 - 0.5³ = 0.875 of the way.
  set_progress(appear, appear.from + (target - appear.from) * (1 - std::pow(1 - t, 3)));
  return true;
}

void appear_sync(Appear& appear) {
  bool shown = shows(appear);
  double target = shown ? 1 : 0;
  // Already heading for the target or resting on it; a restart here would stretch the run with
  // every state change.
  if (shown == appear.shown && (appear.running || appear.progress == target)) return;
  appear.shown = shown;
  if (gtk::animations_enabled(appear.widget) && gtk_widget_get_mapped(appear.widget)) {
    appear.from = appear.progress;
    appear.start_time = 0;
    // A tick under way picks up the new start and target by itself, so a reversal needs no second
    // callback.
    if (!appear.running) {
      appear.running = true;
      appear.tick = gtk::Tick::add(
          appear.widget, [&appear](GdkFrameClock* clock) { return appear_step(appear, clock); });
    }
    return;
  }
  appear.tick.cancel();
  appear.running = false;
  set_progress(appear, target);
}

// The nearest match wins, so in nested lists the inner row counts. Without one the result is null,
// and only focus inside the widget can show it.
GtkWidget* hover_host(GtkWidget* widget) {
  for (auto* at = gtk_widget_get_parent(widget); at != nullptr; at = gtk_widget_get_parent(at)) {
    const char* name = gtk_widget_get_css_name(at);
    if (std::strcmp(name, "row") == 0 || std::strcmp(name, "child") == 0) return at;
  }
  return nullptr;
}

void appear_map(Appear& appear) {
  // Set before appear_sync, which reads the host's state at once: a row already hovered when
  // mapped shows its content.
  appear.host = hover_host(appear.widget);
  appear.host_changed.disconnect();
  if (appear.host != nullptr) {
    appear.host_changed =
        gtk::Connection::connect(appear.host, "state-flags-changed",
                                 [&appear](GtkWidget*, GtkStateFlags) { appear_sync(appear); });
  }
  appear_sync(appear);
}

void appear_unmap(Appear& appear) {
  appear.host_changed.disconnect();
  appear.host = nullptr;
  appear.tick.cancel();
  appear.running = false;
  appear.shown = false;
  set_progress(appear, 0);
}

void appear_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                    int* natural) {
  *minimum = *natural = 0;
  auto* child = gtk_widget_get_first_child(widget);
  auto* appear = appear_of(widget);
  if (child == nullptr || appear == nullptr) return;
  // True for the direction that collapses: 40 pixels at progress 0.875 measure 35. The other
  // direction keeps its full size.
  bool along = collapses_height(widget) == (orientation == GTK_ORIENTATION_VERTICAL);
  if (along) {
    gtk_widget_measure(child, orientation, -1, minimum, natural, nullptr, nullptr);
    // Whole only once it has come all the way, so that its full size never shows half-faded,
    // whichever frames the way falls on.
    *minimum = static_cast<int>(std::floor(*minimum * appear->progress));
    *natural = static_cast<int>(std::floor(*natural * appear->progress));
    return;
  }
  // Until the content is whole, for_size is the shrunken length, and measuring against it would
  // wrap or squeeze the child; -1 asks without that constraint.
  gtk_widget_measure(child, orientation, appear->progress >= 1 ? for_size : -1, minimum, natural,
                     nullptr, nullptr);
}

void appear_allocate(GtkWidget* widget, int width, int height, int baseline) {
  auto* child = gtk_widget_get_first_child(widget);
  auto* appear = appear_of(widget);
  if (child == nullptr || appear == nullptr) return;
  if (appear->progress < 1) {
    // The content keeps its natural size while it grows or shrinks; the excess is clipped, so it
    // does not reflow on every frame.
    bool vertical = collapses_height(widget);
    int natural = 0;
    gtk_widget_measure(child, vertical ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL,
                       vertical ? width : -1, nullptr, &natural, nullptr, nullptr);
    if (vertical) {
      // With 10 pixels given and a natural height of 40, the child still gets 40; the hidden
      // overflow set in appear_install cuts off the rest.
      height = std::max(height, natural);
    } else {
      width = std::max(width, natural);
    }
  }
  gtk_widget_allocate(child, width, height, baseline, nullptr);
}

}  // namespace

void appear_install(nodes::Node& node) {
  auto* widget = node.outer.get();
  auto* appear = new Appear{.widget = widget};
  // The widget's data owns the record. The lambdas below hold a bare pointer to it, which works
  // because their connections are fields of that record and go with it.
  g_object_set_data_full(G_OBJECT(widget), kAppearKey, appear,
                         [](gpointer data) { delete static_cast<Appear*>(data); });
  gtk_widget_set_layout_manager(
      widget, gtk::lambda_layout(appear_measure, appear_allocate, GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH)
                  .release());
  gtk_widget_set_overflow(widget, GTK_OVERFLOW_HIDDEN);
  gtk_widget_set_opacity(widget, 0);
  appear->mapped =
      gtk::Connection::connect(widget, "map", [appear](GtkWidget*) { appear_map(*appear); });
  appear->unmapped =
      gtk::Connection::connect(widget, "unmap", [appear](GtkWidget*) { appear_unmap(*appear); });
  appear->own_changed = gtk::Connection::connect(
      widget, "state-flags-changed", [appear](GtkWidget*, GtkStateFlags) { appear_sync(*appear); });
}

// Descends through the whole subtree; widgets without a record are only passed through.
void appears_sync(GtkWidget* widget) {
  if (auto* appear = appear_of(widget)) appear_sync(*appear);
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    appears_sync(child);
  }
}

}  // namespace ravu::native::kinds
