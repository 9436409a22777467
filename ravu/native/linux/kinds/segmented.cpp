/*
 * Wraps an AdwToggleGroup in a small custom widget that measures as the group does and places an
 * indicator box itself. segmented_update() brings the toggles in line with the node's entries and
 * sets the active one while node.syncing is on; a choice made outside an update goes out as
 * "select". A change of the active toggle, from either side, also calls start_slide(), which notes
 * where the indicator is and lets a frame tick raise `progress`. segments_allocate() then places
 * the indicator between that start and the checked toggle.
 */
#include <algorithm>
#include <cmath>
#include <format>
#include <string>
#include <vector>

#include <adwaita.h>

#include "ravu/native/linux/gtk/animation.hpp"
#include "ravu/native/linux/gtk/widget_type.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

// A row of mutually exclusive toggles whose active one is the node's "selected" key. Under a custom
// design an indicator slides under the active toggle.
namespace ravu::native::kinds {
namespace {

using nodes::get_string;
using nodes::Node;

// In microseconds, the unit of the frame clock's time: a slide lasts 180 ms.
constexpr double kSlideMicros = 180'000;

// The segments widget: the indicator under the toggle group, and the indicator's slide.
struct Segments {
  GtkWidget* indicator = nullptr;
  GtkWidget* group = nullptr;
  // Where the current slide began, in the widget's own coordinates; it has no effect once
  // `progress` is 1.
  graphene_rect_t from = GRAPHENE_RECT_INIT(0, 0, 0, 0);
  double progress = 1;
  // True when the last allocation with the indicator visible found a checked toggle, which means
  // that the indicator has a real place to slide from.
  bool has_target = false;
  // The frame time of the slide's first tick; 0 while that tick is still awaited.
  std::int64_t started_at = 0;
  gtk::Tick tick;
  bool ticking = false;
  gtk::Connection selected;
};

void segments_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                      int* natural, int* minimum_baseline, int* natural_baseline) {
  // Only the group counts towards the size: the indicator is fitted to a toggle afterwards and
  // must not make the widget larger.
  auto& segments = gtk::state_of<Segments>(widget);
  gtk_widget_measure(segments.group, orientation, for_size, minimum, natural, minimum_baseline,
                     natural_baseline);
}

GtkSizeRequestMode segments_request_mode(GtkWidget* widget) {
  return gtk_widget_get_request_mode(gtk::state_of<Segments>(widget).group);
}

void segments_compute_expand(GtkWidget* widget, gboolean* hexpand, gboolean* vexpand) {
  auto* group = gtk::state_of<Segments>(widget).group;
  *hexpand = gtk_widget_compute_expand(group, GTK_ORIENTATION_HORIZONTAL);
  *vexpand = gtk_widget_compute_expand(group, GTK_ORIENTATION_VERTICAL);
}

// An AdwToggle is not a widget, so the button drawn for the active one is found among the group's
// children by its checked state. Null when none is active.
GtkWidget* checked_toggle(GtkWidget* group) {
  for (auto* child = gtk_widget_get_first_child(group); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if ((gtk_widget_get_state_flags(child) & GTK_STATE_FLAG_CHECKED) != 0) return child;
  }
  return nullptr;
}

void segments_allocate(GtkWidget* widget, int width, int height, int baseline) {
  auto& segments = gtk::state_of<Segments>(widget);
  // The group is laid out first because the target below is read from the new bounds of its
  // toggles.
  gtk_widget_allocate(segments.group, width, height, baseline, nullptr);
  if (!gtk_widget_get_visible(segments.indicator)) return;
  auto* toggle = checked_toggle(segments.group);
  graphene_rect_t target;
  segments.has_target = toggle != nullptr && gtk_widget_compute_bounds(toggle, widget, &target);
  if (!segments.has_target) return;
  graphene_rect_t at;
  // With a start at x 0, a target at x 100 and a progress of 0.5 the indicator lies at x 50. At a
  // progress of 1 it lies on the target, so a resize at rest moves it along with its toggle.
  graphene_rect_interpolate(&segments.from, &target, segments.progress, &at);
  graphene_point_t origin = GRAPHENE_POINT_INIT(at.origin.x, at.origin.y);
  gtk_widget_allocate(segments.indicator, static_cast<int>(std::lround(at.size.width)),
                      static_cast<int>(std::lround(at.size.height)), -1,
                      gsk_transform_translate(nullptr, &origin));
}

// Dispose can run more than once, so the children are set to null after they are unparented. The
// tick and the handler hold the bare widget pointer and go first. GTK requires a widget to
// unparent its own children before it is finalized.
void segments_dispose(GObject* object) {
  auto* widget = GTK_WIDGET(object);
  auto& segments = gtk::state_of<Segments>(widget);
  segments.tick.cancel();
  segments.selected.disconnect();
  segments.progress = 1;
  if (segments.indicator != nullptr) gtk_widget_unparent(segments.indicator);
  if (segments.group != nullptr) gtk_widget_unparent(segments.group);
  segments.indicator = segments.group = nullptr;
  G_OBJECT_CLASS(g_type_class_peek(GTK_TYPE_WIDGET))->dispose(object);
}

void segments_class_init(GtkWidgetClass* widget_class) {
  widget_class->measure = segments_measure;
  widget_class->get_request_mode = segments_request_mode;
  widget_class->compute_expand = segments_compute_expand;
  widget_class->size_allocate = segments_allocate;
  G_OBJECT_CLASS(widget_class)->dispose = segments_dispose;
  gtk_widget_class_set_css_name(widget_class, "ravu-segments");
}

GType segments_type() {
  return gtk::widget_type<Segments>("RavuSegments", GTK_TYPE_WIDGET, &segments_class_init);
}

void start_slide(GtkWidget* widget) {
  auto& segments = gtk::state_of<Segments>(widget);
  // The slide needs a mapped widget and an indicator placed before; otherwise it jumps to its
  // toggle. The start is taken from the indicator's present bounds, so a choice made in the middle
  // of a slide turns from where the indicator is, without a jump back.
  if (gtk::animations_enabled(widget) && segments.has_target && gtk_widget_get_mapped(widget) &&
      gtk_widget_compute_bounds(segments.indicator, widget, &segments.from)) {
    segments.progress = 0;
    segments.started_at = 0;
    // A tick that still runs is kept: setting started_at to 0 above is enough to make it begin the
    // new slide.
    if (!segments.ticking) {
      segments.ticking = true;
      segments.tick = gtk::Tick::add(widget, [widget](GdkFrameClock* clock) {
        auto& segments = gtk::state_of<Segments>(widget);
        auto now = gdk_frame_clock_get_frame_time(clock);
        // The allocation comes in the layout phase of the same frame, after this callback, and so
        // uses the progress set below.
        gtk_widget_queue_allocate(widget);
        // The first tick only notes the time, so the slide is timed from a frame that is drawn and
        // not from the moment of the choice.
        if (segments.started_at == 0) {
          segments.started_at = now;
          segments.progress = 0;
          return true;
        }
        double t = std::min(1.0, static_cast<double>(now - segments.started_at) / kSlideMicros);
        // Fast at first and slow at the end: after 90 ms t is 0.5 and the progress is already 1 -
        // 0.125 = 0.875.
        segments.progress = 1 - std::pow(1 - t, 3);
        // Cleared together with the tick's last run, so that the next slide adds a new tick.
        segments.ticking = t < 1;
        return segments.ticking;
      });
    }
  } else {
    segments.tick.cancel();
    segments.ticking = false;
    segments.progress = 1;
  }
  gtk_widget_queue_allocate(widget);
}

// The node's handler of user changes.
struct SegmentedState : nodes::KindState {
  gtk::Connection changed;
};

// An entry with its key.
struct Entry {
  std::string key;
  // Points into the node's props or choices, so an entry must not be kept past a change to them.
  const nodes::json::Object* fields;
};

// Anything but an array in "entries" falls back to the node's choices, and with neither the result
// is empty. An element's key is its "key" or else its "case"; elements that are not objects or
// have neither are left out.
std::vector<Entry> entries_of(const Node& node) {
  const auto* list = nodes::member(node.props, "entries");
  if (list == nullptr || !list->is_array())
    list = node.choices.is_array() ? &node.choices : nullptr;
  std::vector<Entry> out;
  if (list == nullptr) return out;
  for (const auto& element : list->get_array()) {
    const auto* fields = element.if_object();
    if (fields == nullptr) continue;
    auto key = get_string(*fields, "key");
    if (!key) key = get_string(*fields, "case");
    if (key) out.push_back({std::string(*key), fields});
  }
  return out;
}

// Looks through all ancestors, so a control nested deeper in a toolbar's slot counts too; a slot
// name whose parent is not a toolbar does not.
bool in_toolbar(const Node& node) {
  for (const auto* at = node.parent; at != nullptr; at = at->parent) {
    bool slot = at->kind_name == "start" || at->kind_name == "center" || at->kind_name == "end";
    if (slot && at->parent != nullptr && at->parent->kind_name == "toolbar") return true;
  }
  return false;
}

// Compares the keys and their order only: "a, b" against "b, a" calls for a rebuild, while a
// changed label or icon does not, as dress_toggle() sets those at every update.
bool same_toggles(AdwToggleGroup* group, const std::vector<Entry>& entries) {
  if (adw_toggle_group_get_n_toggles(group) != entries.size()) return false;
  for (guint i = 0; i < entries.size(); ++i) {
    auto* toggle = adw_toggle_group_get_toggle(group, i);
    const char* name = adw_toggle_get_name(toggle);
    if (name == nullptr || entries[i].key != name) return false;
  }
  return true;
}

// The toggle's tooltip is markup; an entry's label is plain text.
void set_plain_tooltip(AdwToggle* toggle, std::string_view text) {
  auto* escaped = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
  adw_toggle_set_tooltip(toggle, escaped);
  g_free(escaped);
}

// Toggles are reused between updates, so each path sets the tooltip, label, icon name and child,
// clearing those it does not use; otherwise something from an earlier state would stay.
void dress_toggle(AdwToggle* toggle, const Entry& entry, bool toolbar, bool custom) {
  std::string label(get_string(*entry.fields, "label").value_or(""));
  auto strings = nodes::icon_strings(*entry.fields, "icon");
  bool has_icon = strings.platform || !strings.glyph.empty();
  // A glyph is used only under a custom design; without one the platform's icon name is used.
  bool glyph = custom && !strings.glyph.empty();
  auto platform = strings.platform.value_or("");
  // In a toolbar a toggle with an icon shows the icon alone, and its label becomes the tooltip.
  // One without an icon keeps its label visible.
  if (toolbar && has_icon) {
    set_plain_tooltip(toggle, label);
    adw_toggle_set_label(toggle, "");
    adw_toggle_set_icon_name(toggle, glyph ? "" : platform.c_str());
    adw_toggle_set_child(toggle, glyph ? nodes::glyph_label(strings.glyph) : nullptr);
    return;
  }
  adw_toggle_set_tooltip(toggle, "");
  if (glyph) {
    auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL,
                            static_cast<int>(std::lround(style::metric("control.gap", 0))));
    gtk_box_append(GTK_BOX(row), nodes::glyph_label(strings.glyph));
    gtk_box_append(GTK_BOX(row), gtk_label_new(label.c_str()));
    adw_toggle_set_label(toggle, "");
    adw_toggle_set_icon_name(toggle, "");
    adw_toggle_set_child(toggle, row);
  } else {
    adw_toggle_set_child(toggle, nullptr);
    adw_toggle_set_label(toggle, label.c_str());
    adw_toggle_set_icon_name(toggle, platform.c_str());
  }
}

