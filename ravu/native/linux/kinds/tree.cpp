/*
 * Draws a root label with curved branches to rows of leaf dots as one custom GTK widget, and
 * offers it to the node system through a table of callbacks at the end. An update turns the node's
 * props into a leaf list kept in the widget's data; measuring, drawing and hit testing derive
 * their places from that list through the same layout function, so they agree for a given width.
 * Pointer, keyboard and agent actions resolve to a leaf index and go out as events carrying the
 * leaf's key. Hover and focus are indices into the list, so replacing the list means finding them
 * again by key.
 */
#include "ravu/native/linux/kinds/tree.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <optional>
#include <string>

#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/gtk/source.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/rings.hpp"
#include "ravu/native/linux/kinds/text_colors.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/style/queries.hpp"

namespace {

// One entry of the "leaves" prop. The defaulted comparison covers every field, so a changed tone
// or pulse flag also counts as a new list in tree_update.
struct Leaf {
  std::string key;
  // Unset when the prop is missing or empty, as is the name; the name then falls back to the key
  // when spoken.
  std::optional<std::string> tone;
  std::optional<std::string> name;
  bool pulse = false;
  bool operator==(const Leaf&) const = default;
};

struct TreeData {
  ravu::native::nodes::Node* node = nullptr;  // Borrowed; cleared when the node lets go.
  // Unset until the first update and again after dispose, when nothing is drawn. An empty list is
  // different: the root text and the root dot still appear.
  std::optional<std::vector<Leaf>> leaves;
  // Built on demand by root_layout; reset whenever the text or the style changes, so that the next
  // use builds it afresh.
  ravu::gtk::Ref<PangoLayout> root_layout;
  std::string root_text;
  ravu::gtk::Tick pulse_tick;
  // Whether pulse_tick is running. It must change together with the tick, or pulse_sync would
  // start a second one or never restart it.
  bool pulsing = false;
  // Index of the leaf under the pointer, -1 for none. It takes precedence over the "hovered" prop.
  int hovered = -1;
  // Index of the leaf the arrow keys stand on, -1 for none. It outlasts the loss of keyboard
  // focus, so coming back resumes at the same leaf.
  int focused = -1;
  // Held only between map and unmap, apart from the input handlers, which live until dispose.
  ravu::gtk::Connection animations;
  std::vector<ravu::gtk::Connection> handlers;
};

}  // namespace

extern "C" {

// GObject allocates this as raw zeroed memory and runs no C++ constructors, so the C++ members
// live behind a pointer that ravu_tree_init creates and ravu_tree_finalize deletes.
struct RavuTree {
  GtkWidget parent;
  TreeData* data;
};
struct RavuTreeClass {
  GtkWidgetClass parent;
};

// Declares ravu_tree_init and ravu_tree_class_init, defined further down, and generates
// ravu_tree_get_type and ravu_tree_parent_class, which the overrides use to chain up.
G_DEFINE_TYPE(RavuTree, ravu_tree, GTK_TYPE_WIDGET)

}  // extern "C"

