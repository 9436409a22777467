/*
 * Layers are drawn by swapping the layout of the box around the content: place_overlay installs it
 * once per box, and from then on overlaid_measure and overlaid_allocate treat the first child as
 * content and its later siblings as layers. A side panel keeps its own state, which side_update
 * sets from the node's properties and side_step advances frame by frame. Both end in side_moved,
 * which applies that state to visibility, layout, dimming and focus, in that order. Key and
 * pointer handlers only emit "close"; the panel moves when a later update brings "open" as false.
 */
#include "ravu/native/linux/kinds/overlay.hpp"

#include <algorithm>
#include <cmath>

#include "ravu/native/linux/gtk/animation.hpp"
#include "ravu/native/linux/gtk/compat.hpp"
#include "ravu/native/linux/gtk/layout.hpp"
#include "ravu/native/linux/gtk/source.hpp"
#include "ravu/native/linux/gtk/widget_type.hpp"
#include "ravu/native/linux/kinds/box.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

// An overlay puts a layer over the content of its row or column: centred, or, with "side", a
// panel at the start or end edge that slides in over 240 ms, or sits beside the content. A dimming
// panel holds the keyboard focus while open, gives it back when it closes, and asks to be closed
// by Escape or a press outside it; it stays open until the application closes it.
namespace ravu::native::kinds {
namespace {

using nodes::get_bool;
using nodes::Node;

// Marks a box whose layout has been swapped, so the swap happens once and overlaid_dim leaves
// other boxes alone.
constexpr const char* kOverlaidKey = "ravu-overlaid";
// The class is also the record of the "dim" property: layout, focus trap and dimming read it from
// the widget.
constexpr const char* kDimClass = "ravu-overlay-dim";
// A double, so that the division in side_step keeps its fraction: 60,000 elapsed gives 0.25, where
// whole numbers would give 0.
constexpr double kSlideMicroseconds = 240'000;

// A side panel's widget and its state; the state lives as long as the widget.
struct SidePanel {
  // Weak because the node holds the widget and this state lives in the widget; a strong pointer
  // would keep both alive in a circle.
  std::weak_ptr<Node> node;
  bool start = false;     // "side" is "start".
  bool beside = false;    // Shown for good beside the content.
  bool trapping = false;  // The open dimming panel holds the focus.
  gtk::WeakRef<GtkWidget> restore_focus;
  double progress = 0;  // How far the panel shows, 0 to 1.
  double from = 0;      // The progress when the running slide began.
  double target = 0;    // 1 while the panel should be open.
  // Frame time of the slide's first step; 0 means that the next step sets it.
  gint64 start_time = 0;
  // True while the tick runs, so that a change of target in mid-slide reuses it.
  bool sliding = false;
  gtk::Tick tick;
  gtk::Source refocus;  // Moves the focus in once a panel opened before its window showed lays out.
};

GType side_type() { return gtk::widget_type<SidePanel>("RavuOverlaySide", GTK_TYPE_BOX); }

// Null for a plain layer, which is how the layout tells the two sorts apart. Functions that
// dereference the result unchecked must be given a panel.
SidePanel* side_of(GtkWidget* widget) {
  return G_TYPE_CHECK_INSTANCE_TYPE(widget, side_type()) ? &gtk::state_of<SidePanel>(widget)
                                                         : nullptr;
}

bool animated(GtkWidget* widget) {
  return gtk::animations_enabled(widget) && !gtk::reduced_motion();
}

// Whether the panel sits at the left edge: the start edge in left-to-right text.
bool at_left(GtkWidget* panel, const SidePanel& side) {
  // A start panel in left-to-right text gives true != false, so left; an end panel in
  // right-to-left text gives false != true, so left as well.
  bool rtl = gtk_widget_get_direction(panel) == GTK_TEXT_DIR_RTL;
  return side.start != rtl;
}

// Changes no panel state itself. If the node is already gone or does not emit "close", nothing
// happens.
void emit_close(GtkWidget* panel) {
  auto node = side_of(panel)->node.lock();
  if (node && nodes::emits(*node, "close")) nodes::emit(nodes::EventRecord::of(*node), "close");
}

void measure_of(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                int* natural) {
  gtk_widget_measure(widget, orientation, for_size, minimum, natural, nullptr, nullptr);
}

// The size comes from the first child alone and ignores the progress, so a slide does not change
// what the panel asks for; without a child it is 0 by 0.
void side_measure(GtkWidget* panel, GtkOrientation orientation, int for_size, int* minimum,
                  int* natural) {
  *minimum = *natural = 0;
  if (auto* child = gtk_widget_get_first_child(panel)) {
    measure_of(child, orientation, for_size, minimum, natural);
  }
}

// The panel may be wider than its child, which is set against one edge and pushed out by the part
// not yet shown. With a width of 1000, a child of 300 and progress 0.25, h is 225: x is -225 at
// the left edge, or 1000 - 300 + 225 = 925 at the right.
void side_allocate(GtkWidget* panel, int width, int height, int) {
  auto* child = gtk_widget_get_first_child(panel);
  if (child == nullptr) return;
  auto& side = *side_of(panel);
  int minimum = 0, natural = 0;
  measure_of(child, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural);
  int wanted = std::max(minimum, natural);
  int f = wanted < width ? wanted : width;
  double h = side.beside ? 0 : (1 - side.progress) * f;
  double x = at_left(panel, side) ? -h : width - f + h;
  auto offset = GRAPHENE_POINT_INIT(static_cast<float>(x), 0);
  auto* transform = gsk_transform_translate(nullptr, &offset);
  gtk_widget_allocate(child, f, height, -1, transform);
}

// Moves the focus to the panel's first control, else to the panel itself.
void focus_into(GtkWidget* panel) {
  auto* root = gtk_widget_get_root(panel);
  // The panel may hold the focus itself from the fallback below; dropping it lets the search for a
  // control start afresh.
  if (root != nullptr && gtk_root_get_focus(root) == panel) gtk_root_set_focus(root, nullptr);
  if (!gtk_widget_child_focus(panel, GTK_DIR_TAB_FORWARD)) {
    // A box takes no focus by default. With the focus on the panel, its key controller still
    // receives Escape and Tab even when it has no control to focus.
    gtk_widget_set_focusable(panel, true);
    gtk_widget_grab_focus(panel);
  }
}

// Holds the focus inside an open dimming panel, and gives it back when the panel closes.
void side_keep(GtkWidget* panel) {
  // Compares the wanted trap with the one in force and acts only when they differ, so it may be
  // called after any change. Since the trap depends on the target, closing releases it at the
  // start of the slide out, not at its end.
  auto& side = *side_of(panel);
  auto* parent = gtk_widget_get_parent(panel);
  auto* base = parent != nullptr ? gtk_widget_get_first_child(parent) : nullptr;
  auto* root = gtk_widget_get_root(panel);
  // A panel opened before its window holds it takes the focus once it is shown there.
  bool trap = parent != nullptr && root != nullptr && !side.beside && side.target > 0 &&
              gtk_widget_has_css_class(panel, kDimClass);
  if (trap) {
    if (side.trapping) return;
    side.trapping = true;
    if (base != nullptr && base != panel) {
      // Keeps the focus from entering the content, and hides the content from assistive technology
      // while the panel is open.
      gtk_widget_set_can_focus(base, false);
      gtk_accessible_update_state(GTK_ACCESSIBLE(base), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    }
    side.restore_focus = {};
    // Must be read before focus_into, which would otherwise leave the panel's own control as the
    // one to go back to.
    if (root != nullptr) side.restore_focus.set(gtk_root_get_focus(root));
    focus_into(panel);
    return;
  }
  if (!side.trapping) return;
  side.trapping = false;
  if (base != nullptr && base != panel) {
    // Has to come before the grab below: the remembered widget may lie in the content, and GTK
    // gives no focus to a widget under an ancestor with can-focus off.
    gtk_widget_set_can_focus(base, true);
    gtk_accessible_reset_state(GTK_ACCESSIBLE(base), GTK_ACCESSIBLE_STATE_HIDDEN);
  }
  gtk_widget_set_focusable(panel, false);
  // The remembered widget may have been destroyed or moved to another window meanwhile. Then the
  // focus is only cleared if it is still inside the panel, and left alone if it is already
  // elsewhere.
  if (auto restore = side.restore_focus.lock();
      restore && root != nullptr && gtk_widget_get_root(restore.get()) == root) {
    gtk_widget_grab_focus(restore.get());
  } else if (root != nullptr && nodes::contains_focus(panel, gtk_root_get_focus(root))) {
    gtk_root_set_focus(root, nullptr);
  }
  side.restore_focus = {};
}

// Shows the panel while it is beside, open or on its way, and lays out what moved.
void side_moved(GtkWidget* panel, bool resize) {
  auto& side = *side_of(panel);
  // The target makes an opening panel visible while its progress is still 0; the progress keeps a
  // closing one visible until the slide ends.
  gtk_widget_set_visible(panel, side.beside || side.progress > 0 || side.target > 0);
  if (auto* parent = gtk_widget_get_parent(panel)) {
    if (resize) {
      // Only a panel beside the content adds to the size the parent asks for. A slide leaves that
      // size unchanged, so placing the children again is enough.
      gtk_widget_queue_resize(parent);
    } else {
      gtk_widget_queue_allocate(parent);
    }
    overlaid_dim(parent);
  }
  // The child's offset can change while the panel's own size stays the same, so the panel is
  // queued as well as its parent.
  gtk_widget_queue_allocate(panel);
  // Comes after the visibility is set, because the focus cannot move into a hidden panel.
  side_keep(panel);
}

// Advances the slide by one frame and returns whether it goes on.
bool side_step(GtkWidget* panel, GdkFrameClock* clock) {
  auto& side = *side_of(panel);
  auto now = gdk_frame_clock_get_frame_time(clock);
  // Time counts from the first frame, not from the update that asked for the slide, so a late
  // first frame does not skip part of the movement.
  if (side.start_time == 0) side.start_time = now;
  double t = std::clamp((now - side.start_time) / kSlideMicroseconds, 0.0, 1.0);
  // A panel that is unmapped, or whose animations are turned off in mid-slide, jumps straight to
  // its target.
  bool done = !gtk::animations_enabled(panel) || !gtk_widget_get_mapped(panel) || t >= 1;
  // Runs from where the slide began, not from 0 or 1: from 0.4 to 1, an eased value of 0.5 gives
  // 0.4 + 0.6 x 0.5 = 0.7.
  side.progress =
      done ? side.target : side.from + (side.target - side.from) * style::motion_ease_in_out(t);
  if (done) side.sliding = false;
  side_moved(panel, false);
  nodes::placement_moved(panel);
  return !done;
}

// Leaves the progress where it was; callers that want the end position set it themselves.
void stop_slide(SidePanel& side) {
  side.tick.cancel();
  side.sliding = false;
}

// Either jumps to the new state or starts a slide. "beside" wins over "open" and holds target and
// progress at 0, so such a panel neither dims nor traps the focus.
void side_update(Node& node, GtkWidget* panel) {
  auto& side = *side_of(panel);
  bool beside = get_bool(node.props, "beside", false);
  double target = beside ? 0 : (get_bool(node.props, "open", false) ? 1 : 0);
  bool was_beside = side.beside;
  auto* parent = gtk_widget_get_parent(panel);
  if (!animated(panel)) {
    side.beside = beside;
    side.target = target;
    stop_slide(side);
    side.progress = target;
  } else if (beside) {
    side.beside = true;
    side.target = 0;
    stop_slide(side);
    side.progress = 0;
  } else if (was_beside || parent == nullptr || !gtk_widget_get_mapped(parent)) {
    // After sitting beside the content, or before its parent is on screen, the panel has nothing
    // to slide from, so it takes its final state at once.
    side.beside = false;
    side.target = target;
    stop_slide(side);
    side.progress = target;
  } else if (target != side.target) {
    // A reversal starts from the current place: closing at progress 0.3 slides from 0.3 to 0 over
    // the full duration. Clearing the start time makes a tick that is already running begin its
    // timing again.
    side.from = side.progress;
    side.start_time = 0;
    side.target = target;
    if (!side.sliding) {
      side.sliding = true;
      side.tick =
          gtk::Tick::add(panel, [panel](GdkFrameClock* clock) { return side_step(panel, clock); });
    }
  } else if (!side.sliding) {
    // With the target unchanged, a running slide is left to finish, so an update of some other
    // property does not cut it short.
    side.progress = target;
  }
  side_moved(panel, was_beside != side.beside);
}

// Works only while the panel traps the focus, and returns true for a key it has used up.
bool side_key(GtkWidget* panel, guint keyval, GdkModifierType state) {
  auto& side = *side_of(panel);
  if (!side.trapping) return false;
  // The mask drops lock keys such as Caps Lock, so Escape and Tab work while they are on.
  auto modifiers = state & gtk_accelerator_get_default_mod_mask();
  if (keyval == GDK_KEY_Escape && modifiers == 0) {
    emit_close(panel);
    return true;
  }
  bool tab = keyval == GDK_KEY_Tab || keyval == GDK_KEY_ISO_Left_Tab;
  if (!tab || (modifiers & ~GDK_SHIFT_MASK) != 0) return false;
  bool backward = (modifiers & GDK_SHIFT_MASK) != 0 || keyval == GDK_KEY_ISO_Left_Tab;
  auto direction = backward ? GTK_DIR_TAB_BACKWARD : GTK_DIR_TAB_FORWARD;
  if (!gtk_widget_child_focus(panel, direction)) {
    // The focus would leave the panel: go round from its other edge.
    if (auto* root = gtk_widget_get_root(panel)) gtk_root_set_focus(root, nullptr);
    // With the focus cleared, the same direction enters the panel from its other end. If that
    // finds no control either, the panel takes the focus itself, so Tab does not leave it.
    if (!gtk_widget_child_focus(panel, direction)) {
      gtk_widget_set_focusable(panel, true);
      gtk_widget_grab_focus(panel);
    }
  }
  return true;
}

// An open dimming panel spans the whole container, so presses beside its child land on it too.
// With a child of 300 at the left of 1000, a press at x = 640 asks for a close, while one at x =
// 100 is left to the child.
void side_pressed(GtkGestureClick* gesture, double x, double y) {
  auto* panel = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
  auto& side = *side_of(panel);
  auto* child = gtk_widget_get_first_child(panel);
  if (side.beside || side.target <= 0 || child == nullptr) return;
  graphene_rect_t bounds;
  // The bounds include the slide's offset, so the test follows the child while it moves.
  if (!gtk_widget_compute_bounds(child, panel, &bounds)) return;
  auto point = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
  if (graphene_rect_contains_point(&bounds, &point)) return;
  gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
  emit_close(panel);
}

// "side" is read here alone: a later change does not move the panel, and a value other than
// "start" means the end edge. The node must already be owned by a shared pointer for
// weak_from_this to give a usable link.
GtkWidget* side_new(Node& node) {
  auto* panel = GTK_WIDGET(
      g_object_new(side_type(), "orientation", GTK_ORIENTATION_VERTICAL, "spacing", 0, nullptr));
  auto& side = gtk::state_of<SidePanel>(panel);
  side.node = node.weak_from_this();
  side.start = nodes::get_string(node.props, "side") == "start";
  gtk_widget_set_layout_manager(panel, gtk::lambda_layout(side_measure, side_allocate).release());
  // Cuts off the part of the child that the slide has pushed past the panel's edge.
  gtk_widget_set_overflow(panel, GTK_OVERFLOW_HIDDEN);
  // Stays hidden until side_moved finds a reason to show it.
  gtk_widget_set_visible(panel, false);
  auto* click = gtk_gesture_click_new();
  g_signal_connect(click, "pressed",
                   G_CALLBACK(+[](GtkGestureClick* gesture, int, double x, double y, gpointer) {
                     side_pressed(gesture, x, y);
                   }),
                   nullptr);
  gtk_widget_add_controller(panel, GTK_EVENT_CONTROLLER(click));
  auto* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed",
                   G_CALLBACK(+[](GtkEventControllerKey* controller, guint keyval, guint,
                                  GdkModifierType state, gpointer) -> gboolean {
                     auto* widget =
                         gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
                     return side_key(widget, keyval, state);
                   }),
                   nullptr);
  gtk_widget_add_controller(panel, keys);
  g_signal_connect(panel, "map", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                     side_keep(widget);
                     auto& mapped = gtk::state_of<SidePanel>(widget);
                     if (!mapped.trapping) return;
                     // A control may not be ready for the focus while the panel is being mapped,
                     // so a second try waits until the main loop is idle.
                     mapped.refocus = gtk::Source::idle(G_PRIORITY_DEFAULT_IDLE, [widget] {
                       auto* root = gtk_widget_get_root(widget);
                       auto* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
                       // The panel may have closed by then. A focus already on a control inside it
                       // is kept; a focus on the panel itself means that the first try found no
                       // control.
                       if (gtk::state_of<SidePanel>(widget).trapping &&
                           (focus == widget || !nodes::contains_focus(widget, focus))) {
                         focus_into(widget);
                       }
                     });
                   }),
                   nullptr);
  return panel;
}