bool segmented_create(Node& node) {
  auto* group = adw_toggle_group_new();
  adw_toggle_group_set_homogeneous(ADW_TOGGLE_GROUP(group), true);
  auto* widget = GTK_WIDGET(g_object_new(segments_type(), nullptr));
  auto& segments = gtk::state_of<Segments>(widget);
  segments.indicator = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  g_object_set(segments.indicator, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
  gtk_widget_set_can_target(segments.indicator, false);
  gtk_widget_set_visible(segments.indicator, false);
  gtk_widget_add_css_class(segments.indicator, "ravu-segment-indicator");
  // Parented before the group: GTK draws children in order, so the indicator comes out beneath the
  // toggles.
  gtk_widget_set_parent(segments.indicator, widget);
  segments.group = group;
  gtk_widget_set_parent(group, widget);
  // This handler does not look at node.syncing, so the indicator also slides when the selection
  // changes through the props.
  segments.selected = gtk::Connection::connect(
      group, "notify::active", [widget](GObject*, GParamSpec*) { start_slide(widget); });
  node.inner = gtk::Ref<GtkWidget>::share(group);
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, widget));
  gtk_widget_add_css_class(group, "ravu-control");
  gtk_widget_add_css_class(group, "ravu-segmented");
  node.state_as<SegmentedState>().changed = gtk::Connection::connect(
      group, "notify::active-name",
      [record = nodes::EventRecord::of(node)](AdwToggleGroup* group, GParamSpec*) {
        // The handler keeps a record and not the node itself, so the node may be gone by now; the
        // lock is then empty.
        auto node = record.node.lock();
        const char* name = adw_toggle_group_get_active_name(group);
        // A disabled control stays silent, like a disabled button.
        if (!node || node->syncing || !node->enabled || name == nullptr) return;
        nodes::emit_echo(record, "select", nodes::json::Value(name), true);
      });
  return true;
}

