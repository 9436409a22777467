/*
 * Turns any kind of error into text by reference, so the text of a message lives only as long as
 * its error.
 */
#include "src/client/api_error.hpp"

namespace zarno::client {

const std::string& ApiError::text() const {
  static const std::string kCancelled = "cancelled";
  return std::visit(
      [](const auto& kind) -> const std::string& {
        if constexpr (std::is_same_v<std::decay_t<decltype(kind)>, Cancelled>) {
          return kCancelled;
        } else {
          return kind.text;
        }
      },
      kind_);
}

}  // namespace zarno::client
