/*
 * Draws list rows away from their allocated places and lets that distance shrink to nothing.
 * `snapshot_moves` has to run while the old layout still stands: it stores the drawn height of the
 * shown frames by key and waits for the frame clock's next layout. `start` then compares those
 * heights with the new ones and adds a tick, and `step` moves the frames on until `rest_all` puts
 * them at rest. The snapshot, the start time and the running flag are in `ListState`; offset and
 * opacity are in each row's `MoveFrame`.
 */
#include <cmath>

#include "ravu/native/linux/gtk/animation.hpp"
#include "ravu/native/linux/gtk/widget_type.hpp"
#include "ravu/native/linux/kinds/list_state.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/style/queries.hpp"

// The row move animation of lists with "animate-moves": after row operations the rows that stay
// in view glide from their old places to their new ones over 240 ms, and new rows rise 4 pixels
// and fade in over 160 ms. Only drawing changes; no allocation does.
namespace ravu::native::kinds {
namespace {

// `step` ends everything after `kMoveMicros`, so a longer `kFadeMicros` would cut fades short.
constexpr std::int64_t kMoveMicros = 240'000;
constexpr std::int64_t kFadeMicros = 160'000;
constexpr double kRise = 4;

// What a move frame draws: its child shifted down by `offset` and at `opacity`.
struct MoveFrame {
  GtkWidget* child = nullptr;
  std::string key;  // "row:" and the row key, or "section:" and the section.
  // The offset the glide began with, which `step` scales down; 0 for a row that enters or stays
  // put.
  double start_offset = 0;
  double offset = 0;
  double opacity = 1;
  bool entering = false;

  // GTK wants children unparented before their parent is finalized.
  ~MoveFrame() {
    if (child != nullptr) gtk_widget_unparent(child);
  }
};

void frame_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  auto& frame = gtk::state_of<MoveFrame>(widget);
  if (frame.child == nullptr) return;
  gtk_snapshot_save(snapshot);
  if (frame.offset != 0) {
    auto point = GRAPHENE_POINT_INIT(0, static_cast<float>(std::round(frame.offset)));
    gtk_snapshot_translate(snapshot, &point);
  }
  bool faded = frame.opacity < 1;
  if (faded) gtk_snapshot_push_opacity(snapshot, frame.opacity);
  gtk_widget_snapshot_child(widget, frame.child, snapshot);
  if (faded) gtk_snapshot_pop(snapshot);
  gtk_snapshot_restore(snapshot);
}

void frame_class(GtkWidgetClass* type) {
  type->snapshot = frame_snapshot;
  gtk_widget_class_set_layout_manager_type(type, GTK_TYPE_BIN_LAYOUT);
}

GType frame_type() {
  return gtk::widget_type<MoveFrame>("RavuRowMoveFrame", GTK_TYPE_WIDGET, frame_class);
}

template <class Visit>
void each_frame(GtkWidget* view, const Visit& visit) {
  for (auto* row = gtk_widget_get_first_child(view); row != nullptr;
       row = gtk_widget_get_next_sibling(row)) {
    auto* child = gtk_widget_get_first_child(row);
    if (child != nullptr && is_move_frame(child)) visit(child, gtk::state_of<MoveFrame>(child));
  }
}

void rest_all(GtkWidget* view) {
  each_frame(view, [](GtkWidget* widget, MoveFrame& frame) {
    frame.entering = false;
    frame.start_offset = frame.offset = 0;
    frame.opacity = 1;
    gtk_widget_queue_draw(widget);
  });
}

// Returns whether the animation goes on. A `move_start` of 0 means that no frame has been drawn
// yet, so the first tick's time becomes the start.
bool step(ListState& state, GdkFrameClock* clock) {
  auto* view = state.view_widget();
  if (view == nullptr) return false;
  auto now = gdk_frame_clock_get_frame_time(clock);
  if (state.move_start == 0) state.move_start = now;
  auto elapsed = now - state.move_start;
  if (elapsed >= kMoveMicros || !gtk::animations_enabled(view)) {
    state.move_running = false;
    rest_all(view);
    return false;
  }
  double t = static_cast<double>(elapsed);
  double p = style::motion_ease_in_out(t / kMoveMicros);
  // Cubic ease-out, held at 1 once the fade is over: after 80 ms, q is 1 - 0.5^3 = 0.875, so
  // opacity is 0.875 and the offset 0.5.
  double q = 1 - std::pow(1 - std::min(t / kFadeMicros, 1.0), 3);
  each_frame(view, [&](GtkWidget* widget, MoveFrame& frame) {
    if (frame.entering) {
      frame.opacity = q;
      frame.offset = (1 - q) * kRise;
    } else if (frame.start_offset != 0) {
      frame.offset = (1 - p) * frame.start_offset;
    } else {
      return;
    }
    gtk_widget_queue_draw(widget);
  });
  return true;
}

std::optional<graphene_rect_t> bounds_in(GtkWidget* widget, GtkWidget* view) {
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(widget, view, &bounds)) return std::nullopt;
  return bounds;
}

