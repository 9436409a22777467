#include "ravu/native/linux/kinds/scroll.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <format>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ravu/native/linux/gtk/layout.hpp"
#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/gtk/source.hpp"
#include "ravu/native/linux/kinds/box.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/fields.hpp"
#include "ravu/native/linux/kinds/frame.hpp"
#include "ravu/native/linux/kinds/list.hpp"
#include "ravu/native/linux/kinds/reveal.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

// The scrolling container. A vertical scroll node has a start edge (the top, or the bottom under
// "start": "end") and stays pinned to it until the user scrolls away; away from a bottom start
// edge, the content under the view is held in place while content arrives above it. It decides
// when the scrollbar takes room, returns to its start edge when "reset-on" changes, and can fade
// its edges. The control with the keyboard focus stays in sight: a control that takes the focus as
// it is shown is brought into view once it has its place, however the content moved meanwhile.
// Under "keep-focus" the view also follows that control when the content changes around it. A
// horizontal node keeps in sight, clear of its faded edges, the control with the focus and the
// one marked "in-view" (the current tab of a row of tabs), also as its width changes; a vertical
// one brings a control into sight as it becomes marked "in-view" (a lit row that is no list's).
// A bottom start edge stops short of the tops of the nodes marked "keeps-top", so that the head of
// what is read from its end is not scrolled away above the view. A plain wheel moves a
// horizontal view along.
namespace ravu::native::kinds {
namespace {

using nodes::get_bool;
using nodes::get_string;
using nodes::Node;

constexpr int kGutter = 12;
constexpr int kSettleAllocations = 4;
// Frames over which a control that just took the focus is kept in sight while it gets its place
// and the content around it settles.
constexpr int kFollowFrames = 8;

// The FocusInPlace holds that live now.
int focus_in_place = 0;

struct ScrollState : nodes::KindState {
  Node* node = nullptr;
  GtkScrolledWindow* window = nullptr;  // The node's widget.
  gtk::Ref<GtkAdjustment> adjustment;
  bool pinned = false;
  bool active = false;
  double last_upper = 0;
  double last_page_size = 0;
  double last_value = 0;
  gtk::WeakRef<GtkWidget> anchor;
  double anchor_y = 0;
  gtk::Source policy_idle;
  gtk::Connection layout;
  gtk::Ref<GdkFrameClock> layout_clock;
  gtk::Source focus_resume;
  bool pressed = false;             // a press is moving the focus, which the view does not follow
  gtk::WeakRef<GtkWidget> focused;  // the control inside that last took the focus
  int follow_frames = 0;
  gtk::Tick follow;
  gtk::Connection root_focus;
  // Under "keep-focus": the focused control was in view when the content was last scrolled.
  bool focus_seen = false;
  // Horizontal: the control marked "in-view", brought into sight once it has its place.
  gtk::WeakRef<GtkWidget> in_view;
  gtk::Tick in_view_tick;
  // Under a bottom start edge: the nodes marked "keeps-top", whose tops the start edge keeps in
  // sight, and the frames over which a pinned view goes on to that edge while the layout settles.
  std::vector<gtk::WeakRef<GtkWidget>> tops_kept;
  int start_frames = 0;
  gtk::Tick start_tick;
  // Horizontal, faded: tells a screen reader, once a drawing has settled, which items it left out.
  gtk::Source unseen_idle;
  // On the adjustment and on the press controller, which the scrolled window owns.
  std::vector<gtk::Connection> signals;
};

bool horizontal(const Node& node) { return get_string(node.props, "orientation") == "horizontal"; }
bool from_end(const Node& node) { return get_string(node.props, "start") == "end"; }
bool scrolls(const Node& node) { return get_bool(node.props, "scrolls", true); }
bool auto_gutter(const Node& node) { return get_string(node.props, "gutter") == "auto"; }

GtkWidget* viewport_of(const ScrollState& state) {
  auto* child = gtk_scrolled_window_get_child(state.window);
  return child != nullptr && GTK_IS_VIEWPORT(child) ? child : nullptr;
}

GtkPolicyType vertical_policy(const ScrollState& state) {
  const auto& node = *state.node;
  if (!scrolls(node)) return GTK_POLICY_NEVER;
  if (!get_bool(node.props, "scrollbar", true)) return GTK_POLICY_EXTERNAL;
  if (auto_gutter(node)) {
    // Content that fits scrolls with no bar, which the toolkit would otherwise keep the room of:
    // a bar that may show asks for its own least height however short the content.
    auto* a = state.adjustment.get();
    return gtk_adjustment_get_upper(a) - gtk_adjustment_get_lower(a) >
                   gtk_adjustment_get_page_size(a)
               ? GTK_POLICY_ALWAYS
               : GTK_POLICY_EXTERNAL;
  }
  return GTK_POLICY_AUTOMATIC;
}

GtkPolicyType current_policy(const ScrollState& state) {
  GtkPolicyType horizontal = GTK_POLICY_NEVER, vertical = GTK_POLICY_NEVER;
  gtk_scrolled_window_get_policy(state.window, &horizontal, &vertical);
  return vertical;
}

bool keeps_focus(const Node& node) { return get_bool(node.props, "keep-focus", false); }

// Whether the control with the keyboard focus lies in the content and, partly at least, in view.
bool focus_in_view(const ScrollState& state) {
  auto* box = state.node->container.get();
  auto* root = gtk_widget_get_root(GTK_WIDGET(state.window));
  auto* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  graphene_rect_t bounds;
  if (focus == nullptr || box == nullptr || !gtk_widget_is_ancestor(focus, box) ||
      !gtk_widget_compute_bounds(focus, box, &bounds)) {
    return false;
  }
  const double top = gtk_adjustment_get_value(state.adjustment.get());
  const double bottom = top + gtk_adjustment_get_page_size(state.adjustment.get());
  return bounds.origin.y + bounds.size.height > top && bounds.origin.y < bottom;
}

// Brings `widget` wholly into a horizontal view with the least move, clear of a faded edge
// when there is room; false while it has no place in the content.
bool show_across(ScrollState& state, GtkWidget* widget) {
  auto* box = state.node->container.get();
  graphene_rect_t bounds;
  if (widget == nullptr || box == nullptr || !gtk_widget_is_ancestor(widget, box) ||
      !gtk_widget_compute_bounds(widget, box, &bounds) || bounds.size.width <= 0) {
    return false;
  }
  const double fade = get_string(state.node->props, "edge-fade")
                          ? style::metric("fade.length", style::metric("gap.section", 0))
                          : 0;
  auto* a = gtk_scrolled_window_get_hadjustment(state.window);
  const double start = bounds.origin.x;
  const double end = start + bounds.size.width;
  // The fade shows only where more follows: at the content's ends the control needs no margin.
  gtk_adjustment_clamp_page(a, std::max(gtk_adjustment_get_lower(a), start - fade),
                            std::min(gtk_adjustment_get_upper(a), end + fade));
  return true;
}

// The value of the start edge: the top, or the bottom under "start": "end", though no lower than
// shows the top of each node marked "keeps-top" a section's gap below the view's top.
double start_value(const ScrollState& state) {
  auto* a = state.adjustment.get();
  if (!from_end(*state.node)) return gtk_adjustment_get_lower(a);
  const double end = gtk_adjustment_get_upper(a) - gtk_adjustment_get_page_size(a);
  auto* box = state.node->container.get();
  std::optional<double> highest;
  for (const auto& mark : state.tops_kept) {
    auto kept = mark.lock();
    graphene_rect_t bounds;
    // A mark counts once it has its place, so that a layout still settling cannot stop the
    // view short of the end.
    if (!kept || box == nullptr || !gtk_widget_is_ancestor(kept.get(), box) ||
        !gtk_widget_get_mapped(kept.get()) ||
        !gtk_widget_compute_bounds(kept.get(), box, &bounds) || bounds.size.height <= 0) {
      continue;
    }
    highest = std::min(highest.value_or(bounds.origin.y), double{bounds.origin.y});
  }
  if (!highest) return end;
  const double top = *highest - style::metric("gap.section", 0);
  return std::max(gtk_adjustment_get_lower(a), std::min(end, top));
}

bool keeps_a_top(const ScrollState& state) {
  return std::ranges::any_of(state.tops_kept, [](const auto& mark) { return bool(mark.lock()); });
}

bool at_start(const ScrollState& state) {
  double distance = std::abs(gtk_adjustment_get_value(state.adjustment.get()) - start_value(state));
  return distance < (from_end(*state.node) ? 2.0 : 1.0);
}

void to_start(ScrollState& state) {
  gtk_adjustment_set_value(state.adjustment.get(), start_value(state));
}

// Where the start edge lies follows the layout of the nodes whose tops it keeps, which can change
// in a frame that leaves the content's height as it was: a pinned view goes on to that edge over
// the next few frames, unless the user scrolls away or a control that took the focus is followed.
void settle_start(ScrollState& state) {
  if (!keeps_a_top(state)) return;
  const bool ticking = state.start_frames > 0;
  state.start_frames = kFollowFrames;
  if (ticking) return;
  state.start_tick = gtk::Tick::add(GTK_WIDGET(state.window), [&state](GdkFrameClock*) {
    if (state.pinned && state.follow_frames == 0) to_start(state);
    return --state.start_frames > 0;
  });
}

void reset(ScrollState& state) {
  state.pinned = true;
  to_start(state);
  settle_start(state);
}

// Brings the control that took the focus wholly into view with its focus ring, or its top when it
// is taller than the view, once it has its place; false when no control inside holds the focus
// any more.
bool show_focused(ScrollState& state) {
  auto focused = state.focused.lock();
  auto* box = state.node->container.get();
  if (!focused || box == nullptr) return false;
  auto* root = gtk_widget_get_root(GTK_WIDGET(state.window));
  if (root == nullptr || gtk_root_get_focus(root) != focused.get()) return false;
  // A field's text stands for the whole field, its frame (an address field's holds its chips
  // beside the text), and what scrolls of its own inside (a text view) for its frame.
  GtkWidget* shown = focused.get();
  if (GTK_IS_TEXT(shown)) {
    shown = gtk_widget_get_parent(shown);
    for (auto* up = shown; up != nullptr && up != box; up = gtk_widget_get_parent(up)) {
      if (is_entry_frame(up)) {
        shown = up;
        break;
      }
    }
  }
  for (auto* up = shown; up != nullptr && up != box; up = gtk_widget_get_parent(up)) {
    if (GTK_IS_SCROLLED_WINDOW(up)) shown = up;
  }
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(shown, box, &bounds) || bounds.size.height <= 0) return true;
  auto* a = state.adjustment.get();
  // The control's focus ring, drawn around it, is in view with it.
  const double ring = style::metric("gap.control", 0);
  double top = std::max(gtk_adjustment_get_lower(a), bounds.origin.y - ring);
  double bottom = std::min({bounds.origin.y + bounds.size.height + ring,
                            top + gtk_adjustment_get_page_size(a), gtk_adjustment_get_upper(a)});
  double value = gtk_adjustment_get_value(a);
  if (top >= value && bottom <= value + gtk_adjustment_get_page_size(a)) return true;
  gtk_adjustment_clamp_page(a, top, bottom);
  state.pinned = at_start(state);
  return true;
}

// The focus moved within the window: a control inside this view that takes it is followed for a
// few frames, until it is laid out where it stays.
void on_root_focus(ScrollState& state) {
  auto* root = gtk_widget_get_root(GTK_WIDGET(state.window));
  auto* focused = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  auto* box = state.node->container.get();
  if (horizontal(*state.node)) {
    if (!state.pressed) show_across(state, focused);
    return;
  }
  const bool in_place = state.pressed || focus_in_place > 0;
  if (focused == nullptr || box == nullptr || !gtk_widget_is_ancestor(focused, box) ||
      !state.active || in_place) {
    state.focused.set(nullptr);
    state.follow.cancel();
    // The view does not jump to a control that a press focused, but follows it from where it is
    // when the content changes around it, as it does one that the keys focused.
    if (in_place) state.focus_seen = focus_in_view(state);
    return;
  }
  state.focused.set(focused);
  state.follow_frames = kFollowFrames;
  show_focused(state);
  state.focus_seen = focus_in_view(state);
  state.follow = gtk::Tick::add(GTK_WIDGET(state.window), [&state](GdkFrameClock*) {
    if (show_focused(state) && --state.follow_frames > 0) return true;
    state.follow_frames = 0;
    state.focus_seen = focus_in_view(state);
    return false;
  });
}

// The first visible piece of content: the deepest widget, in tree order, whose bottom lies below
// the top of the view. Content that arrives above it leaves it where it was.
void hold_top(ScrollState& state) {
  auto* box = state.node->container.get();
  double value = gtk_adjustment_get_value(state.adjustment.get());
  GtkWidget* anchor = nullptr;
  double anchor_y = 0;
  for (auto* at = box != nullptr ? gtk_widget_get_first_child(box) : nullptr; at != nullptr;) {
    graphene_rect_t bounds;
    if (gtk_widget_should_layout(at) && gtk_widget_compute_bounds(at, box, &bounds) &&
        bounds.origin.y + bounds.size.height > value) {
      anchor = at;
      anchor_y = bounds.origin.y;
      at = gtk_widget_get_first_child(at);
    } else {
      at = gtk_widget_get_next_sibling(at);
    }
  }
  if (state.anchor.lock().get() != anchor) state.anchor.set(anchor);
  state.anchor_y = anchor_y;
}

void place(ScrollState& state) {
  state.policy_idle.cancel();
  if (!horizontal(*state.node))
    gtk_scrolled_window_set_policy(state.window, GTK_POLICY_NEVER, vertical_policy(state));
  if (auto* viewport = viewport_of(state)) gtk_widget_queue_allocate(viewport);
}

void schedule_place(ScrollState& state) {
  if (state.policy_idle.active()) return;
  state.policy_idle = gtk::Source::idle(G_PRIORITY_HIGH_IDLE, [&state] {
    place(state);
    return false;
  });
}

// Settles the scrollbar and the content's width within the frame that changed them, instead of
// over several frames.
void settle(ScrollState& state) {
  auto* viewport = viewport_of(state);
  if (viewport == nullptr) {
    if (state.policy_idle.active()) place(state);
  } else {
    for (int round = 0; round < kSettleAllocations && state.policy_idle.active(); ++round) {
      place(state);
      if (!gtk_widget_get_mapped(viewport)) break;
      graphene_rect_t bounds;
      if (!gtk_widget_compute_bounds(viewport, gtk_widget_get_parent(viewport), &bounds)) break;
      GtkAllocation at{static_cast<int>(bounds.origin.x), static_cast<int>(bounds.origin.y),
                       gtk_widget_get_width(viewport), gtk_widget_get_height(viewport)};
      gtk_widget_size_allocate(viewport, &at, -1);
    }
  }
  state.layout.disconnect();
  state.layout_clock.reset();
}

void on_changed(ScrollState& state) {
  auto* a = state.adjustment.get();
  double old_value = gtk_adjustment_get_value(a);
  state.last_upper = gtk_adjustment_get_upper(a);
  state.last_page_size = gtk_adjustment_get_page_size(a);
  if (!state.active) return;
  // Under "keep-focus" a focused control that was in view is followed to its new place when the
  // content changes around it (a row added above a field pushes the field down); one that the
  // pointer scrolled out of sight is left there.
  if (keeps_focus(*state.node) && state.focus_seen && state.follow_frames == 0) {
    on_root_focus(state);
  }
  bool end_start = from_end(*state.node);
  bool held = false;
  if (state.follow_frames > 0 && show_focused(state)) {
    held = true;
  } else if (state.pinned) {
    to_start(state);
    settle_start(state);
  } else if (auto anchor = state.anchor.lock(); end_start && anchor) {
    graphene_rect_t bounds;
    if (gtk_widget_compute_bounds(anchor.get(), state.node->container.get(), &bounds)) {
      double shift = bounds.origin.y - state.anchor_y;
      if (std::abs(shift) >= 0.5) {
        gtk_adjustment_set_value(a, state.last_value + shift);
        held = true;
      }
    }
  }
  if (!state.pinned && !held && at_start(state)) state.pinned = true;
  if (!state.pinned && end_start) hold_top(state);
  state.last_value = gtk_adjustment_get_value(a);
  bool repolicy = (auto_gutter(*state.node) && !horizontal(*state.node) &&
                   vertical_policy(state) != current_policy(state)) ||
                  !(old_value == state.last_value);
  if (repolicy) schedule_place(state);
  if (!state.policy_idle.active() || state.layout.connected()) return;
  auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(state.window));
  if (clock == nullptr) return;
  state.layout_clock = gtk::Ref<GdkFrameClock>::share(clock);
  state.layout =
      gtk::Connection::connect(clock, "layout", [&state](GdkFrameClock*) { settle(state); }, true);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_LAYOUT);
}

