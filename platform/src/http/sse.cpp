#include "platform/src/http/sse.hpp"

#include <memory>
#include <ranges>

#include "platform/src/async/time.hpp"

namespace platform::http {

std::string sse_frame(std::string_view data, std::string_view event) {
  std::string frame;
  if (!event.empty()) frame.append("event: ").append(event).append("\n");
  // Splitting yields nothing for empty data, which is still one data line.
  if (data.empty()) return frame.append("data: \n\n");
  for (const auto line : std::views::split(data, '\n')) {
    frame.append("data: ").append(std::string_view(line)).append("\n");
  }
  return frame.append("\n");
}

Stream with_keep_alive(Stream frames, async::Clock::Duration quiet) {
  // On the heap, so that the pending wait of the inner stream keeps its address.
  auto inner = std::make_shared<Stream>(std::move(frames));
  return Stream([inner, quiet]() -> Task<std::optional<std::string>> {
    auto next = co_await async::first_of(inner->next(), async::sleep(quiet));
    if (next.index() == 1) co_return std::string(sse_keep_alive);
    co_return std::move(std::get<0>(next));
  });
}

}  // namespace platform::http
