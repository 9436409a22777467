/*
 * Maps split nodes onto GtkPaned and pane nodes onto a framed AdwToolbarView, and keeps both in
 * step with their props. A split works from its "fraction" prop: set_split_position turns it into
 * a divider position on update and when the paned's range changes, and on_position turns a user's
 * move back into a fraction, sent as a "resize" echo. Two flags keep these directions apart:
 * node.syncing covers the code's own writes, user_moving the span in which a change counts as the
 * user's. A pane's widget tree is fixed by its props and parent at creation; later updates change
 * sizes, classes, visibility and the wash.
 */
#include "ravu/native/linux/kinds/split_pane.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <format>
#include <string>

#include "ravu/native/linux/gtk/animation.hpp"
#include "ravu/native/linux/gtk/layout.hpp"
#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/gtk/source.hpp"
#include "ravu/native/linux/gtk/widget_type.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

// A split divides its area between two children at a fraction that the user may drag; a pane is
// one region of it, with its own top bars, an overlay for floating bars, an optional colour wash
// and a width (or, stacked, a height) from the design.
namespace ravu::native::kinds {
namespace {

using nodes::get_string;
using nodes::Node;

// In microseconds, the unit of the frame clock's time, so a fade lasts 0.18 seconds.
constexpr std::int64_t kTintMicros = 180'000;
// An upper bound: frame_allocate gives the grip less when the pane itself is shorter.
constexpr int kGripHeight = 6;

using style::rounded_metric;

// The signal handlers capture the node and this state by reference, so both must outlive the
// connections. user_moving is also raised by split_act for the length of one emitted move.
struct SplitState : nodes::KindState {
  bool user_moving = false;
  std::vector<gtk::Connection> signals;
};

bool vertical(GtkPaned* paned) {
  return gtk_orientable_get_orientation(GTK_ORIENTABLE(paned)) == GTK_ORIENTATION_VERTICAL;
}

// The allocated size along the axis the divider moves on. It is 0 before the first allocation,
// which callers must rule out before they divide by it or place the divider.
int extent(GtkPaned* paned) {
  return vertical(paned) ? gtk_widget_get_height(GTK_WIDGET(paned))
                         : gtk_widget_get_width(GTK_WIDGET(paned));
}

// A missing, non-numeric or non-finite value gives an even split, and a finite one is clamped, so
// 1.4 becomes 1. The finite test has to come first, because clamp would let a NaN through.
double fraction(const Node& node) {
  const auto* value = nodes::member(node.props, "fraction");
  auto number = value != nullptr ? nodes::number_of(*value) : std::nullopt;
  if (!number || !std::isfinite(*number)) return 0.5;
  return std::clamp(*number, 0.0, 1.0);
}

int minimum_along(GtkWidget* child, GtkPaned* paned) {
  int minimum = 0;
  // The -1 asks for the minimum whatever the size across the divider's axis.
  gtk_widget_measure(child, vertical(paned) ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL,
                     -1, &minimum, nullptr, nullptr, nullptr);
  return minimum;
}

// Places the divider at the fraction of the extent, within the children's minimum sizes; the
// start child wins when both cannot be met.
void set_split_position(Node& node) {
  auto* paned = GTK_PANED(node.inner.get());
  int size = extent(paned);
  // Without an allocation there is nothing to take a fraction of. The notify::max-position handler
  // calls again once the paned has a size.
  if (size < 1) return;
  // With a size of 1000 and a fraction of 0.3 this starts at 300. An end child that needs 800
  // pulls it down to 200, then a start child that needs 250 pushes it up to 250. The start child
  // wins because its limit is applied last; hidden children set no limit.
  int position = static_cast<int>(std::lround(size * fraction(node)));
  auto* end = gtk_paned_get_end_child(paned);
  if (end != nullptr && gtk_widget_get_visible(end))
    position = std::min(position, size - minimum_along(end, paned));
  auto* start = gtk_paned_get_start_child(paned);
  if (start != nullptr && gtk_widget_get_visible(start))
    position = std::max(position, minimum_along(start, paned));
  // Setting the position fires notify::position before the call returns. The flag makes
  // on_position skip it; otherwise a correction made while a button is held would be echoed as the
  // user's own move.
  node.syncing = true;
  gtk_paned_set_position(paned, position);
  node.syncing = false;
  // Neither side shrinks, so neither is ever folded away; the paned hides a side that an earlier,
  // narrower allocation left without room and does not show it again by itself.
  for (auto* child : {start, end}) {
    if (child != nullptr && gtk_widget_get_visible(child))
      gtk_widget_set_child_visible(child, true);
  }
}

// Sends the divider's place as a share of the extent: 250 of 1000 gives 0.25. Changes from
// set_split_position, or from layout while nothing is pressed, are dropped. The fraction prop is
// not written here.
void on_position(Node& node, SplitState& state, GtkPaned* paned) {
  int size = extent(paned);
  if (node.syncing || !state.user_moving || size < 1) return;
  double moved = std::clamp(static_cast<double>(gtk_paned_get_position(paned)) / size, 0.0, 1.0);
  nodes::emit_echo(nodes::EventRecord::of(node), "resize", json::Value(moved), true);
}

// The orientation, gutter and divider props are read only here, so split_update does not apply
// later changes to them. An orientation other than "vertical", or none, puts the children side by
// side.
bool split_create(Node& node) {
  auto& state = node.state_as<SplitState>();
  bool stacked = get_string(node.props, "orientation") == "vertical";
  // A group, not the toolkit's own role, so that its label names it.
  auto* paned =
      GTK_WIDGET(g_object_new(GTK_TYPE_PANED, "orientation",
                              stacked ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL,
                              "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr));
  // GTK then keeps each child at its minimum size or above during a drag, the same limits that
  // set_split_position applies.
  gtk_paned_set_shrink_start_child(GTK_PANED(paned), false);
  gtk_paned_set_shrink_end_child(GTK_PANED(paned), false);
  if (get_string(node.props, "gutter") == "none")
    gtk_widget_add_css_class(paned, "ravu-gutter-none");
  if (!nodes::get_bool(node.props, "divider", true))
    gtk_widget_add_css_class(paned, "ravu-divider-none");
  // Set before the signals are connected, since set_split_position reaches the paned through
  // node.inner.
  node.inner = gtk::Ref<GtkWidget>::share(paned);
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, paned));
  gtk_widget_add_css_class(node.outer.get(), "ravu-split");

  // The user moves the divider between a press and its release, by pointer or by key.
  auto* watch = gtk_event_controller_legacy_new();
  // In the capture phase the watch sees a press before the paned's own gestures act on it, so
  // user_moving is already set when the position first changes.
  gtk_event_controller_set_propagation_phase(watch, GTK_PHASE_CAPTURE);
  gtk_widget_add_controller(paned, watch);
  state.signals.push_back(gtk::Connection::connect(
      watch, "event", [&state](GtkEventControllerLegacy*, GdkEvent* event) -> gboolean {
        switch (gdk_event_get_event_type(event)) {
          case GDK_BUTTON_PRESS:
          case GDK_KEY_PRESS: state.user_moving = true; break;
          case GDK_BUTTON_RELEASE:
          case GDK_KEY_RELEASE: state.user_moving = false; break;
          default: break;
        }
        // The watch only observes: returning false lets the event go on to the paned and the
        // widgets inside it.
        return false;
      }));
  state.signals.push_back(gtk::Connection::connect(
      paned, "notify::position",
      [&node, &state](GtkPaned* widget, GParamSpec*) { on_position(node, state, widget); }));
  // The maximum follows the allocation, so this keeps the proportion when the split is resized: a
  // fraction of 0.25 puts the divider at 200 of 800, and at 300 once the width is 1200.
  state.signals.push_back(
      gtk::Connection::connect(paned, "notify::max-position",
                               [&node](GtkPaned*, GParamSpec*) { set_split_position(node); }));
  return true;
}

void split_update(Node& node) {
  set_split_position(node);
  // The divider takes the focus, to be moved by key; a screen reader names it by the label.
  gtk_accessible_update_property(GTK_ACCESSIBLE(node.inner.get()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 std::string(get_string(node.props, "label").value_or("")).c_str(),
                                 -1);
  nodes::apply_style(node, std::nullopt);
}

void split_append(Node& node, Node& child) {
  auto* paned = GTK_PANED(node.inner.get());
  // Index 0 is the start side; any other index goes to the end side, where a further child would
  // replace the one before it.
  if (child.index == 0) {
    gtk_paned_set_start_child(paned, child.outer.get());
  } else {
    gtk_paned_set_end_child(paned, child.outer.get());
  }
}

void split_state(Node& node, nodes::AgentState& out) {
  std::array<char, 32> text{};
  g_snprintf(text.data(), text.size(), "%g", fraction(node));
  out.value = text.data();
}

struct Movement {
  std::string_view key;
  int orientation;  // -1 for either.
  GtkScrollType scroll;
};
// An arrow counts only along the axis the divider moves on: ArrowUp matches nothing in a
// side-by-side split, so split_act leaves it unhandled.
constexpr std::array<Movement, 6> kMovements{{
    {"ArrowLeft", GTK_ORIENTATION_HORIZONTAL, GTK_SCROLL_STEP_LEFT},
    {"ArrowRight", GTK_ORIENTATION_HORIZONTAL, GTK_SCROLL_STEP_RIGHT},
    {"ArrowUp", GTK_ORIENTATION_VERTICAL, GTK_SCROLL_STEP_UP},
    {"ArrowDown", GTK_ORIENTATION_VERTICAL, GTK_SCROLL_STEP_DOWN},
    {"Home", -1, GTK_SCROLL_START},
    {"End", -1, GTK_SCROLL_END},
}};

// Moves the divider through the paned's own key signal. An empty result with handled still false
// means the action was not one for this kind; with handled true, an empty result is success and a
// string is the reason for failure.
std::optional<std::string> split_act(nodes::Act& act, std::string_view name,
                                     const json::Object& args, bool& handled) {
  auto& node = *act.node;
  auto key = get_string(args, "key");
  if (name != "key" || !key || !node.inner) return std::nullopt;
  auto* paned = GTK_PANED(node.inner.get());
  int orientation = gtk_orientable_get_orientation(GTK_ORIENTABLE(paned));
  auto found = std::ranges::find_if(kMovements, [&](const Movement& m) {
    return m.key == *key && (m.orientation < 0 || m.orientation == orientation);
  });
  if (found == kMovements.end()) return std::nullopt;
  handled = true;
  auto* state = node.state_if<SplitState>();
  // Must precede the signal: GTK's handler moves the divider only while the paned itself has the
  // focus, and otherwise returns false, which leads to the message below.
  gtk_widget_grab_focus(GTK_WIDGET(paned));
  // The emission runs to its end before returning and passes no press through the watch, so the
  // flag is raised by hand; without it on_position would drop the move and no echo would be sent.
  if (state != nullptr) state->user_moving = true;
  gboolean moved = false;
  g_signal_emit_by_name(paned, "move-handle", found->scroll, &moved);
  if (state != nullptr) state->user_moving = false;
  if (!moved) return std::format("ref '{}' cannot move its divider", act.ref);
  gtk_widget_queue_draw(GTK_WIDGET(paned));
  nodes::act_after(act, nullptr, nullptr);
  return std::nullopt;
}

// A colour wash under a pane's content, fading between colours. Colours are premultiplied.
struct TintState {
  // What is drawn now, where the running fade began, and where it ends.
  std::array<float, 4> current{}, from{}, target{};
  // Frame time of the fade's first frame; 0 means that no frame has come yet.
  std::int64_t started = 0;
  gtk::Tick tick;
  GtkWidget* self = nullptr;

  ~TintState() {
    // The tick's callback refers to this state, so it is stopped before anything else goes. GTK
    // expects a custom widget to unparent its children itself before it is finalized.
    tick.cancel();
    if (self != nullptr) {
      while (auto* child = gtk_widget_get_first_child(self)) gtk_widget_unparent(child);
    }
  }
};

void tint_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  auto& tint = gtk::state_of<TintState>(widget);
  float alpha = tint.current[3];
  if (alpha > 0) {
    // GdkRGBA is not premultiplied, so the alpha is divided out again: {0.18, 0, 0, 0.18} is drawn
    // as pure red at 0.18. The test above keeps a transparent wash from dividing by zero.
    GdkRGBA colour{tint.current[0] / alpha, tint.current[1] / alpha, tint.current[2] / alpha,
                   alpha};
    auto bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(gtk_widget_get_width(widget)),
                                     static_cast<float>(gtk_widget_get_height(widget)));
    gtk_snapshot_append_color(snapshot, &colour, &bounds);
  }
  // This snapshot replaces the default one, so the children must be drawn here, after the colour,
  // to lie on top of it.
  for (auto* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    gtk_widget_snapshot_child(widget, child, snapshot);
  }
}

void tint_class_init(GtkWidgetClass* widget_class) {
  widget_class->snapshot = tint_snapshot;
  gtk_widget_class_set_css_name(widget_class, "ravu-tint");
  gtk_widget_class_set_layout_manager_type(widget_class, GTK_TYPE_BIN_LAYOUT);
}

GtkWidget* tint_new(GtkWidget* child) {
  auto* tint = GTK_WIDGET(g_object_new(
      gtk::widget_type<TintState>("RavuTint", GTK_TYPE_WIDGET, tint_class_init), nullptr));
  gtk::state_of<TintState>(tint).self = tint;
  gtk_widget_set_parent(child, tint);
  return tint;
}

// "#" and six hexadecimal digits, washed at the scheme's strength; transparent otherwise.
std::array<float, 4> tint_target(std::optional<std::string_view> colour) {
  // The length is tested first, which keeps every index below in range. In the light scheme
  // "#ff8000" gives about {0.18, 0.09, 0, 0.18}.
  if (!colour || colour->size() != 7 || (*colour)[0] != '#' ||
      !std::ranges::all_of(colour->substr(1), [](char c) { return g_ascii_isxdigit(c); })) {
    return {};
  }
  auto channel = [&](int at) {
    return static_cast<float>(g_ascii_xdigit_value((*colour)[at]) * 16 +
                              g_ascii_xdigit_value((*colour)[at + 1])) /
           255.0f;
  };
  float k = style::dark() ? 0.35f : 0.18f;
  return {channel(1) * k, channel(3) * k, channel(5) * k, k};
}

void set_tint(GtkWidget* widget, std::array<float, 4> target) {
  auto& tint = gtk::state_of<TintState>(widget);
  // Updates that leave the colour alone return here, so they do not restart a running fade.
  if (target == tint.target) return;
  // A change in the middle of a fade goes on from the colour now shown, without a jump.
  tint.from = tint.current;
  tint.started = 0;
  tint.target = target;
  if (!gtk::animations_enabled() || !gtk_widget_get_mapped(widget)) {
    // A fade still running would write its blended values over the colour set here.
    tint.tick.cancel();
    tint.current = target;
    gtk_widget_queue_draw(widget);
    return;
  }
  tint.tick = gtk::Tick::add(widget, [widget, &tint](GdkFrameClock* clock) {
    auto now = gdk_frame_clock_get_frame_time(clock);
    if (tint.started == 0) tint.started = now;
    double t = std::min(1.0, static_cast<double>(now - tint.started) / kTintMicros);
    // Fast at first, then slowing: halfway through the time, e is 0.875.
    double e = 1 - std::pow(1 - t, 3);
    for (int i = 0; i < 4; ++i) {
      tint.current[i] = static_cast<float>(tint.from[i] + (tint.target[i] - tint.from[i]) * e);
    }
    gtk_widget_queue_draw(widget);
    return t < 1;
  });
}

struct PaneState : nodes::KindState {
  GtkWidget* view = nullptr;     // The toolbar view; owned by the overlay.
  GtkWidget* overlay = nullptr;  // Owned by the outer box or the tint.
  GtkWidget* tint = nullptr;     // Owned by the outer box; null without a wash.
  GtkWidget* grip = nullptr;     // Owned by the outer box; only for a stacked second pane.
};

// Only the direct parent counts; a vertical split further up does not make a pane stacked.
bool in_vertical_split(const Node& node) {
  return node.parent != nullptr && node.parent->kind_name == "split" &&
         get_string(node.parent->props, "orientation") == "vertical";
}

void frame_measure(GtkWidget* frame, GtkOrientation orientation, int for_size, int* minimum,
                   int* natural) {
  *minimum = *natural = 0;
  auto* content = gtk_widget_get_first_child(frame);
  if (content == nullptr || !gtk_widget_should_layout(content)) return;
  // The minimum width stays 0, so the pane may become narrower than its content, down to the size
  // request that pane_update sets.
  if (orientation == GTK_ORIENTATION_HORIZONTAL) {
    int ignored = 0;
    gtk_widget_measure(content, orientation, for_size, &ignored, natural, nullptr, nullptr);
    return;
  }
  int content_minimum = 0;
  gtk_widget_measure(content, GTK_ORIENTATION_HORIZONTAL, -1, &content_minimum, nullptr, nullptr,
                     nullptr);
  // The height is measured for the width the content will really get, by the same rule as in
  // frame_allocate: offered 200 with a content minimum of 260, it measures for 260.
  int width = for_size < 0 ? -1 : std::max(for_size, content_minimum);
  gtk_widget_measure(content, orientation, width, minimum, natural, nullptr, nullptr);
  // Leaves the least height of a stacked pane to its size request.
  if (gtk_widget_has_css_class(frame, "ravu-stacked-pane")) *minimum = 0;
}

void frame_allocate(GtkWidget* frame, int width, int height, int baseline) {
  auto* content = gtk_widget_get_first_child(frame);
  if (content == nullptr || !gtk_widget_should_layout(content)) return;
  int content_minimum = 0;
  gtk_widget_measure(content, GTK_ORIENTATION_HORIZONTAL, -1, &content_minimum, nullptr, nullptr,
                     nullptr);
  // Content never gets less than its minimum: in a frame 200 wide, content that needs 260 gets 260
  // and runs 60 past the end.
  int n = std::max(width, content_minimum);
  int minimum_height = 0;
  gtk_widget_measure(content, GTK_ORIENTATION_VERTICAL, n, &minimum_height, nullptr, nullptr,
                     nullptr);
  GtkAllocation at{0, 0, n, std::max(height, minimum_height)};
  gtk_widget_size_allocate(content, &at, baseline);
  // Relies on pane_create appending the grip after the content. The strip lies over the content's
  // top edge and takes no room from it.
  if (auto* grip = gtk_widget_get_next_sibling(content);
      grip != nullptr && gtk_widget_should_layout(grip)) {
    GtkAllocation strip{0, 0, n, std::min(height, kGripHeight)};
    gtk_widget_size_allocate(grip, &strip, -1);
  }
}

bool pane_create(Node& node) {
  auto& state = node.state_as<PaneState>();
  auto* outer = nodes::accessible_box_new(node, GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_set_homogeneous(GTK_BOX(outer), true);
  gtk_widget_add_css_class(outer, "ravu-pane-frame");
  // The widget takes ownership of the layout manager, hence the release.
  gtk_widget_set_layout_manager(
      outer, gtk::lambda_layout(frame_measure, frame_allocate, GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH)
                 .release());
  gtk_widget_set_hexpand(outer, true);
  gtk_widget_set_vexpand(outer, true);
  state.overlay = gtk_overlay_new();
  state.view = adw_toolbar_view_new();
  gtk_overlay_set_child(GTK_OVERLAY(state.overlay), state.view);
  auto* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(content, "ravu-pane");
  adw_toolbar_view_set_content(ADW_TOOLBAR_VIEW(state.view), content);
  // Decided once: a pane created without the prop has no tint widget, and pane_update then ignores
  // a colour that arrives later.
  if (nodes::member(node.props, "tint") != nullptr) {
    state.tint = tint_new(state.overlay);
    gtk_box_append(GTK_BOX(outer), state.tint);
  } else {
    gtk_box_append(GTK_BOX(outer), state.overlay);
  }
  bool stacked = in_vertical_split(node);
  // More than a style: frame_measure and pane_update test this class to choose their sizing.
  if (stacked) gtk_widget_add_css_class(outer, "ravu-stacked-pane");
  if (stacked && node.index == 1) {
    state.grip = GTK_WIDGET(
        g_object_new(GTK_TYPE_BOX, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
    gtk_widget_set_cursor_from_name(state.grip, "row-resize");
    gtk_box_append(GTK_BOX(outer), state.grip);
  } else {
    // Cuts off content that frame_allocate made larger than the frame.
    gtk_widget_set_overflow(outer, GTK_OVERFLOW_HIDDEN);
  }
  node.outer = gtk::Ref<GtkWidget>::share(outer);
  node.inner = gtk::Ref<GtkWidget>::share(content);
  node.container = node.inner;
  return true;
}

void pane_update(Node& node) {
  auto& state = node.state_as<PaneState>();
  auto* outer = node.outer.get();
  gtk_widget_set_visible(outer, nodes::get_bool(node.props, "shown", true));
  if (state.grip != nullptr) gtk_widget_set_visible(state.grip, style::custom_design());
  if (state.tint != nullptr) set_tint(state.tint, tint_target(get_string(node.props, "tint")));
  auto width = get_string(node.props, "width");
  if (gtk_widget_has_css_class(outer, "ravu-stacked-pane")) {
    gtk_widget_set_size_request(outer, -1, rounded_metric("bar.height"));
  } else {
    // A width of "sidebar" reads the metric "width.sidebar"; without the prop the pane asks for
    // 180 pixels.
    int pixels = width ? rounded_metric(std::format("width.{}", *width)) : 180;
    gtk_widget_set_size_request(outer, pixels, -1);
  }
  // The class is removed as well as added, so that a change of the width prop takes effect on a
  // mounted pane.
  for (auto* widget : {outer, node.inner.get()}) {
    if (width == "sidebar") {
      gtk_widget_add_css_class(widget, "ravu-sidebar-pane");
    } else {
      gtk_widget_remove_css_class(widget, "ravu-sidebar-pane");
    }
  }
  nodes::apply_style(node, std::nullopt);
}

void pane_append(Node& node, Node& child) {
  auto& state = node.state_as<PaneState>();
  // Toolbars become top bars of the toolbar view, outside the content box that takes the other
  // children.
  if (child.kind_name == "toolbar") {
    adw_toolbar_view_add_top_bar(ADW_TOOLBAR_VIEW(state.view), child.outer.get());
    gtk_widget_add_css_class(node.inner.get(), "ravu-barred");
    return;
  }
  gtk_box_append(GTK_BOX(node.container.get()), child.outer.get());
}

}  // namespace

bool pane_at_edge(const Node& pane, bool before) {
  // Climbs from pane to enclosing pane, comparing siblings at each. For the first pane of a split
  // that sits inside a second pane, the inner level finds nothing before it, but the outer level
  // finds the first pane, so the answer is false unless that one is hidden.
  for (const Node* level = &pane; level != nullptr && level->kind_name == "pane";) {
    const Node* parent = level->parent;
    if (parent == nullptr) break;
    for (const auto& sibling : parent->children) {
      if (sibling.get() == level || !nodes::get_bool(sibling->props, "shown", true)) continue;
      if (before ? sibling->index < level->index : sibling->index > level->index) return false;
    }
    level = parent;
    while (level != nullptr && level->kind_name != "pane") level = level->parent;
  }
  return true;
}

// The pointer is borrowed from the pane's widget tree, so it must not be kept past the pane's
// life.
AdwToolbarView* pane_toolbar_view(const Node& pane) {
  auto* state = pane.kind_name == "pane" ? pane.state_if<PaneState>() : nullptr;
  return state != nullptr ? ADW_TOOLBAR_VIEW(state->view) : nullptr;
}

GtkOverlay* pane_overlay(const Node& pane) {
  auto* state = pane.kind_name == "pane" ? pane.state_if<PaneState>() : nullptr;
  return state != nullptr ? GTK_OVERLAY(state->overlay) : nullptr;
}

const nodes::Kind split_kind{
    .name = "split",
    .role = "separator",
    .create = split_create,
    .update = split_update,
    .append = split_append,
    .agent_state = split_state,
    .act = split_act,
};

// Has no act or agent_state entry, so a pane handles no actions and reports no value of its own.
const nodes::Kind pane_kind{
    .name = "pane",
    .create = pane_create,
    .update = pane_update,
    .append = pane_append,
};

}  // namespace ravu::native::kinds