void segmented_update(Node& node) {
  auto* group = ADW_TOGGLE_GROUP(node.inner.get());
  auto& segments = gtk::state_of<Segments>(gtk_widget_get_parent(GTK_WIDGET(group)));
  // Rebuilding the toggles and setting the active one both change the group's active name; the
  // flag keeps the handler from sending "select" for them.
  node.syncing = true;
  auto entries = entries_of(node);
  if (!same_toggles(group, entries)) {
    adw_toggle_group_remove_all(group);
    for (const auto& entry : entries) {
      auto* toggle = adw_toggle_new();
      adw_toggle_set_name(toggle, entry.key.c_str());
      adw_toggle_group_add(group, toggle);
    }
  }
  bool toolbar = in_toolbar(node);
  bool custom = style::custom_design();
  for (guint i = 0; i < entries.size(); ++i) {
    dress_toggle(adw_toggle_group_get_toggle(group, i), entries[i], toolbar, custom);
  }
  auto selected = get_string(node.props, "selected");
  // A selected key that no entry has leaves the group with no active toggle, and the indicator
  // hidden.
  bool matches = selected && std::ranges::any_of(entries, [&](const Entry& entry) {
                   return entry.key == *selected;
                 });
  if (matches) {
    adw_toggle_group_set_active_name(group, std::string(*selected).c_str());
  } else {
    adw_toggle_group_set_active(group, GTK_INVALID_LIST_POSITION);
  }
  bool indicator = custom && matches;
  // Allocation skips a hidden indicator and would leave the old value standing. Clearing it makes
  // the indicator appear on its toggle the next time, and not slide in from a place it had long
  // ago.
  if (!indicator) segments.has_target = false;
  gtk_widget_set_visible(segments.indicator, indicator);
  node.syncing = false;
  gtk_widget_set_sensitive(GTK_WIDGET(group), node.enabled);
  style::press_cursor(GTK_WIDGET(group), node.enabled, false);
  nodes::apply_style(node, "body");
}