// The overlaid layout: the first child is the content, every later one a layer over it.
struct Overlaid {
  GtkWidget* base = nullptr;
  GtkWidget* beside = nullptr;  // The first side panel that sits beside the content.
};

// Only the first laid-out beside panel gets a share of the width; a further one is placed over the
// content at its edge.
Overlaid overlaid_parts(GtkWidget* container) {
  Overlaid parts{gtk_widget_get_first_child(container), nullptr};
  if (parts.base == nullptr) return parts;
  for (auto* child = gtk_widget_get_next_sibling(parts.base); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    auto* side = side_of(child);
    if (side != nullptr && side->beside && gtk_widget_should_layout(child)) {
      parts.beside = child;
      break;
    }
  }
  return parts;
}

// The beside panel's width out of the width `width`: as wide as it likes, but leaving the
// content its minimum, and never below its own minimum.
int beside_width(const Overlaid& parts, int width) {
  // With a panel of minimum 200 and natural 300 and content of minimum 400: a width of 1000 gives
  // 300, 650 gives 250, and 500 gives 200, which leaves the content below its minimum.
  int s_min = 0, s_nat = 0, b_min = 0, b_nat = 0;
  measure_of(parts.beside, GTK_ORIENTATION_HORIZONTAL, -1, &s_min, &s_nat);
  measure_of(parts.base, GTK_ORIENTATION_HORIZONTAL, -1, &b_min, &b_nat);
  return std::max(s_min, std::min(std::max(s_min, s_nat), width - b_min));
}

