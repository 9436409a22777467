#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

// The arithmetic of the chart kind's value axis, apart from drawing (pure), and what its widget
// shows (main thread only).
namespace ravu::native::kinds {

// A value axis: the distance between ticks and the value at the top tick.
struct ChartScale {
  double step = 0;
  double top = 0;
};

// The axis that reaches at least `largest` (the tallest stack or the largest value, never below
// the "max" prop): three or so ticks of a round step (1, 2, 2.5 or 5 times a power of ten); step
// 0.5 and top 1 when there is nothing to show.
ChartScale chart_scale(double largest);

// A tick's text: the prefix and the value in thousands ("K"), millions ("M") or billions ("B")
// once it reaches 1000, with as many decimals as the step needs.
std::string chart_tick(double value, double step, std::string_view prefix);

// The tooltip of the column segment under a point of a column chart, and the area it covers.
struct ChartTip {
  std::string text;
  GdkRectangle area{};
};
std::optional<ChartTip> chart_tip(GtkWidget* chart, double x, double y);

// The column a chart widget highlights under the pointer, or -1.
int chart_hovered(GtkWidget* chart);

}  // namespace ravu::native::kinds