void segmented_state(Node& node, nodes::AgentState& out) {
  if (auto selected = get_string(node.props, "selected")) out.value = std::string(*selected);
}

std::optional<std::string> segmented_act(nodes::Act& act, std::string_view action,
                                         const nodes::json::Object& args, bool& handled) {
  if (action != "select") return std::nullopt;
  handled = true;
  const auto single = nodes::single_value(args);
  if (!single) return "select takes one value";
  std::string value(*single);
  auto entries = entries_of(*act.node);
  // The value is checked against the entries before the group is touched, so an unknown one leaves
  // the selection as it was and is named in the error.
  if (std::ranges::none_of(entries, [&](const Entry& entry) { return entry.key == value; })) {
    return std::format("select has no option with value '{}'", value);
  }
  // Changes the group from outside an update, so the "select" handler sees it as it sees a click
  // on a toggle.
  adw_toggle_group_set_active_name(ADW_TOGGLE_GROUP(act.node->inner.get()), value.c_str());
  if (act.reply) act.reply(true, "null");
  return std::nullopt;
}

}  // namespace

const nodes::Kind segmented_kind{
    .name = "segmented",
    .role = "radiogroup",
    .create = segmented_create,
    .update = segmented_update,
    .agent_state = segmented_state,
    .act = segmented_act,
};

}  // namespace ravu::native::kinds