// A plain layer that cannot shrink would stick out of its container and be cut off by the window:
// the container asks for at least the layer's smallest size.
void fit_plain_layers(const Overlaid& parts, GtkOrientation orientation, int for_size, int* minimum,
                      int* natural) {
  for (auto* child = gtk_widget_get_next_sibling(parts.base); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    // Side panels are left out, so opening one does not enlarge the container.
    if (side_of(child) != nullptr || !gtk_widget_should_layout(child)) continue;
    int w_min = 0, w_nat = 0;
    measure_of(child, GTK_ORIENTATION_HORIZONTAL, -1, &w_min, &w_nat);
    int least = w_min;
    if (orientation == GTK_ORIENTATION_VERTICAL) {
      // The width that the layer would get from for_size, since its least height depends on it:
      // natural 400 and minimum 200 in 300 gives 300.
      int width = for_size >= 0 ? std::max(std::min(w_nat, for_size), w_min) : w_nat;
      int h_nat = 0;
      measure_of(child, GTK_ORIENTATION_VERTICAL, width, &least, &h_nat);
    }
    *minimum = std::max(*minimum, least);
    *natural = std::max(*natural, least);
  }
}

// Layers over the content only raise the result to their minimum, while a beside panel shares the
// space: widths add up and heights take the larger. Content of 400 minimum and 800 natural with a
// panel of 200 and 300 asks for 600 and 1100.
void overlaid_measure(GtkWidget* container, GtkOrientation orientation, int for_size, int* minimum,
                      int* natural) {
  *minimum = *natural = 0;
  auto parts = overlaid_parts(container);
  if (parts.base == nullptr) return;
  if (parts.beside == nullptr) {
    measure_of(parts.base, orientation, for_size, minimum, natural);
    fit_plain_layers(parts, orientation, for_size, minimum, natural);
    return;
  }
  int s_min = 0, s_nat = 0;
  measure_of(parts.beside, GTK_ORIENTATION_HORIZONTAL, -1, &s_min, &s_nat);
  int sw0 = std::max(s_min, s_nat);
  if (orientation == GTK_ORIENTATION_HORIZONTAL) {
    measure_of(parts.base, orientation, for_size, minimum, natural);
    *minimum += s_min;
    *natural += sw0;
    fit_plain_layers(parts, orientation, for_size, minimum, natural);
    return;
  }
  int s_height_min = 0, s_height_nat = 0;
  if (for_size >= 0) {
    // Splits the width just as overlaid_allocate will, so each height is measured for the width
    // that the part really gets.
    int sw = beside_width(parts, for_size);
    measure_of(parts.base, orientation, std::max(for_size - sw, 0), minimum, natural);
    measure_of(parts.beside, orientation, sw, &s_height_min, &s_height_nat);
  } else {
    measure_of(parts.base, orientation, -1, minimum, natural);
    measure_of(parts.beside, orientation, sw0, &s_height_min, &s_height_nat);
  }
  *minimum = std::max(*minimum, s_height_min);
  *natural = std::max(*natural, s_height_nat);
  fit_plain_layers(parts, orientation, for_size, minimum, natural);
}