void on_value_changed(ScrollState& state) {
  auto* a = state.adjustment.get();
  if (!state.active || gtk_adjustment_get_upper(a) != state.last_upper ||
      gtk_adjustment_get_page_size(a) != state.last_page_size) {
    return;
  }
  state.last_value = gtk_adjustment_get_value(a);
  state.pinned = at_start(state);
  if (!state.pinned && from_end(*state.node)) hold_top(state);
  if (keeps_focus(*state.node)) state.focus_seen = focus_in_view(state);
}

// A press that moves focus into a partly visible widget must not make the view jump to it.
gboolean on_press(ScrollState& state, GdkEvent* event) {
  auto type = gdk_event_get_event_type(event);
  if (type != GDK_BUTTON_PRESS && type != GDK_TOUCH_BEGIN) return false;
  state.pressed = true;
  state.focus_resume = gtk::Source::idle(G_PRIORITY_DEFAULT_IDLE, [&state] {
    state.pressed = false;
    return false;
  });
  return false;
}

// A wheel turned over a horizontal view that cannot scroll up or down moves it along instead, so
// that what lies beyond its edges is in reach of a mouse without a horizontal wheel: a notch moves
// it as far as it moves a vertical view, a touchpad's glide as far as the fingers go.
gboolean on_wheel(ScrollState& state, GtkEventControllerScroll* controller, double dx, double dy) {
  if (dy == 0 || dx != 0 || !horizontal(*state.node)) return false;
  auto* a = gtk_scrolled_window_get_hadjustment(state.window);
  const double page = gtk_adjustment_get_page_size(a);
  if (gtk_adjustment_get_upper(a) - gtk_adjustment_get_lower(a) <= page) return false;
  const double step = gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_WHEEL
                          ? std::pow(page, 2.0 / 3.0)
                          : 1.0;
  gtk_adjustment_set_value(a, gtk_adjustment_get_value(a) + dy * step);
  return true;
}

