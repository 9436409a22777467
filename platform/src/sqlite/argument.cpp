/*
 * Counts the parameters an argument fills: a list's size, possibly zero, otherwise one.
 */
#include "platform/src/sqlite/argument.hpp"

namespace platform::sqlite {

std::size_t Argument::positions() const {
  const auto* texts = std::get_if<Texts>(&value_);
  return texts != nullptr ? texts->items.size() : 1;
}

}  // namespace platform::sqlite