void overlaid_allocate(GtkWidget* container, int width, int height, int baseline) {
  auto parts = overlaid_parts(container);
  if (parts.base == nullptr) return;
  int sw = 0;
  if (parts.beside != nullptr) sw = beside_width(parts, width);
  bool beside_left = parts.beside != nullptr && at_left(parts.beside, *side_of(parts.beside));
  // The content gives up the beside panel's width: with 300 of 1000 taken at the left, it starts
  // at 300 and is 700 wide.
  GtkAllocation base{beside_left ? sw : 0, 0, width - sw, height};
  gtk_widget_size_allocate(parts.base, &base, baseline);
  for (auto* child = gtk_widget_get_next_sibling(parts.base); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!gtk_widget_should_layout(child)) continue;
    int minimum = 0, natural = 0;
    measure_of(child, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural);
    bool dims = gtk_widget_has_css_class(child, kDimClass);
    if (auto* side = side_of(child)) {
      int w = 0;
      // Full width lets the panel catch presses outside its child. Once it starts to close it
      // shrinks to its child's width, so the content can be pressed during the slide out;
      // side_allocate keeps the child at the same place on screen for both widths.
      if (!side->beside && side->target > 0 && dims) {
        w = width;
      } else if (child == parts.beside) {
        w = sw;
      } else {
        int wanted = std::max(minimum, natural);
        w = wanted < width ? wanted : width;
      }
      GtkAllocation at{at_left(child, *side) ? 0 : width - w, 0, w, height};
      gtk_widget_size_allocate(child, &at, -1);
      continue;
    }
    // A dimming layer covers the container, others take their natural size if it fits, and neither
    // goes below its minimum. A layer 400 wide in 1000 is placed at x = 300.
    int w = dims ? width : std::min(natural, width);
    w = std::max(w, minimum);
    int h_min = 0, h_nat = 0;
    measure_of(child, GTK_ORIENTATION_VERTICAL, w, &h_min, &h_nat);
    int h = dims ? height : std::min(h_nat, height);
    h = std::max(h, h_min);
    GtkAllocation at{(width - w) / 2, (height - h) / 2, w, h};
    gtk_widget_size_allocate(child, &at, -1);
  }
}