// Two-texel alpha ramps: stretched over a strip extended by half its thickness on both sides,
// linear filtering puts the texel centres on the strip's edges.
enum Ramp { kTop, kBottom, kLeft, kRight };
GdkTexture* ramp(Ramp which) {
  static std::array<GdkTexture*, 4> textures = [] {
    static constexpr std::array<guchar, 8> kClearFirst{0, 0, 0, 0, 255, 255, 255, 255};
    static constexpr std::array<guchar, 8> kOpaqueFirst{255, 255, 255, 255, 0, 0, 0, 0};
    auto make = [](const std::array<guchar, 8>& pixels, bool vertical) {
      auto* bytes = g_bytes_new_static(pixels.data(), pixels.size());
      auto* texture =
          gdk_memory_texture_new(vertical ? 1 : 2, vertical ? 2 : 1,
                                 GDK_MEMORY_R8G8B8A8_PREMULTIPLIED, bytes, vertical ? 4 : 8);
      g_bytes_unref(bytes);
      return texture;
    };
    return std::array<GdkTexture*, 4>{make(kClearFirst, true), make(kOpaqueFirst, true),
                                      make(kClearFirst, false), make(kOpaqueFirst, false)};
  }();
  return textures[which];
}

constexpr const char* kFadeNodeKey = "ravu-edge-fade-node";