namespace ravu::native::kinds {
namespace {

using nodes::get_string;
using nodes::Node;

// Measures of the drawing, in pixels.
constexpr double kEdge = 24;  // Room left at the sides, and the closest leaf spacing.
// Few leaves in a wide tree stay this close together instead of spreading to the sides.
constexpr double kMaxSpacing = 64;
constexpr double kRootGap = 6;  // Between the root text and the root dot.
constexpr double kRootDot = 4;
constexpr double kDrop = 112;  // From the root dot down to the first row of leaves.
constexpr double kRowStep = 28;
constexpr double kLeafRadius = 4.5;
// Added to kLeafRadius this leaves 11.5 below the centre of the last row, just the outer edge of
// the focus ring: radius 10.5 plus half its stroke of 2.
constexpr double kBottom = 7;
// In microseconds, the unit of the frame clock, so one pulse lasts 1.4 seconds.
constexpr std::int64_t kPulseCycle = 1'400'000;

// Valid from ravu_tree_init to ravu_tree_finalize, so also after dispose. The cast is unchecked:
// the widget must be a RavuTree.
TreeData& data_of(GtkWidget* widget) { return *reinterpret_cast<RavuTree*>(widget)->data; }

GdkRGBA faded(GdkRGBA color, float factor) {
  color.alpha *= factor;
  return color;
}

// Returns the cached layout, building it if needed, or null when there is no root text. The
// pointer is borrowed from the cache and ends with the next reset.
PangoLayout* root_layout(GtkWidget* widget) {
  auto& self = data_of(widget);
  if (self.root_text.empty()) {
    self.root_layout.reset();
    return nullptr;
  }
  if (!self.root_layout) {
    self.root_layout = style::role_layout("caption", self.root_text);
    // Without a layout for the role, the widget's own font is used.
    if (!self.root_layout) {
      self.root_layout = gtk::Ref<PangoLayout>::adopt(
          gtk_widget_create_pango_layout(widget, self.root_text.c_str()));
    }
  }
  return self.root_layout.get();
}

// The height of the root text's line box; 0 without root text.
double root_height(GtkWidget* widget) {
  auto* layout = root_layout(widget);
  if (layout == nullptr) return 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, nullptr, &height);
  // A positive factor scales the measured height: 16 pixels at a factor of 1.25 give 20. Otherwise
  // the measured height stands.
  double factor = style::line_height("caption");
  return factor > 0 ? std::round(factor * height) : height;
}

struct Placed {
  double x, y;
};

// Centres of the leaves in widget coordinates, in list order, for the current width. Empty before
// the first update, in which case rows_out is left untouched.
std::vector<Placed> leaves_at(GtkWidget* widget, TreeRows* rows_out = nullptr) {
  auto& self = data_of(widget);
  std::vector<Placed> out;
  if (!self.leaves) return out;
  int width = gtk_widget_get_width(widget);
  std::vector<double> x;
  std::vector<int> row;
  auto rows = tree_layout(static_cast<int>(self.leaves->size()), &x, &row, width);
  if (rows_out != nullptr) *rows_out = rows;
  // The same sum opens the height in tree_measure; the two must change together or the last row no
  // longer fits.
  double top = root_height(widget) + kRootGap + kRootDot + kDrop;
  for (std::size_t i = 0; i < x.size(); ++i) out.push_back({x[i], row[i] * kRowStep + top});
  return out;
}

// Finds the leaf nearest to a point, or -1. Each leaf answers within half a spacing sideways, at
// least 12 pixels, and within 14 pixels up or down, which is half of kRowStep.
int hit(GtkWidget* widget, double x, double y) {
  TreeRows rows;
  auto placed = leaves_at(widget, &rows);
  double half = std::max(rows.spacing, kEdge) / 2;
  int best = -1;
  double best_distance = 0;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    double dx = std::abs(x - placed[i].x), dy = std::abs(y - placed[i].y);
    if (dx > half || dy > 14) continue;
    // The strict comparison gives a tie to the earlier leaf.
    if (best < 0 || dx + dy < best_distance) {
      best = static_cast<int>(i);
      best_distance = dx + dy;
    }
  }
  return best;
}

// Accepts null, because input can still arrive after tree_destroy has cleared the node.
bool listens(const Node* node, std::string_view event) {
  return node != nullptr && nodes::emits(*node, event);
}

// Sends the key as a JSON string, and does nothing when the node is gone or does not listen. For
// "hover", an empty key means that no leaf is hovered.
void emit(GtkWidget* widget, std::string_view event, std::string_view key) {
  auto& self = data_of(widget);
  if (!listens(self.node, event)) return;
  nodes::emit(nodes::EventRecord::of(*self.node), event, nodes::quoted_json(key));
}

// The leaf drawn highlighted: the pointer's, else the one that "hovered" names.
int highlighted(GtkWidget* widget) {
  auto& self = data_of(widget);
  if (self.hovered >= 0) return self.hovered;
  if (self.node == nullptr || !self.leaves) return -1;
  auto key = get_string(self.node->props, "hovered").value_or("");
  if (key.empty()) return -1;
  for (std::size_t i = 0; i < self.leaves->size(); ++i) {
    if ((*self.leaves)[i].key == key) return static_cast<int>(i);
  }
  return -1;
}