bool overlay_create(Node& node) {
  GtkWidget* box = nullptr;
  // The mere presence of "side" decides the widget here; updates do not turn a plain layer into a
  // panel or back.
  if (nodes::member(node.props, "side") != nullptr) {
    box = side_new(node);
  } else {
    box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_layout_manager(box, gtk_bin_layout_new());
  }
  gtk_widget_add_css_class(box, "ravu-overlay");
  node.outer = gtk::Ref<GtkWidget>::share(box);
  node.inner = node.outer;
  node.container = node.outer;
  return true;
}

void overlay_update(Node& node) {
  auto* box = node.outer.get();
  bool dim = get_bool(node.props, "dim", false);
  bool dim_changed = dim != static_cast<bool>(gtk_widget_has_css_class(box, kDimClass));
  // Must come before side_update, because side_keep reads this class to decide whether to trap the
  // focus.
  nodes::set_class(box, kDimClass, dim);
  for (auto* child : nodes::layout_children(node)) resize_fixed_width(*child);
  if (side_of(box) != nullptr) side_update(node, box);
  if (auto* parent = gtk_widget_get_parent(box)) {
    // The class also decides how wide or high the layer is, so the parent has to place it again.
    if (dim_changed) gtk_widget_queue_allocate(parent);
    overlaid_dim(parent);
  }
}