void fade_strip(GtkWidget* frame, GtkWidget* child, GtkSnapshot* snapshot, Ramp which,
                const graphene_rect_t& strip, float length) {
  bool vertical = which == kTop || which == kBottom;
  auto source = vertical ? GRAPHENE_RECT_INIT(strip.origin.x, strip.origin.y - length / 2,
                                              strip.size.width, 2 * length)
                         : GRAPHENE_RECT_INIT(strip.origin.x - length / 2, strip.origin.y,
                                              2 * length, strip.size.height);
  gtk_snapshot_push_mask(snapshot, GSK_MASK_MODE_ALPHA);
  gtk_snapshot_append_scaled_texture(snapshot, ramp(which), GSK_SCALING_FILTER_LINEAR, &source);
  gtk_snapshot_pop(snapshot);
  gtk_snapshot_push_clip(snapshot, &strip);
  gtk_widget_snapshot_child(frame, child, snapshot);
  gtk_snapshot_pop(snapshot);
  gtk_snapshot_pop(snapshot);
}

// The span of a horizontal view, in the frame's terms, that draws only whole items, and whether
// the items at its two ends are current.
struct WholeSpan {
  float from = 0;
  float to = 0;
  bool first_current = false;
  bool last_current = false;
  // Where the words of the items at the two ends begin and end: a fade on an item shown next to
  // those left out falls beyond its words, which stay whole.
  float first_words = 0;
  float last_words = 0;
};

// The span of a horizontal view that draws only whole items of the row it scrolls: an item that
// crosses an edge beyond which more follows is left out whole, so that it shows neither as a
// sliver nor cut short; the fade then falls on the last item shown before that edge, past its
// words, and tells that more follow. The current item (marked "in-view", or holding the focus) is
// never left out, and when no item is whole in the view the row is drawn as it is, cut at the fade,
// rather than not at all. The row is the first widget below the content box with more than one
// child.
GtkWidget* items_row(Node& node) {
  auto* row = node.container.get();
  while (row != nullptr && gtk_widget_get_first_child(row) != nullptr &&
         gtk_widget_get_first_child(row) == gtk_widget_get_last_child(row)) {
    row = gtk_widget_get_first_child(row);
  }
  return row;
}

// The span across the frame of the labels the item draws; empty when it draws none.
std::pair<float, float> words_of(GtkWidget* item, GtkWidget* frame) {
  float from = std::numeric_limits<float>::max(), to = std::numeric_limits<float>::lowest();
  for (auto* at = gtk_widget_get_first_child(item); at != nullptr && at != item;) {
    graphene_rect_t place;
    if (gtk_widget_get_visible(at) && GTK_IS_LABEL(at) &&
        gtk_widget_compute_bounds(at, frame, &place) && place.size.width > 0) {
      from = std::min(from, place.origin.x);
      to = std::max(to, place.origin.x + place.size.width);
    }
    if (auto* child = gtk_widget_get_first_child(at);
        child != nullptr && gtk_widget_get_visible(at)) {
      at = child;
      continue;
    }
    while (at != item && gtk_widget_get_next_sibling(at) == nullptr) at = gtk_widget_get_parent(at);
    if (at != item) at = gtk_widget_get_next_sibling(at);
  }
  return {from, to};
}

WholeSpan whole_items(GtkWidget* frame, Node& node, bool more_left, bool more_right) {
  const auto width = static_cast<float>(gtk_widget_get_width(frame));
  WholeSpan span{.from = 0, .to = width};
  auto* row = items_row(node);
  if (row == nullptr) return span;
  auto* state = node.state_if<ScrollState>();
  const auto marked = state != nullptr ? state->in_view.lock() : gtk::Ref<GtkWidget>{};
  auto* root = gtk_widget_get_root(frame);
  auto* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
  const auto holds = [](GtkWidget* inner, GtkWidget* at) {
    return inner != nullptr && (inner == at || gtk_widget_is_ancestor(inner, at));
  };
  const auto current = [&](GtkWidget* item) {
    return holds(marked.get(), item) || holds(focus, item);
  };
  float first = width, last = 0, first_words = width, last_words = 0;
  bool cut_left = false, cut_right = false, first_current = false, last_current = false;
  for (auto* item = gtk_widget_get_first_child(row); item != nullptr;
       item = gtk_widget_get_next_sibling(item)) {
    graphene_rect_t place;
    if (!gtk_widget_get_visible(item) || !gtk_widget_compute_bounds(item, frame, &place)) continue;
    const float start = place.origin.x, end = place.origin.x + place.size.width;
    if (end <= 0.5F || start >= width - 0.5F) continue;
    const bool left = start<-0.5F, right = end> width + 0.5F;
    if ((left || right) && !current(item)) {
      cut_left = cut_left || left;
      cut_right = cut_right || right;
      continue;
    }
    const auto [words_from, words_to] = words_of(item, frame);
    if (std::max(start, 0.0F) < first) {
      first = std::max(start, 0.0F);
      first_current = current(item);
      first_words = std::clamp(words_from, first, width);
    }
    if (std::min(end, width) > last) {
      last = std::min(end, width);
      last_current = current(item);
      last_words = std::clamp(words_to, 0.0F, last);
    }
  }
  if (first >= last) return span;
  if (more_left && cut_left) {
    span.from = first;
    span.first_current = first_current;
    span.first_words = first_words;
  }
  if (more_right && cut_right) {
    span.to = last;
    span.last_current = last_current;
    span.last_words = last_words;
  }
  return span;
}

// The edges of a faded view that fade now, in screen terms (before: top or left; after: bottom or
// right), and on which sides of a horizontal one more follows.
struct Fades {
  float length = 0;
  bool before = false;
  bool after = false;
  bool more_left = false;
  bool more_right = false;
};

