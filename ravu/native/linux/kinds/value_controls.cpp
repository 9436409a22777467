/*
 * Builds slider nodes on a GTK scale and meter nodes on a GTK level bar, and registers both
 * through the two Kind tables at the end. Props flow down through the update functions. For the
 * slider, user input comes back up through "change-value", where the proposed number is snapped to
 * the step grid, put on the scale and reported as "change". While a pointer holds the slider,
 * reports are put off (unless "live" is set) and new props do not move it; an idle callback after
 * the release sends the last value and applies the props. Agent actions emit the scale's own
 * signals, so they take the same path as a user's input.
 */
#include <cmath>
#include <format>
#include <string>

#include "ravu/native/linux/gtk/source.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/fields.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/input.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"

// The value controls: a slider that reports the chosen number once per drag, and a meter that
// shows a fraction in a tone.
namespace ravu::native::kinds {
namespace {

using nodes::get_string;
using nodes::Node;

// The range of a slider; a "max" not above "min" leaves a one-value slider.
struct Range {
  // A step of 0 means no grid: values pass through unrounded and no ticks are drawn.
  double min = 0, top = 1, step = 0;
  static Range of(const Node& node) {
    Range out;
    out.min = nodes::get_number(node.props, "min", 0);
    auto max = nodes::get_number(node.props, "max", 1);
    out.top = max > out.min ? max : out.min;
    out.step = nodes::get_number(node.props, "step", 0);
    return out;
  }
  // The grid counts from `min`, and the clamp comes after the rounding, so `top` can be reached
  // even when it is off the grid. With min 0, top 10 and step 4, 9 becomes 8, while 10 rounds up
  // to 12 and is cut back to 10.
  double snap(double x) const {
    if (step > 0) x = std::round((x - min) / step) * step + min;
    return x > top ? top : std::max(min, x);
  }
};

// What a pointer held on the slider has changed and not yet reported.
struct SliderState : nodes::KindState {
  bool held = false;
  // Set when the value changed during a hold without being reported; release() turns it into a
  // single "change".
  bool pending = false;
  // Active between the end of a press and the release() that finishes it; `held` stays true for
  // that time.
  gtk::Source release_idle;
  std::vector<gtk::Connection> signals;
  ~SliderState() override { signals.clear(); }
};

GtkRange* scale_of(Node& node) { return GTK_RANGE(node.inner.get()); }

// The tick widgets of the scale, found by the CSS name of their container because they are GTK's
// own children. slider_reach relies on their order: entry k stands for the value min + k * step.
std::vector<GtkWidget*> marks(GtkWidget* scale) {
  std::vector<GtkWidget*> out;
  for (auto* child = gtk_widget_get_first_child(scale); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (std::string_view(gtk_widget_get_css_name(child)) != "marks") continue;
    for (auto* mark = gtk_widget_get_first_child(child); mark != nullptr;
         mark = gtk_widget_get_next_sibling(mark)) {
      out.push_back(mark);
    }
  }
  return out;
}

void slider_reach(Node& node) {
  auto range = Range::of(node);
  if (range.step <= 0) return;
  double value = gtk_range_get_value(scale_of(node));
  auto list = marks(node.inner.get());
  for (std::size_t k = 0; k < list.size(); ++k) {
    // The slack of a millionth of a step absorbs floating-point error: with step 0.1 and value
    // 0.3, tick 3 computes as 0.30000000000000004 and would otherwise stay unreached.
    bool reached = range.min + static_cast<double>(k) * range.step <= value + range.step * 1e-6;
    if (reached) {
      gtk_widget_add_css_class(list[k], "ravu-reached");
    } else {
      gtk_widget_remove_css_class(list[k], "ravu-reached");
    }
  }
}

// Puts the props on the scale, replacing whatever value it shows and rebuilding the ticks. Not to
// be called during a drag, since it would pull the thumb from under the pointer.
void slider_show(Node& node) {
  auto range = Range::of(node);
  auto* scale = node.inner.get();
  double value =
      std::clamp(nodes::get_number(node.props, "value", range.min), range.min, range.top);
  // Without a step, the arrow keys still need a distance to move: a hundredth of the range.
  double step = range.step > 0 ? range.step : (range.top - range.min) / 100;
  node.syncing = true;
  gtk_adjustment_configure(gtk_range_get_adjustment(scale_of(node)), value, range.min, range.top,
                           step, 10 * step, 0);
  node.syncing = false;
  gtk_scale_clear_marks(GTK_SCALE(scale));
  bool ticks =
      nodes::get_bool(node.props, "ticks", false) && range.step > 0 && range.min < range.top;
  if (ticks) {
    gtk_widget_add_css_class(scale, "ravu-ticks");
    // The small addition keeps the last tick when the division falls just short: 0.3 / 0.1 gives
    // 2.9999999999999996, which would floor to 2 and lose the tick at 0.3.
    auto count = static_cast<long>(std::floor((range.top - range.min) / range.step + 1e-9));
    for (long t = 0; t <= count; ++t) {
      gtk_scale_add_mark(GTK_SCALE(scale), range.min + static_cast<double>(t) * range.step,
                         GTK_POS_BOTTOM, nullptr);
    }
    // The marks were just created and carry no class yet; a "value-changed" from the configure
    // call above came before they existed.
    slider_reach(node);
  } else {
    gtk_widget_remove_css_class(scale, "ravu-ticks");
  }
}

void report_value(Node& node) {
  nodes::emit_echo(nodes::EventRecord::of(node), "change",
                   json::Value(gtk_range_get_value(scale_of(node))), true);
}

// Ends a drag. The flags are cleared before the report, so whatever it sets off finds the drag
// over. The report must precede slider_show, because it reads the value from the scale and
// slider_show overwrites that with the prop.
void release(Node& node, SliderState& state) {
  state.release_idle = {};
  bool pending = state.pending;
  state.held = false;
  state.pending = false;
  if (pending) report_value(node);
  slider_show(node);
}

// Returns true on each path, which stops GTK from setting the unsnapped value itself. A proposal
// that snaps to the present value ends here without a report, so small pointer moves within one
// step stay silent.
gboolean on_slider_change(Node& node, double proposed) {
  auto* state = node.state_if<SliderState>();
  if (state == nullptr || !node.enabled) return true;
  double x = Range::of(node).snap(proposed);
  if (x == gtk_range_get_value(scale_of(node))) return true;
  node.syncing = true;
  gtk_range_set_value(scale_of(node), x);
  node.syncing = false;
  slider_reach(node);
  // Without a hold the change came from a key, a scroll or an agent action, and is reported at
  // once.
  if (!state->held || nodes::get_bool(node.props, "live", false)) {
    report_value(node);
  } else {
    state->pending = true;
  }
  return true;
}

// Follows presses and releases without consuming them: it returns false so the scale still handles
// each event.
gboolean on_slider_input(Node& node, GdkEvent* event) {
  auto* state = node.state_if<SliderState>();
  if (state == nullptr) return false;
  switch (gdk_event_get_event_type(event)) {
    case GDK_BUTTON_PRESS:
    case GDK_TOUCH_BEGIN:
      // A new press arrived before the idle ran, so the earlier drag is finished first and its
      // value gets a report of its own.
      if (state->release_idle.active()) release(node, *state);
      state->held = true;
      break;
    case GDK_BUTTON_RELEASE:
    case GDK_GRAB_BROKEN:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
      // Waiting for an idle lets the scale handle this same event first, so a last move it causes
      // still belongs to the drag. A second end event finds the idle active and queues nothing.
      if (state->held && !state->release_idle.active()) {
        state->release_idle =
            gtk::Source::idle(G_PRIORITY_DEFAULT_IDLE, [&node, state] { release(node, *state); });
      }
      break;
    default: break;
  }
  return false;
}

bool slider_create(Node& node) {
  auto& state = node.state_as<SliderState>();
  auto* scale = gtk_scale_new(GTK_ORIENTATION_HORIZONTAL, nullptr);
  gtk_scale_set_draw_value(GTK_SCALE(scale), false);
  // -1 turns off GTK's own decimal rounding, leaving the grid to Range::snap.
  gtk_range_set_round_digits(GTK_RANGE(scale), -1);
  gtk_widget_add_css_class(scale, "ravu-slider");
  node.inner = gtk::Ref<GtkWidget>::share(scale);
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, scale));
  state.signals.push_back(gtk::Connection::connect(
      scale, "change-value", [&node](GtkRange*, GtkScrollType, double value) -> gboolean {
        return on_slider_change(node, value);
      }));
  state.signals.push_back(
      gtk::Connection::connect(scale, "value-changed", [&node](GtkRange*) { slider_reach(node); }));
  auto* legacy = gtk_event_controller_legacy_new();
  // The capture phase comes before the bubble phase, so `held` is set before the scale's handling
  // of a press can move the value.
  gtk_event_controller_set_propagation_phase(legacy, GTK_PHASE_CAPTURE);
  gtk_widget_add_controller(scale, legacy);
  state.signals.push_back(gtk::Connection::connect(
      legacy, "event", [&node](GtkEventControllerLegacy*, GdkEvent* event) -> gboolean {
        return on_slider_input(node, event);
      }));
  return true;
}

