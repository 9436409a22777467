#pragma once

#include <optional>

// The height rule of a document web node: a pure function, so that any thread may call it.
namespace ravu::native::kinds {

// One measurement of a page against the node's widths, all in pixels.
struct WebMeasurement {
  int allocated_width = 0;  // The width the node was last given.
  int measured_width = 0;   // The page width of the previous measurement.
  int page_width = 0;       // The page's inner width now.
  int content_height = 0;   // The height of the page's content at that width.
  int scale = 1;            // Device pixels per pixel of the window.
};

// The tallest a document web node grows, in device pixels. The X display server ends the program
// once the view's surface reaches past 32767 pixels, and that surface does not begin at the
// node's top; half of it leaves room for what lies above. A taller page scrolls inside the node.
inline constexpr int kMaxWebDeviceHeight = 16384;

// The node's new height, scaled from the page's width to the allocated one and held at or below
// `kMaxWebDeviceHeight` at the given scale however tall the page claims to be; none when the page
// has not caught up with a new width yet and must be measured again.
std::optional<int> next_web_height(const WebMeasurement& m);

}  // namespace ravu::native::kinds
