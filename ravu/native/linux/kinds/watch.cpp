/*
 * Turns GTK pointer, map, unmap and paint signals into paired true and false events for a node.
 * Both watches funnel into report_as, which drops repeats and decides which row keys go out. Hover
 * follows a motion controller; visibility is checked after a paint, between map and unmap. Each
 * watch's record is owned by its widget's "unmap" closure, and the other handlers borrow it.
 */
#include "ravu/native/linux/kinds/watch.hpp"

#include "ravu/native/linux/gtk/callback.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/layout.hpp"

namespace ravu::native::kinds {
namespace {

using nodes::Node;

// What a watch reported last, and for which row keys.
struct Report {
  nodes::EventRecord event;
  // Taken at each true and kept until the next, so the false that follows names the same row even
  // if the node has since moved to another.
  nodes::RowKeys keys;
  // Starts false, so a leave or unmap before any true sends nothing.
  bool on = false;
};

void send(const Report& report, std::string_view name, bool on) {
  const auto& event = report.event;
  nodes::emit_event({.window_id = event.window_id,
                     .label = event.label,
                     .generation = event.generation,
                     .node_id = event.node_id,
                     .key = report.keys.key,
                     .item = report.keys.item,
                     .event = name,
                     .value = on ? "true" : "false"});
}

// The node is held weakly; once it is gone the keys are empty.
nodes::RowKeys current_keys(const Report& report) {
  auto node = report.event.node.lock();
  return node ? nodes::event_keys(*node) : nodes::RowKeys{};
}

// Reports `on` unless it was the last report: a new true with the node's keys now, a false with
// the keys of the true it answers.
void report_as(Report& report, std::string_view name, bool on) {
  if (report.on == on) return;
  report.on = on;
  if (on) report.keys = current_keys(report);
  send(report, name, on);
}

struct Visibility {
  Report report;
  // Borrowed: the widget's own closure owns this record.
  GtkWidget* widget = nullptr;
  gtk::Ref<GdkFrameClock> clock;
  gulong painted = 0;
  unsigned stamp = 0;

  ~Visibility() { stop(); }
  // May be called repeatedly. The paint handler holds a bare pointer to this record, so it must be
  // disconnected before the record is deleted.
  void stop() {
    if (clock && painted != 0) g_signal_handler_disconnect(clock.get(), painted);
    painted = 0;
    clock.reset();
  }
};

// Whether the widget overlaps every scrolled window it lies in, and the top of its tree.
bool in_view(GtkWidget* widget) {
  if (gtk_widget_get_width(widget) < 1 || gtk_widget_get_height(widget) < 1) return false;
  for (auto* at = gtk_widget_get_parent(widget); at != nullptr; at = gtk_widget_get_parent(at)) {
    // Other ancestors are skipped; only scrolled windows and the root are tested.
    if (!GTK_IS_SCROLLED_WINDOW(at) && gtk_widget_get_parent(at) != nullptr) continue;
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(widget, at, &bounds)) return false;
    float top = bounds.origin.y, left = bounds.origin.x;
    // Touching edges do not count. In a window 400 high, a widget 50 high is out at top 400 or
    // -50, and in at 399 or -49.
    if (!(top < gtk_widget_get_height(at) && top + bounds.size.height > 0 &&
          left < gtk_widget_get_width(at) && left + bounds.size.width > 0)) {
      return false;
    }
  }
  return true;
}

// Runs after every paint, so an unchanged placement count returns before any bounds are computed.
void visibility_check(Visibility& watch) {
  auto count = nodes::placements(watch.clock.get());
  if (count == watch.stamp) return;
  watch.stamp = count;
  // A row widget may now show another row while staying in view. The old row gets its false here,
  // and the call at the end sends a true with the new keys.
  if (watch.report.on) {
    auto keys = current_keys(watch.report);
    if (keys.key != watch.report.keys.key || keys.item != watch.report.keys.item) {
      report_as(watch.report, "visible", false);
    }
  }
  report_as(watch.report, "visible", in_view(watch.widget));
}

// The clock is fetched at each map, since the widget may have come back in another window.
void visibility_mapped(GtkWidget* widget, Visibility* watch) {
  watch->stop();
  auto* clock = gtk_widget_get_frame_clock(widget);
  if (clock == nullptr) return;
  watch->clock = gtk::Ref<GdkFrameClock>::share(clock);
  watch->painted = g_signal_connect_swapped(
      clock, "after-paint", G_CALLBACK(+[](Visibility* self) { visibility_check(*self); }), watch);
  nodes::placement_watch(widget);
}

// No paint check runs once unmapped, so the false has to be sent from here.
void visibility_unmapped(GtkWidget*, Visibility* watch) {
  watch->stop();
  report_as(watch->report, "visible", false);
}

}  // namespace

// Unmapping counts as leaving, so hiding the widget under the pointer still ends the hover; if a
// leave comes as well, report_as drops the second false.
void hover_watch(Node& node) {
  auto* outer = node.outer.get();
  auto* report =
      static_cast<Report*>(gtk::Boxed<Report>::make(Report{.event = nodes::EventRecord::of(node)}));
  auto* motion = gtk_event_controller_motion_new();
  gtk_event_controller_set_name(motion, "ravu-hover");
  g_signal_connect(motion, "enter", G_CALLBACK(+[](GtkEventController*, double, double, Report* r) {
                     report_as(*r, "hover", true);
                   }),
                   report);
  g_signal_connect(
      motion, "leave",
      G_CALLBACK(+[](GtkEventController*, Report* r) { report_as(*r, "hover", false); }), report);
  gtk_widget_add_controller(outer, motion);
  // The unmap handler owns the record: both go when the widget is finalized.
  g_signal_connect_data(outer, "unmap",
                        G_CALLBACK(+[](GtkWidget*, Report* r) { report_as(*r, "hover", false); }),
                        report, &gtk::Boxed<Report>::destroy_closure, GConnectFlags{});
}

// Checking starts at the next "map" signal, so this must be installed before the widget is mapped.
void visibility_watch(Node& node) {
  auto* outer = node.outer.get();
  auto* watch = new Visibility();
  watch->report.event = nodes::EventRecord::of(node);
  watch->widget = outer;
  g_signal_connect(outer, "map", G_CALLBACK(visibility_mapped), watch);
  g_signal_connect_data(outer, "unmap", G_CALLBACK(visibility_unmapped), watch,
                        &gtk::Boxed<Visibility>::destroy_closure, GConnectFlags{});
}

// Needs the outer widget to exist already. Call it once per widget: a second call would add a
// second set of watches and double the events.
void install_watches(Node& node) {
  if (!node.outer) return;
  if (nodes::emits(node, "hover")) hover_watch(node);
  if (nodes::emits(node, "visible")) visibility_watch(node);
}

}  // namespace ravu::native::kinds
