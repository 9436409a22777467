#include "platform/src/http/sse.hpp"

#include <ranges>

namespace platform::http {

std::string sse_frame(std::string_view data, std::string_view event) {
  std::string frame;
  if (!event.empty()) frame.append("event: ").append(event).append("\n");
  for (const auto line : std::views::split(data, '\n')) {
    frame.append("data: ").append(std::string_view(line)).append("\n");
  }
  return frame.append("\n");
}

}  // namespace platform::http
