/*
 * Draws a data chart on one custom widget and answers the pointer and tooltips from the same
 * geometry. Each snapshot, pointer move or tooltip query reads the node's props afresh, derives
 * the axis scale from them, then the plot area, and only then turns values into pixels. The column
 * drawing and the hit tests share one plot calculation, so they agree on where a column stands.
 * Between calls the widget keeps the pointer to its node and the hovered column, which pointer
 * events and updates change and the column drawing reads.
 */
#include "ravu/native/linux/kinds/chart.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <format>
#include <optional>
#include <string_view>

#include "ravu/native/linux/gtk/widget_type.hpp"
#include "ravu/native/linux/kinds/families.hpp"
#include "ravu/native/linux/kinds/text_colors.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/queries.hpp"

// A small data chart drawn by one widget: stacked columns over a value axis, with a hover band, a
// tooltip per segment and a "hover" event, or a sparkline of one line per series.
namespace ravu::native::kinds {

// Takes a third of the largest value as the smallest step allowed and rounds it up to a round
// number. For 70 that third is 23.3 and its power of ten is 10; 10 and 20 fall short, 25 reaches
// it, so the ticks are 25 apart and the top is 75.
ChartScale chart_scale(double largest) {
  double m = largest;
  double step = 0.5;
  if (m > 0) {
    double q = m / 3;
    double p = std::pow(10.0, std::floor(std::log10(q)));
    // Holds when even 5 times the power of ten falls short: for 20 the third is 6.67 and the power
    // 1, so the step is 10 and the top 20.
    step = 10 * p;
    for (double factor : {1.0, 2.0, 2.5, 5.0}) {
      if (factor * p >= q) {
        step = factor * p;
        break;
      }
    }
  } else {
    m = 1;
  }
  // The small subtraction keeps a quotient that rounding error left just above a whole number from
  // adding one more step. The top comes to two or three steps and is not zero, which the pixel
  // calculations rely on when they divide by it.
  return {step, std::ceil(m / step - 1e-9) * step};
}

// The step is scaled down together with the value, because the step decides the decimals. With
// value 1500 and step 500 they become 1.5 and 0.5, a factor of 10 makes the step whole, and the
// text is "1.5K"; the tick at 1000 on the same axis reads "1K".
std::string chart_tick(double value, double step, std::string_view prefix) {
  constexpr std::array<std::string_view, 4> kSuffixes{"", "K", "M", "B"};
  std::size_t suffix = 0;
  while (value >= 1000 && suffix < 3) {
    value /= 1000;
    step /= 1000;
    ++suffix;
  }
  // The tolerance is relative to the number, so a tiny step is not mistaken for a whole one:
  // 0.0005 rounds to 0, but its distance from 0 is far more than a millionth of itself.
  auto fits = [](double scaled) { return std::abs(scaled - std::round(scaled)) <= scaled * 1e-6; };
  double factor = 1;
  if (!fits(step)) {
    // Used when no power of ten up to 1e8 makes the step whole; the value is then rounded at nine
    // decimals.
    factor = 1e9;
    for (double f = 10; f <= 1e8; f *= 10) {
      if (fits(f * step)) {
        factor = f;
        break;
      }
    }
  }
  double shown = std::round(value * factor) / factor;
  char number[64];
  // "%g" drops trailing zeros and keeps at most six significant digits, so 2.0 reads "2".
  std::snprintf(number, sizeof number, "%g", shown);
  return std::format("{}{}{}", prefix, number, kSuffixes[suffix]);
}

namespace {

using nodes::get_number;
using nodes::get_string;
using nodes::member;
using nodes::Node;
namespace json = nodes::json;

// The state kept with the chart widget. The node is borrowed and null until chart_create sets it,
// so drawing, pointer and tooltip code checks it first.
struct Chart {
  Node* node = nullptr;
  // The index of the column under the pointer, or -1 for none; set_hovered is the one place that
  // changes it.
  int hovered = -1;
  gtk::Ref<GtkEventController> motion;
};

Chart& chart_of(GtkWidget* widget) { return gtk::state_of<Chart>(widget); }

// Whatever is not "line" is drawn as columns.
bool is_line(const Node& node) { return style::prop_is(node.props, "kind", "line"); }

// The sizes and colours of the chart, from the design's component or the defaults.
struct Look {
  // `height` is the height the widget asks for and `width` the stroke of a line. `padding_x`
  // separates the tick labels from the plot and widens the hover band, `padding_y` separates the
  // axis from the category labels, `gap` parts stacked segments, and `radius` rounds the band and
  // the topmost segment.
  double height = 0, width = 0, padding_x = 0, padding_y = 0, gap = 0, radius = 0;
  GdkRGBA edge{}, text{}, hover_fill{}, hover_text{};
};

GdkRGBA faded(GdkRGBA colour, float factor) {
  colour.alpha *= factor;
  return colour;
}

// Looked up on every call and never cached, so a changed design shows at the next draw. Without a
// component the colours are fainter forms of the widget's current text colour, which lets the
// chart follow the theme.
Look chart_look(GtkWidget* widget, bool line) {
  Look look;
  const auto* component = style::component("chart", line ? "line" : "columns");
  if (component == nullptr) {
    GdkRGBA colour;
    gtk_widget_get_color(widget, &colour);
    look.height = line ? 28 : 168;
    look.width = 2;
    look.padding_x = 8;
    look.padding_y = 6;
    look.gap = 2;
    look.radius = 4;
    look.edge = faded(colour, 0.1F);
    look.text = faded(colour, 0.55F);
    look.hover_fill = faded(colour, 0.06F);
    look.hover_text = colour;
    return look;
  }
  auto number = [&](std::string_view key) { return style::component_metric(component, "", key); };
  auto colour = [&](std::string_view state, std::string_view key) {
    // A colour the component does not give becomes fully transparent, so that part of the chart
    // does not show.
    return style::component_rgba(component, state, key).value_or(GdkRGBA{0, 0, 0, 0});
  };
  look.height = number("height");
  look.width = number("width");
  look.padding_x = number("padding-x");
  look.padding_y = number("padding-y");
  look.gap = number("gap");
  look.radius = number("radius");
  look.edge = colour("rest", "edge");
  look.text = colour("rest", "text");
  look.hover_fill = colour("hover", "fill");
  look.hover_text = colour("hover", "text");
  return look;
}

// Null both when the member is missing and when it is not an array; callers treat the two alike.
const json::Array* array_of(const json::Object& object, std::string_view name) {
  const auto* value = member(object, name);
  return value != nullptr ? value->if_array() : nullptr;
}

// Value i of a series: a number, never below 0; anything else counts 0.
double value_at(const json::Value& series, std::size_t i) {
  const auto* object = series.if_object();
  if (object == nullptr) return 0;
  const auto* values = array_of(*object, "values");
  if (values == nullptr || i >= values->size()) return 0;
  return std::max(0.0, nodes::number_of((*values)[i]).value_or(0));
}

const json::Array* series_of(const Node& node) { return array_of(node.props, "series"); }

// Columns are counted by the categories, so values beyond the last category are not drawn. Lines
// are counted by the longest series, which gives all lines the same spacing.
int chart_count(const Node& node) {
  if (!is_line(node)) {
    const auto* categories = array_of(node.props, "categories");
    return categories != nullptr ? static_cast<int>(categories->size()) : 0;
  }
  std::size_t longest = 0;
  if (const auto* series = series_of(node)) {
    for (const auto& each : *series) {
      const auto* object = each.if_object();
      const auto* values = object != nullptr ? array_of(*object, "values") : nullptr;
      if (values != nullptr) longest = std::max(longest, values->size());
    }
  }
  return static_cast<int>(longest);
}

// The "max" prop is where the search starts, so it can raise the axis but not cut data off.
// Columns stack, so they need the sum at each index, while lines need the single values: with 3
// and 4 at one index, columns need 7 and lines need 4.
ChartScale scale_of(const Node& node, int count) {
  double largest = get_number(node.props, "max", 0);
  const auto* series = series_of(node);
  for (int i = 0; series != nullptr && i < count; ++i) {
    double sum = 0;
    for (const auto& each : *series) {
      double value = value_at(each, static_cast<std::size_t>(i));
      sum += value;
      if (is_line(node)) largest = std::max(largest, value);
    }
    if (!is_line(node)) largest = std::max(largest, sum);
  }
  return chart_scale(largest);
}

std::string tick_text(const Node& node, double value, double step) {
  return chart_tick(value, step, get_string(node.props, "axis-prefix").value_or(""));
}

// The plot in widget pixels: `left` is where the columns' area begins, `top` the y of the top
// tick, `bottom` the y of value 0, `slot` the width given to each category, and `per_unit` the
// height of one unit of value.
struct Plot {
  double left = 0, top = 0, bottom = 0, slot = 0, per_unit = 0;
};

// Each tick is a multiple of the step, not a running sum, so rounding errors do not add up.
// Stopping half a step past the top keeps the top tick even when its product comes out slightly
// high: with step 25 and top 75 it visits 0, 25, 50 and 75. The step must be above 0, or the loop
// does not end.
template <class Each>
void for_ticks(const ChartScale& scale, Each each) {
  for (int k = 0;; ++k) {
    double value = k * scale.step;
    if (value > scale.top + scale.step / 2) break;
    each(value);
  }
}

// The tick labels are measured first, because the widest one decides where the columns begin. The
// height of a tick label also stands for the row of category labels below the axis.
Plot chart_plot(GtkWidget* widget, const Node& node, const Look& look, int count,
                const ChartScale& scale) {
  int label_width = 0, label_height = 0;
  for_ticks(scale, [&](double value) {
    auto layout = gtk::Ref<PangoLayout>::adopt(
        gtk_widget_create_pango_layout(widget, tick_text(node, value, scale.step).c_str()));
    int width = 0;
    pango_layout_get_pixel_size(layout.get(), &width, &label_height);
    label_width = std::max(label_width, width);
  });
  Plot plot;
  plot.left = label_width + look.padding_x;
  // Half a label is left above the top tick, because its label is centred on it and would
  // otherwise reach past the widget's edge.
  plot.top = label_height / 2.0;
  plot.bottom = gtk_widget_get_height(widget) - label_height - look.padding_y;
  // Without categories the slot is 0, which column_at reads as no column anywhere.
  plot.slot = count > 0 ? (gtk_widget_get_width(widget) - plot.left) / count : 0;
  plot.per_unit = (plot.bottom - plot.top) / scale.top;
  return plot;
}

// Tries the design's colour for the tone, then the theme's, then the accent. A design colour that
// is "transparent" or cannot be parsed is passed over, so that the series stays visible.
GdkRGBA chart_tone(const Node& node, const json::Value& series) {
  const auto* object = series.if_object();
  auto tone = object != nullptr ? get_string(*object, "tone") : std::nullopt;
  if (tone) {
    if (auto text = style::role_color(*tone); text && *text != "transparent") {
      GdkRGBA colour;
      if (gdk_rgba_parse(&colour, text->c_str())) return colour;
    }
    // Without a design, series of different tones keep apart in the theme's colours.
    if (auto colour = role_theme_color(node, *tone)) return *colour;
  }
  return text_color(node, "accent.fill");
}

graphene_rect_t rect(double x, double y, double width, double height) {
  return GRAPHENE_RECT_INIT(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                            static_cast<float>(height));
}

// Square corners need no clip, so they take the short way. The rounded way pushes a clip that has
// to be popped again before returning, or everything drawn later would be clipped too.
void fill_rounded(GtkSnapshot* snapshot, const graphene_rect_t& bounds, const GdkRGBA& colour,
                  float top_radius, float bottom_radius) {
  if (top_radius <= 0 && bottom_radius <= 0) {
    gtk_snapshot_append_color(snapshot, &colour, &bounds);
    return;
  }
  GskRoundedRect rounded;
  auto top = graphene_size_t{top_radius, top_radius};
  auto bottom = graphene_size_t{bottom_radius, bottom_radius};
  gsk_rounded_rect_init(&rounded, &bounds, &top, &top, &bottom, &bottom);
  gtk_snapshot_push_rounded_clip(snapshot, &rounded);
  gtk_snapshot_append_color(snapshot, &colour, &bounds);
  gtk_snapshot_pop(snapshot);
}

// A layout is drawn at the origin, so the origin is moved to the text; the save and restore keep
// that move from shifting what is drawn next.
void draw_text(GtkWidget* widget, GtkSnapshot* snapshot, PangoLayout* layout, double x, double y,
               const GdkRGBA& colour) {
  gtk_snapshot_save(snapshot);
  auto at = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
  gtk_snapshot_translate(snapshot, &at);
  gtk_snapshot_append_layout(snapshot, layout, &colour);
  gtk_snapshot_restore(snapshot);
  (void)widget;
}

// Empty for an index without a category or one that is not a string. The view points into the
// node's props and must not outlive them.
std::string_view category_label(const Node& node, int i) {
  const auto* categories = array_of(node.props, "categories");
  if (categories == nullptr || i >= static_cast<int>(categories->size())) return "";
  const auto* text = (*categories)[static_cast<std::size_t>(i)].if_string();
  return text != nullptr ? std::string_view(*text) : std::string_view();
}

// Each slot is split in thirds with the column in the middle one: a slot 60 wide has a column 20
// wide that starts 20 in. chart_tip repeats this arithmetic, so the two have to change together.
// The grid comes first so that the band and the segments cover it.
void draw_columns(GtkWidget* widget, GtkSnapshot* snapshot, const Node& node, const Chart& chart) {
  auto look = chart_look(widget, false);
  int count = chart_count(node);
  auto scale = scale_of(node, count);
  auto plot = chart_plot(widget, node, look, count, scale);
  double width = gtk_widget_get_width(widget);
  for_ticks(scale, [&](double value) {
    double y = std::round(plot.bottom - value * plot.per_unit);
    auto line = rect(plot.left, y - 0.5, width - plot.left, 1);
    gtk_snapshot_append_color(snapshot, &look.edge, &line);
    auto layout = gtk::Ref<PangoLayout>::adopt(
        gtk_widget_create_pango_layout(widget, tick_text(node, value, scale.step).c_str()));
    int text_width = 0, text_height = 0;
    pango_layout_get_pixel_size(layout.get(), &text_width, &text_height);
    draw_text(widget, snapshot, layout.get(), plot.left - look.padding_x - text_width,
              y - text_height / 2.0, look.text);
  });
  const auto* series = series_of(node);
  for (int i = 0; i < count; ++i) {
    double x = plot.left + i * plot.slot + plot.slot / 3;
    double column = plot.slot / 3;
    bool hovered = i == chart.hovered;
    if (hovered) {
      // The band reaches from the widget's top down to the axis and stands out by `padding_x` on
      // both sides. Its radius is held to half its width so that opposite corners do not overlap.
      double band_width = column + 2 * look.padding_x;
      auto band = rect(x - look.padding_x, 0, band_width, plot.bottom);
      auto r = static_cast<float>(std::min({band_width / 2, plot.bottom, look.radius}));
      fill_rounded(snapshot, band, look.hover_fill, std::max(r, 0.0F), std::max(r, 0.0F));
    }
    if (series != nullptr) {
      auto index = static_cast<std::size_t>(i);
      // Finds the last series with a value above 0 in this column. Its segment ends the stack, so
      // it alone gets rounded corners and gives up no gap.
      std::size_t top_series = series->size();
      for (std::size_t s = 0; s < series->size(); ++s) {
        if (value_at((*series)[s], index) > 0) top_series = s;
      }
      double sum = 0, previous_top = plot.bottom;
      for (std::size_t s = 0; s < series->size(); ++s) {
        double value = value_at((*series)[s], index);
        if (value <= 0) continue;
        // Segments pile up from the axis in series order. With the axis at y 150, 2 pixels per
        // unit, a gap of 2 and the values 10 and 20, the first segment covers 132 to 150 and the
        // second 90 to 130.
        sum += value;
        double segment_top = plot.bottom - sum * plot.per_unit;
        double height = previous_top - segment_top;
        double radius = look.radius;
        if (s != top_series) {
          height -= look.gap;
          radius = 0;
        }
        // A segment no taller than the gap is not drawn, yet `previous_top` still moves past it,
        // so those above keep their true height on the axis.
        if (height > 0) {
          auto r = static_cast<float>(std::min({column / 2, height, radius}));
          fill_rounded(snapshot, rect(x, previous_top - height, column, height),
                       chart_tone(node, (*series)[s]), std::max(r, 0.0F), 0);
        }
        previous_top = segment_top;
      }
    }
    auto layout = gtk::Ref<PangoLayout>::adopt(
        gtk_widget_create_pango_layout(widget, std::string(category_label(node, i)).c_str()));
    int label_width = 0;
    pango_layout_get_pixel_size(layout.get(), &label_width, nullptr);
    draw_text(widget, snapshot, layout.get(), x + column / 2 - label_width / 2.0,
              plot.bottom + look.padding_y, hovered ? look.hover_text : look.text);
  }
}

void draw_line(GtkWidget* widget, GtkSnapshot* snapshot, const Node& node) {
  auto look = chart_look(widget, true);
  int count = chart_count(node);
  auto scale = scale_of(node, count);
  double width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
  // The lines keep half a stroke away from the upper and lower edges so that they are not cut
  // there: at height 28 and stroke 2, value 0 lies at y 27 and the top value at y 1.
  double baseline = height - look.width / 2;
  double per_unit = (height - look.width) / scale.top;
  const auto* series = series_of(node);
  if (series == nullptr) return;
  // One stroke serves all series. It is made after the early return, so each way on from here
  // reaches the call that frees it.
  auto* stroke = gsk_stroke_new(static_cast<float>(look.width));
  gsk_stroke_set_line_join(stroke, GSK_LINE_JOIN_ROUND);
  gsk_stroke_set_line_cap(stroke, GSK_LINE_CAP_ROUND);
  for (const auto& each : *series) {
    const auto* object = each.if_object();
    const auto* values = object != nullptr ? array_of(*object, "values") : nullptr;
    if (values == nullptr || values->empty()) continue;
    auto* builder = gsk_path_builder_new();
    for (std::size_t j = 0; j < values->size(); ++j) {
      // The longest series sets the spacing, so a shorter one stops before the right edge: five
      // points over a width of 100 stand 25 apart. A lone point goes in the middle, which also
      // avoids dividing by zero.
      double x = count < 2 ? width / 2 : static_cast<double>(j) * width / (count - 1);
      double y = baseline - value_at(each, j) * per_unit;
      if (j == 0) {
        gsk_path_builder_move_to(builder, static_cast<float>(x), static_cast<float>(y));
      } else {
        gsk_path_builder_line_to(builder, static_cast<float>(x), static_cast<float>(y));
      }
    }
    // This uses up the builder, which must not be touched afterwards; the path it returns has to
    // be released after drawing.
    auto* path = gsk_path_builder_free_to_path(builder);
    auto colour = chart_tone(node, each);
    gtk_snapshot_append_stroke(snapshot, path, stroke, &colour);
    gsk_path_unref(path);
  }
  gsk_stroke_free(stroke);
}

void chart_snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  auto& chart = chart_of(widget);
  if (chart.node == nullptr) return;
  if (is_line(*chart.node)) {
    draw_line(widget, snapshot, *chart.node);
  } else {
    draw_columns(widget, snapshot, *chart.node, chart);
  }
}

// Asks for no width of its own, so the width comes from the layout around it. All four results are
// filled before the early return, since the toolkit reads them for either orientation.
void chart_measure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural,
                   int* minimum_baseline, int* natural_baseline) {
  *minimum = *natural = 0;
  *minimum_baseline = *natural_baseline = -1;
  auto& chart = chart_of(widget);
  if (orientation != GTK_ORIENTATION_VERTICAL) return;
  bool line = chart.node != nullptr && is_line(*chart.node);
  *minimum = *natural = static_cast<int>(std::ceil(chart_look(widget, line).height));
}