// Stays TRUE if the property cannot be read, since g_object_get then leaves the variable alone.
bool animations_enabled(GtkWidget* widget) {
  gboolean enabled = TRUE;
  g_object_get(gtk_widget_get_settings(widget), "gtk-enable-animations", &enabled, nullptr);
  return enabled != FALSE;
}

// Starts or stops the tick to match three conditions: some leaf pulses, animations are on and the
// widget is mapped. Call it after any of them changes; repeated calls are harmless because the
// pulsing flag records the current state.
void pulse_sync(GtkWidget* widget) {
  auto& self = data_of(widget);
  bool any = self.leaves && std::ranges::any_of(*self.leaves, &Leaf::pulse);
  bool wanted = any && animations_enabled(widget) && gtk_widget_get_mapped(widget);
  if (wanted && !self.pulsing) {
    self.pulsing = true;
    self.pulse_tick = gtk::Tick::add(widget, [widget](GdkFrameClock*) {
      auto& self = data_of(widget);
      if (!animations_enabled(widget)) {
        // Returning false ends the tick, so the flag is cleared here to let a later pulse_sync
        // start a new one.
        self.pulsing = false;
        return false;
      }
      gtk_widget_queue_draw(widget);
      return true;
    });
  } else if (!wanted && self.pulsing) {
    self.pulse_tick.cancel();
    self.pulsing = false;
  }
}

std::string spoken(const Leaf& leaf) { return leaf.name.value_or(leaf.key); }

void announce_focused(GtkWidget* widget) {
  auto& self = data_of(widget);
  if (!self.leaves || self.focused < 0 || self.focused >= static_cast<int>(self.leaves->size()))
    return;
  nodes::announce(widget, spoken((*self.leaves)[self.focused]),
                  GTK_ACCESSIBLE_ANNOUNCEMENT_PRIORITY_MEDIUM);
}

// The shared end of clicks, keys and the agent's "select". An index out of range is ignored.
void press(GtkWidget* widget, int index) {
  auto& self = data_of(widget);
  if (!self.leaves || index < 0 || index >= static_cast<int>(self.leaves->size())) return;
  emit(widget, "press", (*self.leaves)[index].key);
}

// The index must be -1 or come from hit on the current list, as it is used below without a range
// check.
void set_hovered(GtkWidget* widget, int index) {
  auto& self = data_of(widget);
  if (index != self.hovered) self.hovered = index;
  // The hand cursor promises a press, so it appears only over a leaf and only while the node
  // listens for one.
  bool pointer = index >= 0 && listens(self.node, "press");
  gtk_widget_set_cursor_from_name(widget, pointer ? "pointer" : nullptr);
  gtk_widget_queue_draw(widget);
  emit(widget, "hover", index >= 0 ? std::string_view((*self.leaves)[index].key) : "");
}