void overlay_append(Node& node, Node& child) {
  row_append(node, child);
  auto* placed = child.outer.get();
  // The child may sit inside wrappers, so this climbs to the widget directly under the overlay,
  // the one whose alignment places it.
  while (placed != nullptr && gtk_widget_get_parent(placed) != node.outer.get()) {
    placed = gtk_widget_get_parent(placed);
  }
  if (placed == nullptr) return;
  if (side_of(node.outer.get()) != nullptr) {
    // A panel's content runs the whole height of the panel, whatever the row would align.
    gtk_widget_set_valign(child.outer.get(), GTK_ALIGN_FILL);
    gtk_widget_set_valign(placed, GTK_ALIGN_FILL);
    return;
  }
  gtk_widget_set_halign(placed, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(placed, GTK_ALIGN_CENTER);
}

void overlay_destroy(Node& node) {
  auto* box = node.outer.get();
  if (box == nullptr) return;
  if (auto* side = side_of(box)) {
    // The panel is closed while it still has its parent and window: side_keep needs both to make
    // the content focusable again and to give the focus back.
    stop_slide(*side);
    side->progress = side->target = 0;
    side_keep(box);
  }
  if (auto* parent = gtk_widget_get_parent(box)) {
    gtk_widget_unparent(box);
    gtk_widget_queue_resize(parent);
    // Runs after the layer is gone, so its dimming no longer counts.
    overlaid_dim(parent);
  }
}

}  // namespace