// An unchanged index returns at once, so moving within one column neither redraws nor emits again.
// Leaving the columns emits "-1". The new index is stored before the event goes out.
void set_hovered(GtkWidget* widget, Chart& chart, int index) {
  if (index == chart.hovered) return;
  chart.hovered = index;
  gtk_widget_queue_draw(widget);
  if (chart.node != nullptr && nodes::emits(*chart.node, "hover")) {
    nodes::emit(nodes::EventRecord::of(*chart.node), "hover", std::to_string(index));
  }
}

// The column slot under x in the column chart, or -1.
int column_at(GtkWidget* widget, const Node& node, double x, Plot& plot, int& count) {
  count = chart_count(node);
  plot = chart_plot(widget, node, chart_look(widget, false), count, scale_of(node, count));
  if (plot.slot <= 0 || x < plot.left) return -1;
  // At the far right edge the division gives the count itself, so it is held to the last column:
  // with left 40, slot 60 and three columns, x 220 gives 3 and becomes 2. `plot` and `count` are
  // filled even when the result is -1.
  return std::min(count - 1, static_cast<int>((x - plot.left) / plot.slot));
}

void chart_motion(GtkWidget* widget, double x) {
  auto& chart = chart_of(widget);
  if (chart.node == nullptr) return;
  if (is_line(*chart.node)) {
    // The kind can change while a column is highlighted, so a line chart clears the highlight
    // instead of leaving it.
    set_hovered(widget, chart, -1);
    return;
  }
  Plot plot;
  int count = 0;
  set_hovered(widget, chart, column_at(widget, *chart.node, x, plot, count));
}