// What fades on the frame around the scrolled window; none when it is drawn plainly. Only an
// edge with content beyond it fades: a fade tells that there is more to scroll to.
std::optional<Fades> fades_of(GtkWidget* frame, Node* node, GtkScrolledWindow* scrolled) {
  auto edges = node != nullptr ? get_string(node->props, "edge-fade") : std::nullopt;
  bool vertical = node == nullptr || !horizontal(*node);
  Fades fades{
      .length = static_cast<float>(style::metric("fade.length", style::metric("gap.section", 0)))};
  bool both = edges == "both";
  bool start = both || edges == "start";
  bool end = both || edges == "end";
  auto* adjustment = vertical ? gtk_scrolled_window_get_vadjustment(scrolled)
                              : gtk_scrolled_window_get_hadjustment(scrolled);
  const double value = gtk_adjustment_get_value(adjustment);
  const bool more_before = value > gtk_adjustment_get_lower(adjustment) + 0.5;
  const bool more_after =
      value + gtk_adjustment_get_page_size(adjustment) < gtk_adjustment_get_upper(adjustment) - 0.5;
  const auto extent =
      static_cast<float>(vertical ? gtk_widget_get_height(frame) : gtk_widget_get_width(frame));
  if ((!start && !end) || fades.length <= 0 || (both ? 2 * fades.length : fades.length) >= extent) {
    return std::nullopt;
  }
  bool rtl = gtk_widget_get_direction(frame) == GTK_TEXT_DIR_RTL;
  fades.before = (vertical || !rtl ? start : end) && more_before;
  fades.after = (vertical || !rtl ? end : start) && more_after;
  if (!fades.before && !fades.after) return std::nullopt;
  fades.more_left = rtl ? more_after : more_before;
  fades.more_right = rtl ? more_before : more_after;
  return fades;
}

// The items of a faded horizontal view that its drawing leaves out, scrolled off or given way
// whole at an edge, are hidden from a screen reader as they are from sight; the others are read.
constexpr const char* kUnseenKey = "ravu-scroll-unseen";
void mark_unseen(GtkWidget* frame, Node& node, GtkScrolledWindow* scrolled) {
  auto* row = items_row(node);
  if (row == nullptr) return;
  const auto fades = fades_of(frame, &node, scrolled);
  const auto span =
      fades ? whole_items(frame, node, fades->more_left, fades->more_right)
            : WholeSpan{.from = 0, .to = static_cast<float>(gtk_widget_get_width(frame))};
  for (auto* item = gtk_widget_get_first_child(row); item != nullptr;
       item = gtk_widget_get_next_sibling(item)) {
    graphene_rect_t place;
    if (!gtk_widget_get_visible(item) || !gtk_widget_compute_bounds(item, frame, &place)) continue;
    const bool unseen =
        place.origin.x + place.size.width <= span.from + 0.5F || place.origin.x >= span.to - 0.5F;
    if (unseen == (g_object_get_data(G_OBJECT(item), kUnseenKey) != nullptr)) continue;
    g_object_set_data(G_OBJECT(item), kUnseenKey, unseen ? item : nullptr);
    if (unseen) {
      gtk_accessible_update_state(GTK_ACCESSIBLE(item), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    } else {
      gtk_accessible_reset_state(GTK_ACCESSIBLE(item), GTK_ACCESSIBLE_STATE_HIDDEN);
    }
  }
}

// After a drawing of a faded horizontal view, the items it left out are marked, outside the
// drawing itself.
void unseen_after_draw(GtkWidget* frame, Node& node) {
  auto* state = node.state_if<ScrollState>();
  if (state == nullptr || !horizontal(node) || state->unseen_idle.active()) return;
  auto kept = gtk::WeakRef<GtkWidget>(frame);
  state->unseen_idle = gtk::Source::idle(G_PRIORITY_DEFAULT_IDLE, [state, kept] {
    if (auto frame = kept.lock(); frame && node_of(frame.get(), kFadeNodeKey) == state->node) {
      mark_unseen(frame.get(), *state->node, state->window);
    }
    return false;
  });
}

void faded_edges_draw(GtkWidget* frame, GtkWidget* child, GtkSnapshot* snapshot, float) {
  auto* node = node_of(frame, kFadeNodeKey);
  if (node != nullptr) unseen_after_draw(frame, *node);
  const auto fades = fades_of(frame, node, GTK_SCROLLED_WINDOW(child));
  if (!fades) {
    gtk_widget_snapshot_child(frame, child, snapshot);
    return;
  }
  bool vertical = !horizontal(*node);
  float length = fades->length;
  float width = static_cast<float>(gtk_widget_get_width(frame));
  float height = static_cast<float>(gtk_widget_get_height(frame));
  bool before = fades->before, after = fades->after;
  // Where the faded edges fall across a horizontal view: at its edges, or, where items gave way
  // whole, at the ends of the items shown, beyond their words, which the current one keeps
  // unfaded. Faded over its words, a whole item would read as one cut at the edge.
  float left = 0, right = width, lead = before ? length : 0, trail = after ? length : 0;
  if (!vertical) {
    const auto span = whole_items(frame, *node, fades->more_left, fades->more_right);
    auto whole = GRAPHENE_RECT_INIT(span.from, 0, span.to - span.from, height);
    gtk_snapshot_push_clip(snapshot, &whole);
    if (span.from > 0.5F) {
      left = span.from;
      before = before && !span.first_current;
      lead = std::min(length, std::max(span.first_words - left, 0.0F));
    }
    if (span.to < width - 0.5F) {
      right = span.to;
      after = after && !span.last_current;
      trail = std::min(length, std::max(right - span.last_words, 0.0F));
    }
    before = before && lead >= 1;
    after = after && trail >= 1;
    if (right - left <= (before ? lead : 0) + (after ? trail : 0)) before = after = false;
    if (!before) lead = 0;
    if (!after) trail = 0;
  }
  auto middle = vertical ? GRAPHENE_RECT_INIT(0, lead, width, height - lead - trail)
                         : GRAPHENE_RECT_INIT(left + lead, 0, right - left - lead - trail, height);
  gtk_snapshot_push_clip(snapshot, &middle);
  gtk_widget_snapshot_child(frame, child, snapshot);
  gtk_snapshot_pop(snapshot);
  if (before) {
    auto strip = vertical ? GRAPHENE_RECT_INIT(0, 0, width, length)
                          : GRAPHENE_RECT_INIT(left, 0, lead, height);
    fade_strip(frame, child, snapshot, vertical ? kTop : kLeft, strip, vertical ? length : lead);
  }
  if (after) {
    auto strip = vertical ? GRAPHENE_RECT_INIT(0, height - length, width, length)
                          : GRAPHENE_RECT_INIT(right - trail, 0, trail, height);
    fade_strip(frame, child, snapshot, vertical ? kBottom : kRight, strip,
               vertical ? length : trail);
  }
  if (!vertical) gtk_snapshot_pop(snapshot);
}

// A press in the room that items gave way in, at an edge of a faded horizontal view, moves the
// view along to the item left out there, whole, instead of pressing that item unseen.
bool press_in_room(ScrollState& state, GdkEvent* event) {
  if (gdk_event_get_event_type(event) != GDK_BUTTON_PRESS || !horizontal(*state.node)) return false;
  auto* frame = gtk_widget_get_parent(GTK_WIDGET(state.window));
  auto* native = frame != nullptr ? gtk_widget_get_native(frame) : nullptr;
  double x = 0, y = 0;
  if (native == nullptr || node_of(frame, kFadeNodeKey) != state.node ||
      !gdk_event_get_position(event, &x, &y)) {
    return false;
  }
  const auto fades = fades_of(frame, state.node, state.window);
  if (!fades) return false;
  double surface_x = 0, surface_y = 0;
  gtk_native_get_surface_transform(native, &surface_x, &surface_y);
  const auto from =
      GRAPHENE_POINT_INIT(static_cast<float>(x - surface_x), static_cast<float>(y - surface_y));
  graphene_point_t at;
  if (!gtk_widget_compute_point(GTK_WIDGET(native), frame, &from, &at)) return false;
  const auto span = whole_items(frame, *state.node, fades->more_left, fades->more_right);
  if (at.x >= span.from && at.x <= span.to) return false;
  auto* row = items_row(*state.node);
  for (auto* item = row != nullptr ? gtk_widget_get_first_child(row) : nullptr; item != nullptr;
       item = gtk_widget_get_next_sibling(item)) {
    graphene_rect_t place;
    if (gtk_widget_get_visible(item) && gtk_widget_compute_bounds(item, frame, &place) &&
        at.x >= place.origin.x && at.x < place.origin.x + place.size.width) {
      return show_across(state, item);
    }
  }
  return false;
}

constexpr const char* kLeastNodeKey = "ravu-scroll-least-node";

// The height a scroll with a `min-height` keeps before it scrolls: all its content asks for, up
// to that metric, so that its neighbours give up their room first.
int least_height(const Node& node, int width) {
  auto least = get_string(node.props, "min-height");
  if (!least || !scrolls(node) || !node.container) return 0;
  int content = 0;
  gtk_widget_measure(node.container.get(), GTK_ORIENTATION_VERTICAL, width, nullptr, &content,
                     nullptr, nullptr);
  return std::min(content, style::rounded_metric(std::format("height.{}", *least), 0));
}

constexpr const char* kLeastWidthKey = "ravu-scroll-least-width";

// The width the least height was last measured at, plus one; zero before any.
int least_width(GtkWidget* outer) {
  return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(outer), kLeastWidthKey)) - 1;
}