// Called once from ravu_tree_init. The widget owns the controllers, while the handlers capture it
// as a bare pointer and are therefore dropped in dispose.
void connect_input(GtkWidget* widget) {
  auto& self = data_of(widget);
  auto* motion = gtk_event_controller_motion_new();
  gtk_event_controller_set_name(motion, "ravu-hover");
  gtk_widget_add_controller(widget, motion);
  auto moved = [widget](GtkEventControllerMotion*, double x, double y) {
    set_hovered(widget, hit(widget, x, y));
  };
  self.handlers.push_back(gtk::Connection::connect(motion, "enter", moved));
  self.handlers.push_back(gtk::Connection::connect(motion, "motion", moved));
  self.handlers.push_back(
      gtk::Connection::connect(motion, "leave", [widget](GtkEventControllerMotion*) {
        auto& self = data_of(widget);
        // Leaving from an empty spot changes nothing, so no event goes out.
        if (self.hovered < 0) return;
        self.hovered = -1;
        gtk_widget_set_cursor(widget, nullptr);
        gtk_widget_queue_draw(widget);
        emit(widget, "hover", "");
      }));
  auto* click = gtk_gesture_click_new();
  gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(click));
  self.handlers.push_back(gtk::Connection::connect(
      click, "released", [widget](GtkGestureClick* gesture, int, double x, double y) {
        auto& self = data_of(widget);
        int index = hit(widget, x, y);
        // A click beside the leaves, or one nobody listens for, stays unclaimed, so that widgets
        // further up can still use it.
        if (index < 0 || !listens(self.node, "press")) return;
        gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
        // The arrow keys go on from the clicked leaf.
        self.focused = index;
        gtk_widget_queue_draw(widget);
        press(widget, index);
      }));
  auto* keys = gtk_event_controller_key_new();
  gtk_widget_add_controller(widget, keys);
  self.handlers.push_back(gtk::Connection::connect(
      keys, "key-pressed",
      [widget](GtkEventControllerKey*, guint key, guint, GdkModifierType) -> gboolean {
        auto& self = data_of(widget);
        int count = self.leaves ? static_cast<int>(self.leaves->size()) : 0;
        if (key == GDK_KEY_Left || key == GDK_KEY_Right) {
          // With no current leaf, Left starts at the last one and Right at the first. There is no
          // wrapping: with 3 leaves, Right on index 2 gives 3, which is refused, and the key
          // passes on to other handlers. An empty list refuses both.
          int next = key == GDK_KEY_Left ? (self.focused < 0 ? count - 1 : self.focused - 1)
                                         : (self.focused < 0 ? 0 : self.focused + 1);
          if (next < 0 || next >= count) return false;
          self.focused = next;
          announce_focused(widget);
          gtk_widget_queue_draw(widget);
          return true;
        }
        if (key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_space) {
          if (self.focused < 0 || self.focused >= count) return false;
          press(widget, self.focused);
          return true;
        }
        return false;
      }));
  auto* focus = gtk_event_controller_focus_new();
  gtk_widget_add_controller(widget, focus);
  self.handlers.push_back(
      gtk::Connection::connect(focus, "enter", [widget](GtkEventControllerFocus*) {
        auto& self = data_of(widget);
        // Focus needs a leaf to stand on, so the first one is taken unless an earlier position is
        // still there.
        if (self.focused < 0 && self.leaves && !self.leaves->empty()) self.focused = 0;
        announce_focused(widget);
        gtk_widget_queue_draw(widget);
      }));
  self.handlers.push_back(gtk::Connection::connect(
      focus, "leave", [widget](GtkEventControllerFocus*) { gtk_widget_queue_draw(widget); }));
}

// Fills a square and clips it with corners as large as half its side, which leaves a disc.
void append_circle(GtkSnapshot* snapshot, double x, double y, double radius, const GdkRGBA& color) {
  auto bounds = GRAPHENE_RECT_INIT(static_cast<float>(x - radius), static_cast<float>(y - radius),
                                   static_cast<float>(2 * radius), static_cast<float>(2 * radius));
  GskRoundedRect round;
  gsk_rounded_rect_init_from_rect(&round, &bounds, static_cast<float>(radius));
  gtk_snapshot_push_rounded_clip(snapshot, &round);
  gtk_snapshot_append_color(snapshot, &color, &bounds);
  gtk_snapshot_pop(snapshot);
}

// Consumes the builder: gsk_path_builder_free_to_path frees it, so the caller must not touch it
// afterwards.
void stroke(GtkSnapshot* snapshot, GskPathBuilder* builder, float width, const GdkRGBA& color) {
  auto* path = gsk_path_builder_free_to_path(builder);
  auto* line = gsk_stroke_new(width);
  gsk_stroke_set_line_cap(line, GSK_LINE_CAP_ROUND);
  gtk_snapshot_append_stroke(snapshot, path, line, &color);
  gsk_stroke_free(line);
  gsk_path_unref(path);
}

void ring(GtkSnapshot* snapshot, double x, double y, double radius, float width,
          const GdkRGBA& color) {
  auto* builder = gsk_path_builder_new();
  auto centre = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
  gsk_path_builder_add_circle(builder, &centre, static_cast<float>(radius));
  stroke(snapshot, builder, width, color);
}

