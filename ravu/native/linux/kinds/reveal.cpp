/*
 * Provides two variants of the "when" node, chosen by when_variant from the node's props. The
 * animated one turns a change of "shown" into a target: a frame tick moves a progress value
 * towards it, and that one value drives the measured size, the opacity and the clipping, until the
 * end state is reached and the children are mounted anew. The kept one has no animation; it
 * switches its child between taking part in layout, focus and input and taking none, and the child
 * stays built. Each has its own widget type with a custom layout, whose state the layout functions
 * read straight from the widget.
 */
#include "ravu/native/linux/kinds/reveal.hpp"

#include <algorithm>
#include <cmath>

#include "ravu/native/linux/gtk/animation.hpp"
#include "ravu/native/linux/gtk/layout.hpp"
#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/gtk/source.hpp"
#include "ravu/native/linux/gtk/widget_type.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/nodes/tree.hpp"

// A reveal grows its content from nothing along its axis over 180 ms while fading it in, and
// shrinks it the same way; its children stay built until it has closed. A kept node hides its
// content without unbuilding it: the content takes no room, focus, pointer or accessible place.
namespace ravu::native::kinds {
namespace {

using nodes::get_bool;
using nodes::Node;

// A double, so that dividing the elapsed integer time by it gives a fraction: 90'000 gives 0.5.
constexpr double kRevealMicroseconds = 180'000;

// Fast at first and slow at the end: 0 gives 0, 0.5 gives 0.875 and 1 gives 1.
double ease_out(double t) { return 1 - std::pow(1 - t, 3); }

// A widget outside a window has no root, and then there is no focus to clear.
void clear_focus_inside(GtkWidget* widget) {
  auto* root = gtk_widget_get_root(widget);
  if (root != nullptr && nodes::contains_focus(widget, gtk_root_get_focus(root))) {
    gtk_root_set_focus(root, nullptr);
  }
}

// The reveal's widget: it measures its content box scaled along its axis by its progress.
struct RevealWidget {
  double progress = 0;  // 0 hidden to 1 shown; also the opacity.
  bool horizontal = false;
};

void reveal_class_init(GtkWidgetClass* widget_class) {
  gtk_widget_class_set_css_name(widget_class, "ravu-reveal");
}

GType reveal_type() {
  return gtk::widget_type<RevealWidget>("RavuReveal", GTK_TYPE_BOX, &reveal_class_init);
}

// Only the size along the reveal's axis is scaled: content 120 high at progress 0.875 measures
// 105, while its width stays full, so the text in it does not wrap anew on each frame.
void reveal_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                    int* natural) {
  *minimum = *natural = 0;
  auto* child = gtk_widget_get_first_child(widget);
  if (child == nullptr) return;
  auto& reveal = gtk::state_of<RevealWidget>(widget);
  bool vertical = orientation == GTK_ORIENTATION_VERTICAL;
  // Widths are measured without regard to a given height.
  gtk_widget_measure(child, orientation, vertical ? for_size : -1, minimum, natural, nullptr,
                     nullptr);
  // True when the measured orientation is the reveal's own axis.
  if (vertical != reveal.horizontal) {
    *minimum = static_cast<int>(std::lround(*minimum * reveal.progress));
    *natural = static_cast<int>(std::lround(*natural * reveal.progress));
  }
}

// The child gets its full natural size along the axis even when the widget has less, so it is
// uncovered and not squeezed: with 105 of 120 allotted, the lowest 15 are cut off by the clipping
// that set_progress turns on.
void reveal_allocate(GtkWidget* widget, int width, int height, int) {
  auto* child = gtk_widget_get_first_child(widget);
  if (child == nullptr) return;
  auto& reveal = gtk::state_of<RevealWidget>(widget);
  if (!reveal.horizontal) {
    int natural = 0;
    gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, width, nullptr, &natural, nullptr, nullptr);
    GtkAllocation at{0, 0, width, std::max(natural, height)};
    gtk_widget_size_allocate(child, &at, -1);
    return;
  }
  int natural = 0;
  gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
  natural = std::max(natural, width);
  // In right-to-left text the content keeps to the right edge: a width of 60 for content of 100
  // gives x = -40.
  int x = gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL ? width - natural : 0;
  GtkAllocation at{x, 0, natural, height};
  gtk_widget_size_allocate(child, &at, -1);
}