// The least height is asked for at no width, as a box of constant size is, yet it is that of the
// content at the width the scroll was given last: content wrapped over more lines in a narrow
// window keeps its room. A window's own least size stays measured at its natural width.
void least_measure(GtkWidget* outer, GtkOrientation orientation, int for_size, int* minimum,
                   int* natural) {
  *minimum = *natural = 0;
  auto* shown = gtk_widget_get_first_child(outer);
  if (shown == nullptr) return;
  gtk_widget_measure(shown, orientation, for_size, minimum, natural, nullptr, nullptr);
  auto* node = node_of(outer, kLeastNodeKey);
  if (orientation != GTK_ORIENTATION_VERTICAL || node == nullptr) return;
  int width = for_size >= 0 ? for_size : std::max(gtk_widget_get_width(outer), 0);
  g_object_set_data(G_OBJECT(outer), kLeastWidthKey, GINT_TO_POINTER(width + 1));
  *minimum = std::max(*minimum, least_height(*node, width > 0 ? width : -1));
  *natural = std::max(*natural, *minimum);
}

void least_allocate(GtkWidget* outer, int width, int height, int baseline) {
  // Given another width than the one measured at, the least height is asked for again where it
  // differs there, and only then, so that a width that keeps it lays nothing out twice.
  if (auto measured = least_width(outer); measured != width) {
    auto* node = node_of(outer, kLeastNodeKey);
    if (node != nullptr &&
        least_height(*node, width) != least_height(*node, measured > 0 ? measured : -1)) {
      gtk_widget_queue_resize(outer);
    }
  }
  if (auto* shown = gtk_widget_get_first_child(outer)) {
    GtkAllocation at{0, 0, width, height};
    gtk_widget_size_allocate(shown, &at, baseline);
  }
}