// Paints from back to front: root text, branches, root dot, leaves with their highlight, then the
// focus ring.
void tree_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  auto& self = data_of(widget);
  if (self.node == nullptr || !self.leaves) return;
  const auto& node = *self.node;
  double width = gtk_widget_get_width(widget);
  double top = root_height(widget);
  if (auto* layout = root_layout(widget)) {
    int text_width = 0, text_height = 0;
    pango_layout_get_pixel_size(layout, &text_width, &text_height);
    auto point = GRAPHENE_POINT_INIT(static_cast<float>(std::round((width - text_width) / 2)),
                                     static_cast<float>(std::floor((top - text_height) / 2)));
    gtk_snapshot_save(snapshot);
    gtk_snapshot_translate(snapshot, &point);
    auto muted = text_color(node, "fg.muted");
    gtk_snapshot_append_layout(snapshot, layout, &muted);
    gtk_snapshot_restore(snapshot);
  }
  int lit = highlighted(widget);
  // Negative means no animation, and pulsing leaves then get the plain dot. Otherwise it is the
  // position in the cycle from 0 to 1: a frame time of 2,100,000 gives 0.5. The division is done
  // in double because a float is too coarse for microsecond clock values.
  float phase = -1;
  if (auto* clock = gtk_widget_get_frame_clock(widget);
      clock != nullptr && animations_enabled(widget))
    phase = static_cast<float>(
        std::fmod(static_cast<double>(gdk_frame_clock_get_frame_time(clock)) / kPulseCycle, 1.0));
  auto placed = leaves_at(widget);
  double cx = width / 2, cy = top + kRootGap + kRootDot;
  // Entry i belongs to leaf i and place i; branch, dot and ring share it.
  std::vector<GdkRGBA> tones;
  for (const auto& leaf : *self.leaves)
    tones.push_back(
        tone_color(node, leaf.tone ? std::optional<std::string_view>(*leaf.tone) : std::nullopt));
  // The curve leaves the dot and reaches the leaf vertically, since each control point sits
  // straight below or above its end. For the first row the drop is 112, so the control points lie
  // 56 and about 47 pixels below the root dot.
  auto branch = [&](std::size_t i) {
    auto [x, y] = placed[i];
    auto* builder = gsk_path_builder_new();
    gsk_path_builder_move_to(builder, static_cast<float>(cx), static_cast<float>(cy));
    gsk_path_builder_cubic_to(builder, static_cast<float>(cx),
                              static_cast<float>(cy + (y - cy) * 0.5), static_cast<float>(x),
                              static_cast<float>(y - 0.58 * (y - cy)), static_cast<float>(x),
                              static_cast<float>(y));
    bool on = static_cast<int>(i) == lit;
    stroke(snapshot, builder, on ? 2.0f : 1.5f, on ? tones[i] : faded(tones[i], 0.55f));
  };
  // The highlighted branch is left for last so that its neighbours do not cross over it.
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (static_cast<int>(i) != lit) branch(i);
  }
  if (lit >= 0 && lit < static_cast<int>(placed.size())) branch(static_cast<std::size_t>(lit));
  append_circle(snapshot, cx, cy, kRootDot, faded(text_color(node, "fg.default"), 0.7f));
  for (std::size_t i = 0; i < placed.size(); ++i) {
    auto [x, y] = placed[i];
    if ((*self.leaves)[i].pulse && phase >= 0) {
      auto centre = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
      pulse_dot(snapshot, centre, tones[i], 9, phase);
    } else {
      append_circle(snapshot, x, y, kLeafRadius, tones[i]);
    }
    if (static_cast<int>(i) == lit) ring(snapshot, x, y, 8.25, 1.5f, faded(tones[i], 0.55f));
  }
  if (self.focused >= 0 && self.focused < static_cast<int>(placed.size()) &&
      gtk_widget_has_focus(widget)) {
    auto* root = gtk_widget_get_root(widget);
    // The ring follows GTK's focus-visible state, so focus alone does not draw it.
    if (root != nullptr && GTK_IS_WINDOW(root) && gtk_window_get_focus_visible(GTK_WINDOW(root))) {
      auto accent = design_color("accent.line").value_or(text_color(node, "accent.fill"));
      ring(snapshot, placed[self.focused].x, placed[self.focused].y, 10.5, 2.0f, accent);
    }
  }
}