void start(ListState& state) {
  state.move_layout.disconnect();
  // A moved-from map has no promised content, so it is cleared for the next snapshot.
  auto snapshot = std::move(state.move_snapshot);
  state.move_snapshot.clear();
  auto* view = state.view_widget();
  if (view == nullptr) return;
  bool stays = false;
  each_frame(view, [&](GtkWidget* widget, MoveFrame& frame) {
    if (gtk_widget_get_visible(widget) && frame.key.starts_with("row:") &&
        snapshot.contains(frame.key)) {
      stays = true;
    }
  });
  // With no earlier row still in view, as after a change of the whole content, nothing new is set
  // in motion.
  if (!stays) return;
  bool animates = false;
  each_frame(view, [&](GtkWidget* widget, MoveFrame& frame) {
    if (!gtk_widget_get_visible(widget) || frame.key.empty()) return;
    auto bounds = bounds_in(widget, view);
    if (!bounds) return;
    auto old = snapshot.find(frame.key);
    if (old != snapshot.end()) {
      // A row drawn at 100 and now placed at 148 gets -48, so it first appears at 100 again. Less
      // than a pixel counts as no move.
      double offset = old->second - bounds->origin.y;
      frame.start_offset = frame.offset = std::abs(offset) < 1 ? 0 : offset;
      frame.opacity = 1;
      frame.entering = false;
      animates = animates || frame.start_offset != 0;
    } else {
      frame.start_offset = 0;
      frame.offset = kRise;
      frame.opacity = 0;
      frame.entering = true;
      animates = true;
    }
    gtk_widget_queue_draw(widget);
  });
  // A tick already running is kept and only its time starts over, from the offsets just set.
  state.move_start = 0;
  if (animates && !state.move_running) {
    state.move_running = true;
    state.move_tick =
        gtk::Tick::add(view, [&state](GdkFrameClock* clock) { return step(state, clock); });
  } else if (!animates && state.move_running) {
    state.move_running = false;
    state.move_tick.cancel();
  }
}

}  // namespace

GtkWidget* move_frame_new(GtkWidget* child) {
  auto* widget = GTK_WIDGET(g_object_new(frame_type(), nullptr));
  gtk::state_of<MoveFrame>(widget).child = child;
  gtk_widget_set_parent(child, widget);
  return widget;
}

bool is_move_frame(GtkWidget* widget) {
  return widget != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(widget, frame_type());
}

// Recycled frames still carry the last row's key and pose, so `bind_row` calls this on each bind
// that completes.
void reset_move_frame(GtkWidget* widget, std::string key) {
  auto& frame = gtk::state_of<MoveFrame>(widget);
  frame.key = std::move(key);
  frame.start_offset = frame.offset = 0;
  frame.opacity = 1;
  frame.entering = false;
  gtk_widget_queue_draw(widget);
}

std::pair<double, double> move_frame_pose(GtkWidget* widget) {
  auto& frame = gtk::state_of<MoveFrame>(widget);
  return {frame.offset, frame.opacity};
}

// While a layout is awaited, further calls return early, so several row operations share the
// places from before the first.
void snapshot_moves(Node& list, ListState& state) {
  auto* view = state.view_widget();
  if (view == nullptr || state.move_layout.connected() ||
      !nodes::get_bool(list.props, "animate-moves", false) || !gtk_widget_get_mapped(view) ||
      !gtk::animations_enabled(view)) {
    return;
  }
  each_frame(view, [&](GtkWidget* widget, MoveFrame& frame) {
    if (frame.key.empty() || !gtk_widget_get_visible(widget)) return;
    auto bounds = bounds_in(widget, view);
    if (bounds && bounds->size.height > 0) {
      // Bounds leave out the drawn offset; adding it lets a row caught in mid-glide go on from
      // where it is seen.
      state.move_snapshot[frame.key] = bounds->origin.y + frame.offset;
    }
  });
  auto* clock = gtk_widget_get_frame_clock(view);
  if (clock == nullptr) return;
  state.move_layout =
      gtk::Connection::connect(clock, "layout", [&state](GdkFrameClock*) { start(state); });
  gtk_widget_queue_allocate(view);
}

// Dropping the awaited layout first keeps `start` from setting the rows moving again.
void end_moves(ListState& state) {
  state.move_layout.disconnect();
  state.move_snapshot.clear();
  state.move_tick.cancel();
  state.move_running = false;
  if (auto* view = state.view_widget()) rest_all(view);
}

}  // namespace ravu::native::kinds