bool scroll_create(Node& node) {
  auto* window = nodes::scroller_new();
  auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(window), box);
  cap_to_window(window, nodes::get_number(node.props, "max-height-fraction", 0));
  GtkWidget* shown = window;
  if (get_string(node.props, "edge-fade")) {
    shown = frame_new(window, 0, faded_edges_draw, 0);
    set_node_of(shown, kFadeNodeKey, &node);
  }
  if (get_string(node.props, "min-height")) {
    auto* least = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(least), shown);
    gtk_widget_set_layout_manager(least,
                                  gtk::lambda_layout(least_measure, least_allocate).release());
    set_node_of(least, kLeastNodeKey, &node);
    shown = least;
  }
  node.inner = gtk::Ref<GtkWidget>::share(window);
  node.container = gtk::Ref<GtkWidget>::share(box);
  // The view follows the focus itself (on_root_focus), at once rather than by an animation that
  // the content's own moves would fight.
  if (auto* viewport = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(window));
      viewport != nullptr && GTK_IS_VIEWPORT(viewport)) {
    gtk_viewport_set_scroll_to_focus(GTK_VIEWPORT(viewport), false);
  }
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, shown));

  auto& state = node.state_as<ScrollState>();
  state.node = &node;
  state.window = GTK_SCROLLED_WINDOW(window);
  state.adjustment =
      gtk::Ref<GtkAdjustment>::share(gtk_scrolled_window_get_vadjustment(state.window));
  state.signals.push_back(gtk::Connection::connect(
      state.adjustment.get(), "changed", [&state](GtkAdjustment*) { on_changed(state); }));
  state.signals.push_back(
      gtk::Connection::connect(state.adjustment.get(), "value-changed",
                               [&state](GtkAdjustment*) { on_value_changed(state); }));
  auto* press = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(press, GTK_PHASE_CAPTURE);
  state.signals.push_back(gtk::Connection::connect(
      press, "event", [&state](GtkEventControllerLegacy*, GdkEvent* event) -> gboolean {
        return on_press(state, event) || press_in_room(state, event);
      }));
  gtk_widget_add_controller(window, press);
  if (horizontal(node)) {
    auto* wheel = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
    gtk_event_controller_set_propagation_phase(wheel, GTK_PHASE_CAPTURE);
    state.signals.push_back(gtk::Connection::connect(
        wheel, "scroll",
        [&state](GtkEventControllerScroll* controller, double dx, double dy) -> gboolean {
          return on_wheel(state, controller, dx, dy);
        }));
    gtk_widget_add_controller(window, wheel);
  }
  state.signals.push_back(gtk::Connection::connect(
      gtk_scrolled_window_get_hadjustment(state.window), "changed", [&state](GtkAdjustment*) {
        if (horizontal(*state.node)) show_across(state, state.in_view.lock().get());
      }));
  if (shown != window) {
    // The faded edges follow the scrolled place and the size of what is held.
    auto* scrolled = GTK_SCROLLED_WINDOW(window);
    for (auto* adjustment : {gtk_scrolled_window_get_hadjustment(scrolled),
                             gtk_scrolled_window_get_vadjustment(scrolled)}) {
      for (const char* signal : {"changed", "value-changed"}) {
        state.signals.push_back(gtk::Connection::connect(
            adjustment, signal, [shown](GtkAdjustment*) { gtk_widget_queue_draw(shown); }));
      }
    }
  }
  state.signals.push_back(gtk::Connection::connect(window, "realize", [&state](GtkWidget* widget) {
    state.root_focus =
        gtk::Connection::connect(gtk_widget_get_root(widget), "notify::focus-widget",
                                 [&state](GObject*, GParamSpec*) { on_root_focus(state); });
  }));
  state.signals.push_back(gtk::Connection::connect(window, "unrealize", [&state](GtkWidget*) {
    state.root_focus.disconnect();
    state.follow.cancel();
    state.start_tick.cancel();
    state.start_frames = 0;
  }));
  return true;
}

void update_horizontal(Node& node, ScrollState& state) {
  bool bar = get_bool(node.props, "scrollbar", true);
  gtk_scrolled_window_set_policy(state.window, bar ? GTK_POLICY_AUTOMATIC : GTK_POLICY_EXTERNAL,
                                 GTK_POLICY_NEVER);
  if (auto* viewport = viewport_of(state))
    gtk_scrollable_set_hscroll_policy(GTK_SCROLLABLE(viewport), GTK_SCROLL_NATURAL);
  // It asks for the width of all it holds and gives way to its neighbours below that, so a row
  // it sits in can shrink with the window.
  gtk_scrolled_window_set_propagate_natural_width(state.window, true);
  gtk_scrolled_window_set_propagate_natural_height(state.window, true);
  nodes::apply_style(node, std::nullopt);
}

void update_height(Node& node, ScrollState& state, bool scrolling) {
  auto* window = state.window;
  // The height the content keeps before its neighbours give up theirs is measured around the
  // scroll (least_measure): the window itself asks for none.
  gtk_scrolled_window_set_min_content_height(window, -1);
  if (!scrolling) {
    gtk_scrolled_window_set_propagate_natural_height(window, true);
    gtk_scrolled_window_set_max_content_height(window, -1);
  } else if (nodes::get_number(node.props, "max-height-fraction", 0) > 0) {
    gtk_scrolled_window_set_propagate_natural_height(window, true);
  } else if (auto name = get_string(node.props, "max-height")) {
    double cap = style::metric(std::format("height.{}", *name), -1);
    gtk_scrolled_window_set_propagate_natural_height(window, true);
    gtk_scrolled_window_set_max_content_height(window, static_cast<int>(std::lround(cap)));
  } else {
    bool fit = get_string(node.props, "fit") == "content";
    gtk_scrolled_window_set_propagate_natural_height(window, fit);
    gtk_scrolled_window_set_max_content_height(window, -1);
  }
}

void scroll_update(Node& node) {
  auto& state = node.state_as<ScrollState>();
  gtk_accessible_update_property(GTK_ACCESSIBLE(state.window), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 std::string(get_string(node.props, "label").value_or("")).c_str(),
                                 -1);
  if (horizontal(node)) {
    update_horizontal(node, state);
    return;
  }
  bool scrolling = scrolls(node);
  gtk_scrolled_window_set_policy(state.window, GTK_POLICY_NEVER, vertical_policy(state));
  if (auto* viewport = viewport_of(state)) {
    gtk_scrollable_set_vscroll_policy(GTK_SCROLLABLE(viewport),
                                      scrolling ? GTK_SCROLL_NATURAL : GTK_SCROLL_MINIMUM);
  }
  gtk_box_set_homogeneous(GTK_BOX(node.container.get()), !scrolling);
  // Whether a hidden kept child may stay at no size depends on that equal division.
  for (auto* child : nodes::layout_children(node)) kept_sync(*child);
  update_height(node, state, scrolling);

  auto gutter = get_string(node.props, "gutter");
  gtk_scrolled_window_set_overlay_scrolling(state.window, gutter != "auto");
  bool margin =
      scrolling && get_bool(node.props, "scrollbar", true) && gutter != "auto" && gutter != "none";
  gtk_widget_set_margin_end(node.container.get(), margin ? kGutter : 0);

  std::string reset_on(get_string(node.props, "reset-on").value_or(""));
  if (node.kind_text != reset_on) {
    node.kind_text = reset_on;
    if (scrolling) {
      reset(state);
    } else {
      state.pinned = false;
    }
  } else if (!scrolling) {
    state.pinned = false;
  } else if (!state.active) {
    reset(state);
  }
  state.active = scrolling;
  nodes::apply_style(node, std::nullopt);
}

void scroll_destroy(Node& node) { node.state.reset(); }

GtkWidget* scroll_agent_entry(Node& node, int index, std::string& name, std::string& label,
                              std::string& role) {
  if (index != 0 || horizontal(node) || !node.inner) return nullptr;
  name = "%vscrollbar";
  label.clear();
  role = "scrollbar";
  return gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(node.inner.get()));
}