// Asks for no width at all and lets the parent decide; the height follows from the number of rows
// at that width.
void tree_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                  int* natural, int* minimum_baseline, int* natural_baseline) {
  *minimum = *natural = 0;
  *minimum_baseline = *natural_baseline = -1;
  if (orientation == GTK_ORIENTATION_HORIZONTAL) return;
  auto& self = data_of(widget);
  double root = root_height(widget);
  // An unknown width counts as unlimited, which puts the leaves in one row.
  int width = for_size < 0 ? INT_MAX : for_size;
  int height = 0;
  if (self.leaves && !self.leaves->empty()) {
    auto rows = tree_layout(static_cast<int>(self.leaves->size()), nullptr, nullptr, width);
    // With a root height of 20 and two rows: 20 + 6 + 4 + 112 + 28 + 4.5 + 7 = 181.5, rounded up
    // to 182 so that nothing is cut off.
    height = static_cast<int>(std::ceil(root + kRootGap + kRootDot + kDrop +
                                        (rows.rows - 1) * kRowStep + kLeafRadius + kBottom));
  } else if (root != 0) {
    // Only the text, the gap and the whole root dot: a root height of 20 gives 34.
    height = static_cast<int>(root + kRootGap + kRootDot + kRootDot);
  }
  *minimum = *natural = height;
}

GtkSizeRequestMode tree_request_mode(GtkWidget*) { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void tree_css_changed(GtkWidget* widget, GtkCssStyleChange* change) {
  // The cached layout may carry the old font, so it is rebuilt at the next measure or draw.
  data_of(widget).root_layout.reset();
  GTK_WIDGET_CLASS(ravu_tree_parent_class)->css_changed(widget, change);
}

void tree_map(GtkWidget* widget) {
  // The parent goes first because it marks the widget as mapped, which pulse_sync checks.
  GTK_WIDGET_CLASS(ravu_tree_parent_class)->map(widget);
  data_of(widget).animations =
      gtk::Connection::connect(gtk_widget_get_settings(widget), "notify::gtk-enable-animations",
                               [widget](GObject*, GParamSpec*) {
                                 pulse_sync(widget);
                                 gtk_widget_queue_draw(widget);
                               });
  pulse_sync(widget);
}

void tree_unmap(GtkWidget* widget) {
  auto& self = data_of(widget);
  self.animations.disconnect();
  // Cancelled directly instead of through pulse_sync, which would still find the widget mapped
  // before the parent's unmap has run.
  self.pulse_tick.cancel();
  self.pulsing = false;
  self.hovered = -1;
  GTK_WIDGET_CLASS(ravu_tree_parent_class)->unmap(widget);
}

}  // namespace
}  // namespace ravu::native::kinds

extern "C" {

static void ravu_tree_init(RavuTree* self) {
  self->data = new TreeData();
  ravu::native::kinds::connect_input(GTK_WIDGET(self));
}

// GObject may run dispose more than once, so each step has to bear repeating. The data itself
// stays until finalize, because overrides such as tree_unmap may still read it.
static void ravu_tree_dispose(GObject* object) {
  auto& self = ravu::native::kinds::data_of(GTK_WIDGET(object));
  self.pulse_tick.cancel();
  self.pulsing = false;
  self.handlers.clear();
  self.animations.disconnect();
  self.leaves.reset();
  self.root_layout.reset();
  G_OBJECT_CLASS(ravu_tree_parent_class)->dispose(object);
}

static void ravu_tree_finalize(GObject* object) {
  delete reinterpret_cast<RavuTree*>(object)->data;
  G_OBJECT_CLASS(ravu_tree_parent_class)->finalize(object);
}

// The map, unmap and css_changed overrides chain up to the parent; measure, request mode and
// snapshot replace it entirely.
static void ravu_tree_class_init(RavuTreeClass* type) {
  using namespace ravu::native::kinds;
  G_OBJECT_CLASS(type)->dispose = ravu_tree_dispose;
  G_OBJECT_CLASS(type)->finalize = ravu_tree_finalize;
  auto* widget = GTK_WIDGET_CLASS(type);
  widget->measure = tree_measure;
  widget->get_request_mode = tree_request_mode;
  widget->snapshot = tree_snapshot;
  widget->css_changed = tree_css_changed;
  widget->map = tree_map;
  widget->unmap = tree_unmap;
  gtk_widget_class_set_css_name(widget, "ravu-tree");
  gtk_widget_class_set_accessible_role(widget, GTK_ACCESSIBLE_ROLE_IMG);
}

}  // extern "C"