struct RevealState : nodes::KindState {
  GtkWidget* reveal = nullptr;  // The node's outer widget.
  // The progress when the latest change of direction came, from which the animation runs.
  double from = 0;
  bool shown = false;
  // 0 until the first frame of a run, which sets it.
  gint64 start_time = 0;
  bool running = false;
  gtk::Tick tick;
  gtk::Connection animations;  // The settings' animation switch, for the node's mounted life.
};

RevealWidget& reveal_of(RevealState& state) { return gtk::state_of<RevealWidget>(state.reveal); }

// Size, opacity and clipping change together here. Clipping ends at 1, so that fully shown content
// may draw beyond its box.
void set_progress(RevealState& state, double progress) {
  reveal_of(state).progress = progress;
  gtk_widget_set_opacity(state.reveal, progress);
  gtk_widget_set_overflow(state.reveal, progress < 1 ? GTK_OVERFLOW_HIDDEN : GTK_OVERFLOW_VISIBLE);
  gtk_widget_queue_resize(state.reveal);
}

// Lands on the shown or hidden state, and builds or drops the children to match.
void reveal_settle(Node& node, RevealState& state) {
  // For an end that comes from outside the frame callback, so the tick has to be cancelled here;
  // reveal_step ends its own run by returning false.
  state.tick.cancel();
  state.running = false;
  set_progress(state, state.shown ? 1 : 0);
  gtk_widget_set_visible(state.reveal, state.shown);
  nodes::mount_children(node);
}

// One frame of the animation; returns whether more are to follow. The target is read from the
// state each time, so a change of direction needs no new tick.
bool reveal_step(Node& node, RevealState& state, GdkFrameClock* clock) {
  auto now = gdk_frame_clock_get_frame_time(clock);
  if (state.start_time == 0) state.start_time = now;
  double t = std::min((now - state.start_time) / kRevealMicroseconds, 1.0);
  double target = state.shown ? 1 : 0;
  // Animations switched off midway land at once on the target, as the end of the time does.
  if (t >= 1 || !gtk::animations_enabled(state.reveal)) {
    state.running = false;
    set_progress(state, target);
    gtk_widget_set_visible(state.reveal, state.shown);
    // Comes after the progress is set, because reveal_shows reads it: at 0 and not shown it now
    // answers false, and the children can go.
    nodes::mount_children(node);
    return false;
  }
  // Closing from 0.6, half the time gives 0.6 - 0.6 * 0.875 = 0.075.
  set_progress(state, state.from + (target - state.from) * ease_out(t));
  return true;
}

void emit_built(Node& node) {
  if (nodes::emits(node, "built")) nodes::emit(nodes::EventRecord::of(node), "built");
}

// Children go into an inner content box and not into the reveal itself, so that the layout has one
// child to measure and clip. The first state is taken without animation.
bool reveal_create(Node& node) {
  auto& state = node.state_as<RevealState>();
  bool horizontal = nodes::get_string(node.props, "axis") == "horizontal";
  auto* reveal =
      GTK_WIDGET(g_object_new(reveal_type(), "orientation", GTK_ORIENTATION_VERTICAL, nullptr));
  gtk::state_of<RevealWidget>(reveal).horizontal = horizontal;
  // The widget takes ownership of the layout manager, hence the release.
  gtk_widget_set_layout_manager(
      reveal, gtk::lambda_layout(
                  reveal_measure, reveal_allocate,
                  horizontal ? GTK_SIZE_REQUEST_CONSTANT_SIZE : GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH)
                  .release());
  auto* content =
      gtk_box_new(horizontal ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(reveal), content);
  node.outer = gtk::Ref<GtkWidget>::share(reveal);
  node.inner = node.outer;
  node.container = gtk::Ref<GtkWidget>::share(content);
  state.reveal = reveal;
  state.shown = get_bool(node.props, "shown", false);
  set_progress(state, state.shown ? 1 : 0);
  gtk_widget_set_visible(reveal, state.shown);
  // Hidden or closing content takes no input, though it may still be partly visible.
  gtk_widget_set_sensitive(content, state.shown);
  state.animations =
      gtk::Connection::connect(gtk_widget_get_settings(reveal), "notify::gtk-enable-animations",
                               [&node, &state](GtkSettings*, GParamSpec*) {
                                 if (state.running && !gtk::animations_enabled(state.reveal))
                                   reveal_settle(node, state);
                               });
  if (state.shown) emit_built(node);
  return true;
}

