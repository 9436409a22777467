#include "ravu/native/linux/kinds/web_height.hpp"

#include <algorithm>
#include <cstdint>

namespace ravu::native::kinds {

std::optional<int> next_web_height(const WebMeasurement& m) {
  if (m.page_width != m.allocated_width && m.page_width != m.measured_width) return std::nullopt;
  // The page's sender decides both numbers, so the product is taken in 64 bits.
  std::int64_t height = std::max(m.content_height, 0);
  if (m.page_width > 0) {
    std::int64_t product = static_cast<std::int64_t>(std::max(m.allocated_width, 0)) * height;
    height = (product + m.page_width - 1) / m.page_width;
  }
  return static_cast<int>(
      std::min<std::int64_t>(height, kMaxWebDeviceHeight / std::max(m.scale, 1)));
}

}  // namespace ravu::native::kinds