namespace ravu::native::kinds {
namespace {

// Reads the list leniently: anything but an array gives no leaves, and items that are not objects
// or lack a key are skipped. Duplicate keys are kept, but lookups by key find the first.
std::vector<Leaf> leaves_of(const Node& node) {
  std::vector<Leaf> out;
  const auto* leaves = nodes::member(node.props, "leaves");
  if (leaves == nullptr || !leaves->is_array()) return out;
  for (const auto& item : leaves->as_array()) {
    if (!item.is_object()) continue;
    const auto& object = item.as_object();
    auto key = get_string(object, "key");
    if (!key) continue;
    auto text = [&](std::string_view name) -> std::optional<std::string> {
      auto value = get_string(object, name);
      if (!value || value->empty()) return std::nullopt;
      return std::string(*value);
    };
    out.push_back(
        {std::string(*key), text("tone"), text("name"), nodes::get_bool(object, "pulse", false)});
  }
  return out;
}

int index_of(const std::vector<Leaf>& leaves, const std::optional<std::string>& key) {
  if (!key) return -1;
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    if (leaves[i].key == *key) return static_cast<int>(i);
  }
  return -1;
}

// The node keeps both the drawing widget and its wrapper; the other callbacks reach the tree
// through inner.
bool tree_create(Node& node) {
  auto* widget = GTK_WIDGET(g_object_new(ravu_tree_get_type(), nullptr));
  data_of(widget).node = &node;
  node.inner = gtk::Ref<GtkWidget>::share(widget);
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, widget));
  return true;
}

// Brings the widget in line with the props. Runs the first time with no leaf list, so that call
// always stores one.
void tree_update(Node& node) {
  auto* widget = node.inner.get();
  auto& self = data_of(widget);
  bool presses = nodes::emits(node, "press");
  gtk_widget_set_focusable(widget, presses);
  // A tree that no longer takes presses must not keep the keyboard, so the focus is taken off it.
  if (!presses && gtk_widget_has_focus(widget)) {
    if (auto* root = gtk_widget_get_root(widget)) gtk_root_set_focus(root, nullptr);
  }
  std::string label(get_string(node.props, "label").value_or(""));
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
  std::string root(get_string(node.props, "root").value_or(""));
  if (root != self.root_text) {
    self.root_text = root;
    self.root_layout.reset();
  }
  auto leaves = leaves_of(node);
  // The root text may have changed the height even when the leaves are equal. Pulse flags are part
  // of the comparison, so the tick needs no attention here.
  if (self.leaves && *self.leaves == leaves) {
    gtk_widget_queue_resize(widget);
    return;
  }
  // Copies the key, because the list it comes from is replaced just below.
  auto key_at = [&](int index) -> std::optional<std::string> {
    if (!self.leaves || index < 0 || index >= static_cast<int>(self.leaves->size()))
      return std::nullopt;
    return (*self.leaves)[index].key;
  };
  auto focused_key = key_at(self.focused);
  auto hovered_key = key_at(self.hovered);
  self.leaves = std::move(leaves);
  // Hover and focus follow their leaf to its new place: with "c" focused in a, b, c, the new list
  // c, a moves the focus from 2 to 0. A vanished key gives -1.
  self.focused = index_of(*self.leaves, focused_key);
  self.hovered = index_of(*self.leaves, hovered_key);
  // Listeners were last told of a leaf that no longer exists, so the hover is ended for them.
  if (hovered_key && self.hovered < 0) emit(widget, "hover", "");
  // While the tree has the keyboard, losing the focused leaf moves on to the first one and says
  // so. Without it the index stays -1 until the focus returns.
  if (focused_key && self.focused < 0 && gtk_widget_has_focus(widget) && !self.leaves->empty()) {
    self.focused = 0;
    announce_focused(widget);
  }
  pulse_sync(widget);
  gtk_widget_queue_resize(widget);
}

// Reports the leaf that highlighted would choose, as its key. A "hovered" prop that names no leaf
// leaves the value unset.
void tree_state(Node& node, nodes::AgentState& out) {
  auto& self = data_of(node.inner.get());
  if (!self.leaves) return;
  if (self.hovered >= 0 && self.hovered < static_cast<int>(self.leaves->size())) {
    out.value = (*self.leaves)[self.hovered].key;
    return;
  }
  auto key = get_string(node.props, "hovered").value_or("");
  if (!key.empty() && index_of(*self.leaves, std::string(key)) >= 0) out.value = std::string(key);
}