void reveal_update(Node& node) {
  auto& state = node.state_as<RevealState>();
  bool shown = get_bool(node.props, "shown", false);
  if (shown == state.shown) return;
  state.shown = shown;
  // A change midway starts from where the last one got to, so nothing jumps; the new run has the
  // full duration again, because the start time is cleared.
  state.from = reveal_of(state).progress;
  state.start_time = 0;
  gtk_widget_set_sensitive(node.container.get(), shown);
  if (shown) {
    emit_built(node);
  } else {
    clear_focus_inside(state.reveal);
  }
  auto* root = gtk_widget_get_root(state.reveal);
  // In a window that is not mapped there is nothing to animate, so the change lands at once below.
  if (gtk::animations_enabled(state.reveal) && root != nullptr &&
      gtk_widget_get_mapped(GTK_WIDGET(root))) {
    // A hidden reveal has to be made visible before it can take room and grow.
    gtk_widget_set_visible(state.reveal, true);
    // A tick already running is reused and picks up the new target and start.
    if (!state.running) {
      state.running = true;
      state.tick = gtk::Tick::add(state.reveal, [&node, &state](GdkFrameClock* clock) {
        return reveal_step(node, state, clock);
      });
    }
    return;
  }
  state.tick.cancel();
  state.running = false;
  set_progress(state, shown ? 1 : 0);
  gtk_widget_set_visible(state.reveal, shown);
}

// Before the widget is made the prop decides. Afterwards a closing reveal still counts as showing
// until its progress is 0, and an opening one does from the start, while its progress is still 0.
bool reveal_shows(Node& node, Node&) {
  auto* state = node.state_if<RevealState>();
  if (state == nullptr) return get_bool(node.props, "shown", false);
  return state->shown || reveal_of(*state).progress > 0;
}

// The kept node's widget: while its child shows, it is as large and as expanding as its child;
// otherwise it has no size.
struct KeptWidget {
  // Kept on the widget, so that the parent handler, which is given no node, can read it.
  bool shown = true;
};

GType kept_type();

// Asks for child visibility, which give_child_state sets, and not for the child's own visible
// flag. Measuring, allocating and expanding go through here, so a child switched off counts as
// absent in each.
GtkWidget* shown_child(GtkWidget* kept) {
  auto* child = gtk_widget_get_first_child(kept);
  return child != nullptr && gtk_widget_get_child_visible(child) ? child : nullptr;
}

void kept_measure(GtkWidget* kept, GtkOrientation orientation, int for_size, int* minimum,
                  int* natural) {
  *minimum = *natural = 0;
  if (auto* child = shown_child(kept)) {
    gtk_widget_measure(child, orientation, for_size, minimum, natural, nullptr, nullptr);
  }
}

void kept_allocate(GtkWidget* kept, int width, int height, int baseline) {
  if (auto* child = shown_child(kept)) gtk_widget_allocate(child, width, height, baseline, nullptr);
}

void kept_compute_expand(GtkWidget* kept, gboolean* horizontal, gboolean* vertical) {
  auto* child = shown_child(kept);
  *horizontal = child != nullptr && gtk_widget_compute_expand(child, GTK_ORIENTATION_HORIZONTAL);
  *vertical = child != nullptr && gtk_widget_compute_expand(child, GTK_ORIENTATION_VERTICAL);
}

void kept_class_init(GtkWidgetClass* widget_class) {
  gtk_widget_class_set_css_name(widget_class, "ravu-kept");
  widget_class->compute_expand = kept_compute_expand;
}

GType kept_type() {
  return gtk::widget_type<KeptWidget>("RavuKept", GTK_TYPE_BOX, &kept_class_init);
}

// Whether a hidden kept widget may keep its place in the parent: only in a box whose spacing and
// equal division leave no trace of a child of no size.
bool leaves_no_trace(GtkWidget* parent) {
  // A GtkBox can carry another layout manager, as the two widgets here do, and its spacing and
  // equal division are then not a box layout's to ask for.
  if (parent == nullptr || !GTK_IS_BOX(parent)) return false;
  auto* layout = gtk_widget_get_layout_manager(parent);
  if (layout == nullptr || !GTK_IS_BOX_LAYOUT(layout)) return false;
  // A visible child of no size still costs a gap where there is spacing, and a share where
  // division is equal: 300 among three children gives 100 each, where two would get 150.
  return gtk_box_get_spacing(GTK_BOX(parent)) <= 0 && !gtk_box_get_homogeneous(GTK_BOX(parent)) &&
         !gtk_widget_has_css_class(parent, "ravu-divided");
}

