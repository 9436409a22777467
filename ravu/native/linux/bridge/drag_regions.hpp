#pragma once

#include <optional>
#include <string_view>
#include <vector>

// The regions of a web page from which its window can be dragged. Pure functions; any thread.
namespace ravu::native {

// A rectangle in the web view's coordinates; it holds the points x <= px < x + width and
// y <= py < y + height.
struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool contains(double px, double py) const {
    return x <= px && px < x + width && y <= py && py < y + height;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The rectangles of a page's message {"rects":[{"x":..,"y":..,"w":..,"h":..},...]}; other members
// are ignored. Nothing when the message has another shape.
std::optional<std::vector<Rect>> parse_drag_regions(std::string_view message);

// Whether a press at the point starts a window move: inside a drag rectangle and inside no
// no-drag rectangle.
bool drag_regions_contain(const std::vector<Rect>& drag, const std::vector<Rect>& no_drag, double x,
                          double y);

}  // namespace ravu::native