// Handles "select" with exactly one string in "values". Returned text is an error; an empty result
// with handled set means the press was sent, and with handled unset that the action is not the
// tree's.
std::optional<std::string> tree_act(nodes::Act& act, std::string_view action,
                                    const json::Object& args, bool& handled) {
  if (action != "select") return std::nullopt;
  handled = true;
  auto& node = *act.node;
  auto* widget = node.inner.get();
  auto& self = data_of(widget);
  std::string key;
  if (const auto* values = nodes::member(args, "values"); values != nullptr && values->is_array() &&
                                                          values->as_array().size() == 1 &&
                                                          values->as_array()[0].is_string()) {
    key = std::string(values->as_array()[0].as_string());
  }
  int index = self.leaves ? index_of(*self.leaves, key) : -1;
  // Malformed arguments leave the key empty and normally end here too.
  if (index < 0) return std::format("no leaf '{}'", key);
  if (!nodes::emits(node, "press")) return std::string("the tree does not press");
  press(widget, index);
  nodes::act_after(act, nullptr, nullptr);
  return std::nullopt;
}

void tree_destroy(Node& node) {
  // The widget may outlive the node, for instance in another holder's hands. With the pointer
  // cleared it draws nothing and sends no events. A node without a widget is accepted.
  if (node.inner) data_of(node.inner.get()).node = nullptr;
}

}  // namespace

// Splits the leaves into centred rows and returns the row count and spacing. Either output may be
// null, as in tree_measure; given ones are cleared first, even for a count of zero.
TreeRows tree_layout(int count, std::vector<double>* x, std::vector<int>* row, int width) {
  if (x != nullptr) x->clear();
  if (row != nullptr) row->clear();
  if (count <= 0) return {};
  double usable = std::max(static_cast<double>(width) - kEdge, 0.0);
  int per_row = std::max(1, static_cast<int>(std::floor(usable / kEdge)));
  int rows = 1, divisor = count - 1;
  // A single row may hold one leaf more than per_row, as n leaves need n - 1 gaps. At width 264,
  // 240 is usable and per_row is 10: 11 leaves fit one row at spacing 24, while 12 make two rows
  // of 6.
  if (count > per_row + 1) {
    rows = (count + per_row - 1) / per_row;
    // The longest row's length, not one less: the spare spacing is room for a half-step shift.
    // With 12 leaves at width 264 the spacing is 40, and the shifted second row ends at 252, still
    // 12 from the side.
    divisor = (count + rows - 1) / rows;
  }
  double spacing = divisor > 0 ? std::min(kMaxSpacing, usable / divisor) : 0;
  if (x != nullptr || row != nullptr) {
    // Whether a row's plain centred places fall on whole spacings from the centre: rows of odd
    // length do, rows of even length sit half-way.
    bool previous_whole = false;
    for (int i = 0; i < rows; ++i) {
      // Earlier rows take the remainder, so 7 leaves in two rows become 4 and 3.
      int in_row = rows == 1 ? count : count / rows + (i < count % rows ? 1 : 0);
      bool whole = in_row % 2 == 1;
      double offset = 0;
      // Two neighbouring rows on the same grid would put leaves straight below each other, so the
      // later one moves half a spacing, right in odd rows and left in even ones. Rows of 4 and 3
      // are staggered already and stay centred.
      if (i > 0 && whole == previous_whole) {
        offset = i % 2 == 1 ? 0.5 : -0.5;
        whole = !whole;
      }
      previous_whole = whole;
      for (int j = 0; j < in_row; ++j) {
        if (x != nullptr) x->push_back((j - (in_row - 1) / 2.0 + offset) * spacing + width / 2.0);
        if (row != nullptr) row->push_back(i);
      }
    }
  }
  return {rows, spacing};
}

const Kind tree_kind{.name = "tree",
                     .role = "img",
                     .name_prop = "label",
                     .create = tree_create,
                     .update = tree_update,
                     .destroy = tree_destroy,
                     .agent_state = tree_state,
                     .act = tree_act};

}  // namespace ravu::native::kinds