gboolean chart_query_tooltip(GtkWidget* widget, int x, int y, gboolean keyboard,
                             GtkTooltip* tooltip) {
  if (keyboard) return FALSE;
  auto tip = chart_tip(widget, x, y);
  if (!tip) return FALSE;
  gtk_tooltip_set_text(tooltip, tip->text.c_str());
  // Ties the tooltip to the one segment, as the widget's other segments have texts of their own.
  gtk_tooltip_set_tip_area(tooltip, &tip->area);
  return TRUE;
}

void chart_class_init(GtkWidgetClass* type) {
  type->measure = chart_measure;
  type->snapshot = chart_snapshot;
  gtk_widget_class_set_css_name(type, "ravu-chart");
  gtk_widget_class_set_accessible_role(type, GTK_ACCESSIBLE_ROLE_IMG);
}

GType chart_type() {
  return gtk::widget_type<Chart>("RavuChart", GTK_TYPE_WIDGET, chart_class_init);
}

bool chart_create(Node& node) {
  auto* widget = GTK_WIDGET(g_object_new(chart_type(), nullptr));
  auto& chart = chart_of(widget);
  chart.node = &node;
  auto* motion = gtk_event_controller_motion_new();
  gtk_event_controller_set_name(motion, "ravu-hover");
  // "enter" is handled as well as "motion", so a pointer that comes in and rests highlights its
  // column at once.
  g_signal_connect(motion, "enter",
                   G_CALLBACK(+[](GtkEventControllerMotion* self, double x, double, gpointer) {
                     chart_motion(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(self)), x);
                   }),
                   nullptr);
  g_signal_connect(motion, "motion",
                   G_CALLBACK(+[](GtkEventControllerMotion* self, double x, double, gpointer) {
                     chart_motion(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(self)), x);
                   }),
                   nullptr);
  g_signal_connect(motion, "leave", G_CALLBACK(+[](GtkEventControllerMotion* self, gpointer) {
                     auto* owner = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(self));
                     set_hovered(owner, chart_of(owner), -1);
                   }),
                   nullptr);
  // The widget takes over the controller here, so it needs no release.
  gtk_widget_add_controller(widget, motion);
  // Without this the toolkit does not ask for a tooltip, and the handler below would not run.
  gtk_widget_set_has_tooltip(widget, TRUE);
  g_signal_connect(widget, "query-tooltip", G_CALLBACK(chart_query_tooltip), nullptr);
  node.inner = gtk::Ref<GtkWidget>::share(widget);
  nodes::add_platform_type(widget, "caption");
  node.outer = gtk::Ref<GtkWidget>::share(nodes::wrap_control(node, widget));
  return true;
}