bool place_overlay(Node& parent, Node& child) {
  if (child.kind_name != "overlay" || !parent.container || !child.outer) return false;
  auto* host = gtk_widget_get_parent(parent.container.get());
  if (host == nullptr || !GTK_IS_BOX(host)) return false;
  // The first overlay converts the box and later ones are only appended, each above those before
  // it. The layout gives height for width because the content and layers may wrap.
  if (g_object_get_data(G_OBJECT(host), kOverlaidKey) == nullptr) {
    g_object_set_data(G_OBJECT(host), kOverlaidKey, GINT_TO_POINTER(1));
    gtk_widget_set_layout_manager(host, gtk::lambda_layout(overlaid_measure, overlaid_allocate,
                                                           GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH)
                                            .release());
  }
  auto* layer = child.outer.get();
  gtk_box_append(GTK_BOX(host), layer);
  if (side_of(layer) != nullptr) {
    // The first update ran before the panel had a place: an open panel now takes the focus.
    side_moved(layer, true);
  } else {
    overlaid_dim(host);
  }
  return true;
}

void overlaid_dim(GtkWidget* container) {
  auto* base = gtk_widget_get_first_child(container);
  // Callers pass whatever parent a layer has, so a box without the overlaid layout is left as it
  // is.
  if (base == nullptr || g_object_get_data(G_OBJECT(container), kOverlaidKey) == nullptr) return;
  double dim = 0;
  for (auto* child = gtk_widget_get_next_sibling(base); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!gtk_widget_has_css_class(child, kDimClass)) continue;
    if (auto* side = side_of(child)) {
      // The strongest layer counts and they do not add up: a panel at 0.5 alone gives an opacity
      // of 0.7, and with a plain dimming layer shown as well it is 0.4.
      if (!side->beside) dim = std::max(dim, side->progress);
    } else if (gtk_widget_get_visible(child)) {
      dim = 1;
    }
  }
  gtk_widget_set_opacity(base, 1 - 0.6 * dim);
}

const nodes::Kind overlay_kind{
    .name = "overlay",
    .create = overlay_create,
    .update = overlay_update,
    .destroy = overlay_destroy,
    .append = overlay_append,
};

}  // namespace ravu::native::kinds
