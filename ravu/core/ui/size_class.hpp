#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/src/json/record.hpp"
#include "ravu/core/ui/descriptor.hpp"

// Window size classes: short names such as "compact" or "regular" for ranges of window widths,
// declared by the "size-classes" text of a view's window node ("compact:720" by default): tokens
// of a name, ":" and a width, tried in order. Pure.
namespace ravu::ui {

// A window size as a host reports it.
struct WindowSize {
  double width = 0;
  bool compact = false;
  bool fills = false;

  static constexpr auto fields =
      platform::json::fields(platform::json::field("width", &WindowSize::width),
                             platform::json::field("compact", &WindowSize::compact),
                             platform::json::field("fills", &WindowSize::fills));
};

// The size class thresholds of a view.
std::string size_class_thresholds(const std::vector<NodeDescriptor>& nodes);

// The class of a window size, and whether the window counts as compact.
std::pair<std::string, bool> window_size_class(const std::vector<NodeDescriptor>& nodes,
                                               const WindowSize& size);

}  // namespace ravu::ui