void slider_update(Node& node) {
  auto& state = node.state_as<SliderState>();
  auto range = Range::of(node);
  bool sensitive = node.enabled && range.top > range.min;
  // A slider that is disabled or has one value drops a drag in progress, unreported value
  // included.
  if (!sensitive) {
    state.release_idle = {};
    state.held = false;
    state.pending = false;
  }
  gtk_widget_set_sensitive(node.inner.get(), sensitive);
  gtk_accessible_update_property(GTK_ACCESSIBLE(node.inner.get()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 std::string(get_string(node.props, "label").value_or("")).c_str(),
                                 -1);
  // During a hold the new props wait; release() shows them.
  if (!state.held) slider_show(node);
  nodes::apply_style(node, std::nullopt);
}

// The handlers and the idle hold the node's bare address, so both must go before the node does.
void slider_destroy(Node& node) {
  if (auto* state = node.state_if<SliderState>()) {
    state->signals.clear();
    state->release_idle = {};
  }
}

// Six significant digits and a point in any locale: 0.30000000000000004 reads "0.3".
std::string number_text(double value) {
  char buffer[G_ASCII_DTOSTR_BUF_SIZE];
  return g_ascii_formatd(buffer, sizeof buffer, "%g", value);
}

void slider_state(Node& node, nodes::AgentState& out) {
  out.value = number_text(gtk_range_get_value(scale_of(node)));
}

// Returns an error text, or nothing on success and for actions or keys it does not know; `handled`
// tells these two apart.
std::optional<std::string> slider_act(Act& act, std::string_view action, const json::Object& args,
                                      bool& handled) {
  auto& node = *act.node;
  if (action == "key") {
    struct Key {
      std::string_view name;
      GtkScrollType scroll;
    };
    constexpr Key keys[] = {
        {"ArrowLeft", GTK_SCROLL_STEP_LEFT}, {"ArrowRight", GTK_SCROLL_STEP_RIGHT},
        {"ArrowDown", GTK_SCROLL_STEP_DOWN}, {"ArrowUp", GTK_SCROLL_STEP_UP},
        {"Home", GTK_SCROLL_START},          {"End", GTK_SCROLL_END}};
    auto name = get_string(args, "key").value_or("");
    for (auto key : keys) {
      if (key.name != name) continue;
      if (auto refused = refuse_disabled(act, handled)) return refused;
      handled = true;
      auto* scale = node.inner.get();
      gtk_widget_grab_focus(scale);
      double before = gtk_range_get_value(scale_of(node));
      g_signal_emit_by_name(scale, "move-slider", key.scroll);
      // The signal runs synchronously, so an unchanged value means the key had no effect, such as
      // End at the top.
      if (gtk_range_get_value(scale_of(node)) == before) {
        return std::format("ref '{}' cannot move its slider", act.ref);
      }
      nodes::act_after(act, nullptr, nullptr);
      return std::nullopt;
    }
    return std::nullopt;
  }
  if (action != "select") return std::nullopt;
  if (auto refused = refuse_disabled(act, handled)) return refused;
  handled = true;
  const auto single = nodes::single_value(args);
  if (!single) return "select takes one number";
  std::string text(*single);
  char* end = nullptr;
  double v = g_ascii_strtod(text.c_str(), &end);
  // The whole text must be one finite number: "5px", "nan" and "inf" are refused.
  if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(v)) {
    return "select takes one number";
  }
  auto range = Range::of(node);
  // Out-of-range values are refused, not clamped, but one inside the range may still be snapped: 9
  // on a 0 to 10 slider with step 4 selects 8.
  if (v < range.min || v > range.top) {
    return std::format("select value '{}' is outside {} to {}", text, number_text(range.min),
                       number_text(range.top));
  }
  gboolean stopped = false;
  g_signal_emit_by_name(node.inner.get(), "change-value", GTK_SCROLL_JUMP, v, &stopped);
  nodes::act_after(act, nullptr, nullptr);
  return std::nullopt;
}

