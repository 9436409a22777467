#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

// The wire words of the windows' enumerations, each of which lists its cases in value order
// through a `json_enumeration` beside it. Constant; any thread may use them.
namespace zarno::text {

// The wire text of a case.
template <class E>
  requires std::is_enum_v<E>
constexpr std::string_view wire(E value) {
  return json_enumeration(value).entries[static_cast<std::size_t>(value)].name;
}

// The case whose wire text is exactly `text` (byte for byte, letter case included), or none.
template <class E>
  requires std::is_enum_v<E>
constexpr std::optional<E> from_wire(std::string_view text) {
  for (const auto& entry : json_enumeration(E{}).entries) {
    if (entry.name == text) return static_cast<E>(entry.value);
  }
  return std::nullopt;
}

}  // namespace zarno::text