void chart_update(Node& node) {
  auto* widget = node.inner.get();
  auto& chart = chart_of(widget);
  const auto* component = style::component("chart", is_line(node) ? "line" : "columns");
  const auto* type = component != nullptr ? member(*component, "type") : nullptr;
  const auto* role = type != nullptr ? type->if_string() : nullptr;
  nodes::set_type_class(widget,
                        role != nullptr ? std::optional<std::string_view>(*role) : std::nullopt);
  // With fewer columns the old index could name one that is gone. This goes through set_hovered,
  // so a "hover" listener hears of the reset too.
  if (chart.hovered != -1 && chart.hovered >= chart_count(node)) set_hovered(widget, chart, -1);
  std::string label(get_string(node.props, "label").value_or(""));
  std::string summary(get_string(node.props, "summary").value_or(""));
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 summary.c_str(), -1);
  // The height depends on the kind and the design, so a redraw alone would not be enough.
  gtk_widget_queue_resize(widget);
}

void chart_state(Node& node, nodes::AgentState& out) {
  if (auto summary = get_string(node.props, "summary")) out.value = std::string(*summary);
}

}  // namespace

const nodes::Kind chart_kind{
    .name = "chart",
    .role = "img",
    .name_prop = "label",
    .create = chart_create,
    .update = chart_update,
    .props_only = true,
    .agent_state = chart_state,
};