constexpr std::string_view kTones[] = {"accent", "success", "warn", "danger", "muted"};

bool meter_create(Node& node) {
  auto* bar = gtk_level_bar_new_for_interval(0, 1);
  gtk_level_bar_set_mode(GTK_LEVEL_BAR(bar), GTK_LEVEL_BAR_MODE_CONTINUOUS);
  // GTK's default offsets would style the bar by its level; here the tone alone decides.
  for (const auto* offset :
       {GTK_LEVEL_BAR_OFFSET_LOW, GTK_LEVEL_BAR_OFFSET_HIGH, GTK_LEVEL_BAR_OFFSET_FULL}) {
    gtk_level_bar_remove_offset_value(GTK_LEVEL_BAR(bar), offset);
  }
  gtk_widget_add_css_class(bar, "ravu-meter");
  gtk_widget_set_valign(bar, GTK_ALIGN_CENTER);
  node.inner = gtk::Ref<GtkWidget>::share(bar);
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, bar));
  return true;
}

// Clamps the fraction to 0..1 and treats an unknown tone as "accent". The text is a rounded
// percentage: 0.666 gives "67%".
void meter_update(Node& node) {
  auto* bar = node.inner.get();
  double value = std::clamp(nodes::get_number(node.props, "value", 0), 0.0, 1.0);
  gtk_level_bar_set_value(GTK_LEVEL_BAR(bar), value);
  auto tone = get_string(node.props, "tone").value_or("accent");
  if (std::ranges::find(kTones, tone) == std::end(kTones)) tone = "accent";
  // Every tone class goes first, so the bar ends up with exactly one.
  for (auto each : kTones)
    gtk_widget_remove_css_class(bar, std::format("ravu-meter-{}", each).c_str());
  gtk_widget_add_css_class(bar, std::format("ravu-meter-{}", tone).c_str());
  node.kind_text = std::format("{}%", std::lround(value * 100));
  gtk_accessible_update_property(GTK_ACCESSIBLE(bar), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 std::string(get_string(node.props, "label").value_or("")).c_str(),
                                 GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT, node.kind_text->c_str(), -1);
}

void meter_state(Node& node, nodes::AgentState& out) {
  out.value = std::format(
      "{}%", std::lround(gtk_level_bar_get_value(GTK_LEVEL_BAR(node.inner.get())) * 100));
}

}  // namespace

const nodes::Kind slider_kind{
    .name = "slider",
    .role = "slider",
    .name_prop = "label",
    .create = slider_create,
    .update = slider_update,
    .destroy = slider_destroy,
    .agent_state = slider_state,
    .act = slider_act,
};

// There is no destroy because the meter connects no signals and keeps no state of its own.
const nodes::Kind meter_kind{
    .name = "meter",
    .role = "meter",
    .name_prop = "label",
    .create = meter_create,
    .update = meter_update,
    .props_only = true,
    .agent_state = meter_state,
};

}  // namespace ravu::native::kinds
