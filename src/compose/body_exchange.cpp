/*
 * Decides what becomes of a change message from its own flush number and the pending one.
 */
#include "src/compose/body_exchange.hpp"

namespace zarno::compose {

PostedRoute route_posted(const Posted& posted, std::string_view payload,
                         std::optional<std::uint64_t> pending, std::optional<SignatureSwap> swap) {
  if (posted.flush) {
    // An answer to 4 while 5, or nothing, is pending gets no value.
    if (pending != posted.flush) return {};
    return {.value = std::string(payload), .answers = true};
  }
  if (!pending) return {.value = std::string(payload)};
  return {.value = json::write(
              FlushRequest{.flush = *pending, .html = posted.html, .signature = std::move(swap)})};
}

}  // namespace zarno::compose