int chart_hovered(GtkWidget* widget) { return chart_of(widget).hovered; }

// Finds the segment by stacking the values again as draw_columns does. The area tested is the
// segment's full share of the axis, so the gap above a segment still belongs to it.
std::optional<ChartTip> chart_tip(GtkWidget* widget, double x, double y) {
  auto& chart = chart_of(widget);
  if (chart.node == nullptr || is_line(*chart.node)) return std::nullopt;
  const auto& node = *chart.node;
  Plot plot;
  int count = 0;
  int i = column_at(widget, node, x, plot, count);
  if (i < 0) return std::nullopt;
  double column_x = plot.left + i * plot.slot + plot.slot / 3;
  double column = plot.slot / 3;
  // The outer thirds of a slot highlight the column but give no tooltip.
  if (x < column_x || x >= column_x + column) return std::nullopt;
  const auto* series = series_of(node);
  if (series == nullptr) return std::nullopt;
  double sum = 0;
  for (const auto& each : *series) {
    double value = value_at(each, static_cast<std::size_t>(i));
    if (value <= 0) continue;
    sum += value;
    double top = plot.bottom - sum * plot.per_unit;
    double bottom = plot.bottom - (sum - value) * plot.per_unit;
    // The top edge counts and the bottom edge does not, so a point on the border of two segments
    // belongs to just one.
    if (y < top || y >= bottom) continue;
    // Only a series that is an object can have a value above 0, so the pointer is not null here.
    const auto* tips = array_of(*each.if_object(), "tooltips");
    const auto* text = tips != nullptr && static_cast<std::size_t>(i) < tips->size()
                           ? (*tips)[static_cast<std::size_t>(i)].if_string()
                           : nullptr;
    // No other segment can hold the point, so a missing text ends the search.
    if (text == nullptr || text->empty()) return std::nullopt;
    return ChartTip{
        std::string(*text),
        {static_cast<int>(column_x), static_cast<int>(top), static_cast<int>(std::ceil(column)),
         static_cast<int>(std::ceil(bottom - top))}};
  }
  return std::nullopt;
}

}  // namespace ravu::native::kinds