std::optional<std::string> scroll_act(nodes::Act& act, std::string_view action,
                                      const nodes::json::Object& args, bool& handled) {
  auto* state = act.node->state_if<ScrollState>();
  if (action != "scroll" || act.entry || state == nullptr) return std::nullopt;
  handled = true;
  const auto* dy = nodes::member(args, "dy");
  auto distance = dy != nullptr ? nodes::number_of(*dy) : std::nullopt;
  if (!distance) return "scroll requires dy";
  auto* a = state->adjustment.get();
  gtk_adjustment_set_value(a, gtk_adjustment_get_value(a) + *distance);
  nodes::act_after(act, nullptr, nullptr);
  return std::nullopt;
}

}  // namespace

void scroll_to_end(Node& node) {
  auto* state = node.state_if<ScrollState>();
  if (state == nullptr || node.kind_name != "scroll") return;
  auto* a = state->adjustment.get();
  state->pinned = from_end(node);
  gtk_adjustment_set_value(a, gtk_adjustment_get_upper(a) - gtk_adjustment_get_page_size(a));
  schedule_place(*state);
}

gtk::Tick scroll_into_view(Node& node) {
  auto widget = node.outer;
  return gtk::Tick::add(widget.get(), [widget, waited = false](GdkFrameClock*) mutable {
    if (!std::exchange(waited, true)) return true;
    GtkWidget* window = gtk_widget_get_parent(widget.get());
    while (window != nullptr && !GTK_IS_SCROLLED_WINDOW(window))
      window = gtk_widget_get_parent(window);
    if (window == nullptr) return false;
    auto* child = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(window));
    if (child != nullptr && GTK_IS_VIEWPORT(child))
      child = gtk_viewport_get_child(GTK_VIEWPORT(child));
    graphene_rect_t bounds;
    if (child == nullptr || !gtk_widget_compute_bounds(widget.get(), child, &bounds)) return false;
    auto* a = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(window));
    gtk_adjustment_clamp_page(a, bounds.origin.y, bounds.origin.y + bounds.size.height);
    gtk_adjustment_set_value(a, gtk_adjustment_get_value(a));
    return false;
  });
}

void show_whole(GtkWidget* widget) {
  // A list's own scrolled window holds no viewport: the one that scrolls is around it.
  auto* viewport = gtk_widget_get_ancestor(widget, GTK_TYPE_VIEWPORT);
  auto* window = viewport != nullptr ? gtk_widget_get_parent(viewport) : nullptr;
  if (window == nullptr || !GTK_IS_SCROLLED_WINDOW(window)) return;
  auto* child = gtk_viewport_get_child(GTK_VIEWPORT(viewport));
  graphene_rect_t bounds;
  if (child == nullptr || !gtk_widget_compute_bounds(widget, child, &bounds)) return;
  auto* frame = gtk_widget_get_parent(window);
  auto* faded = frame != nullptr ? node_of(frame, kFadeNodeKey) : nullptr;
  const double fade =
      faded != nullptr && !horizontal(*faded) && get_string(faded->props, "edge-fade")
          ? style::metric("fade.length", style::metric("gap.section", 0))
          : 0;
  auto* a = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(window));
  const double lower = gtk_adjustment_get_lower(a);
  const double upper = gtk_adjustment_get_upper(a);
  double top = bounds.origin.y - fade;
  double bottom = bounds.origin.y + bounds.size.height + fade;
  // The fade shows only where more follows: at the content's ends the widget needs no margin.
  // Within a fade of an end the view goes to the end itself, so that what little lies beyond
  // (a section's heading above its first row) shows whole rather than cut under a fade.
  if (top < lower + fade) top = lower;
  if (bottom > upper - fade) bottom = upper;
  gtk_adjustment_clamp_page(a, top, bottom);
}

void keep_in_view(Node& node) {
  const bool marked = get_bool(node.props, "in-view", false);
  for (auto* up = node.parent; up != nullptr; up = up->parent) {
    if (up->kind_name != "scroll") continue;
    auto* state = up->state_if<ScrollState>();
    if (state == nullptr || !node.outer) return;
    auto* widget = node.outer.get();
    if (!marked) {
      if (state->in_view.lock().get() == widget) state->in_view.set(nullptr);
      return;
    }
    if (!horizontal(*up)) {
      // Vertical: shown whole once, as it becomes marked; the view may be scrolled away after.
      if (state->in_view.lock().get() == widget) return;
      state->in_view.set(widget);
      state->in_view_tick = gtk::Tick::add(GTK_WIDGET(state->window),
                                           [state, waited = false](GdkFrameClock*) mutable {
                                             if (!std::exchange(waited, true)) return true;
                                             if (auto shown = state->in_view.lock())
                                               show_whole(shown.get());
                                             return false;
                                           });
      return;
    }
    state->in_view.set(widget);
    // A control just shown gets its place in the next frame.
    state->in_view_tick =
        gtk::Tick::add(GTK_WIDGET(state->window), [state, waited = false](GdkFrameClock*) mutable {
          if (!std::exchange(waited, true)) return true;
          show_across(*state, state->in_view.lock().get());
          return false;
        });
    return;
  }
}

void keep_top(Node& node) {
  const bool marked = get_bool(node.props, "keeps-top", false);
  for (auto* up = node.parent; up != nullptr; up = up->parent) {
    if (up->kind_name != "scroll") continue;
    auto* state = up->state_if<ScrollState>();
    if (state == nullptr || !node.outer || horizontal(*up) || !from_end(*up)) return;
    auto* widget = node.outer.get();
    auto& marks = state->tops_kept;
    const auto kept = [widget](const auto& mark) { return mark.lock().get() == widget; };
    std::erase_if(marks, [](const auto& mark) { return !mark.lock(); });
    if (!marked) {
      std::erase_if(marks, kept);
      return;
    }
    if (std::ranges::any_of(marks, kept)) return;
    marks.emplace_back(widget);
    settle_start(*state);
    return;
  }
}

const nodes::Kind scroll_kind{
    .name = "scroll",
    .role = "generic",
    .create = scroll_create,
    .update = scroll_update,
    .destroy = scroll_destroy,
    .agent_entry = scroll_agent_entry,
    .entry_role = "scrollbar",
    .act = scroll_act,
};

FocusInPlace::FocusInPlace() { ++focus_in_place; }

FocusInPlace::~FocusInPlace() { --focus_in_place; }

}  // namespace ravu::native::kinds