// Reads the kept widget's visibility, so that has to be set first. When the kept widget is itself
// hidden, its child can stay child-visible, since nothing inside a hidden widget shows; when it
// stays visible, the child is switched off instead.
void give_child_state(GtkWidget* kept, GtkWidget* child, bool shown) {
  gtk_widget_set_child_visible(child, shown || !gtk_widget_get_visible(kept));
  gtk_widget_set_can_focus(child, shown);
  gtk_widget_set_can_target(child, shown);
  if (shown) {
    gtk_accessible_reset_state(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_STATE_HIDDEN);
  } else {
    gtk_accessible_update_state(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
  }
}

// May be called again with the same value: for a hidden node that decides anew, from the present
// parent, whether the widget itself can stay visible.
void kept_show(GtkWidget* kept, bool shown) {
  gtk::state_of<KeptWidget>(kept).shown = shown;
  if (shown) {
    gtk_widget_set_visible(kept, true);
  } else {
    clear_focus_inside(kept);
    gtk_widget_set_visible(kept, leaves_no_trace(gtk_widget_get_parent(kept)));
  }
  if (auto* child = gtk_widget_get_first_child(kept)) give_child_state(kept, child, shown);
  // With no expand flags of its own the widget has GTK ask kept_compute_expand, which follows the
  // child.
  gtk_widget_set_hexpand_set(kept, false);
  gtk_widget_set_vexpand_set(kept, false);
  gtk_widget_queue_resize(kept);
}

struct KeptState : nodes::KindState {
  gtk::Connection parented;
};

// The owner's layout can depend on whether this node takes room, so it is refreshed when that
// changes.
void refresh_owner(Node& node) {
  if (auto* owner = nodes::layout_owner(node)) nodes::refresh(*owner);
}

bool kept_create(Node& node) {
  auto& state = node.state_as<KeptState>();
  auto* kept =
      GTK_WIDGET(g_object_new(kept_type(), "orientation", GTK_ORIENTATION_VERTICAL, nullptr));
  gtk_widget_set_layout_manager(
      kept,
      gtk::lambda_layout(kept_measure, kept_allocate, GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH).release());
  node.outer = gtk::Ref<GtkWidget>::share(kept);
  node.inner = node.outer;
  node.container = node.outer;
  state.parented =
      gtk::Connection::connect(kept, "notify::parent", [](GtkWidget* widget, GParamSpec*) {
        // A node created hidden has no parent yet, so kept_show hides the whole widget; once it is
        // placed, the choice is made again for the actual parent.
        if (!gtk::state_of<KeptWidget>(widget).shown) kept_show(widget, false);
      });
  kept_show(kept, get_bool(node.props, "shown", false));
  return true;
}

void kept_update(Node& node) {
  auto* kept = node.outer.get();
  bool shown = get_bool(node.props, "shown", false);
  if (shown == gtk::state_of<KeptWidget>(kept).shown) return;
  kept_show(kept, shown);
  refresh_owner(node);
}

// The child counts as showing even while hidden, which is what keeps it built.
bool kept_shows(Node&, Node&) { return true; }

void kept_append(Node& node, Node& child) {
  auto* kept = node.outer.get();
  auto* widget = child.outer.get();
  gtk_widget_set_parent(widget, kept);
  // The child arrives after kept_show ran at creation, so it is given the present state here.
  give_child_state(kept, widget, gtk::state_of<KeptWidget>(kept).shown);
  gtk_widget_set_halign(kept, GTK_ALIGN_FILL);
  gtk_widget_set_valign(kept, GTK_ALIGN_FILL);
  refresh_owner(node);
}

const nodes::Kind reveal_kind{
    .name = "when",
    .create = reveal_create,
    .update = reveal_update,
    .shows = reveal_shows,
};

const nodes::Kind kept_kind{
    .name = "when",
    .create = kept_create,
    .update = kept_update,
    .shows = kept_shows,
    .append = kept_append,
};

}  // namespace

// "reveal" wins when both props are set; with neither, the caller's plain kind is returned.
const nodes::Kind* when_variant(const nodes::json::Object& props, const nodes::Kind* plain) {
  if (get_bool(props, "reveal", false)) return &reveal_kind;
  if (get_bool(props, "keep", false)) return &kept_kind;
  return plain;
}

// Decides again how a hidden kept widget is hidden, from its parent's present spacing and
// division. The kind is compared by address because both variants bear the same name.
void kept_sync(Node& node) {
  if (node.kind != &kept_kind || !node.outer) return;
  auto* kept = node.outer.get();
  if (!gtk::state_of<KeptWidget>(kept).shown) kept_show(kept, false);
}

}  // namespace ravu::native::kinds
