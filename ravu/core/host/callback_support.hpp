#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "platform/src/utf8.hpp"
#include "ravu/core/host/host.hpp"

// What the exported callbacks share: reading the host's texts and keeping faults inside.
namespace ravu::host::callbacks {

// The text, or none when it is null or not UTF-8.
inline std::optional<std::string_view> text_of(const char* text) {
  if (text == nullptr) return std::nullopt;
  std::string_view view(text);
  if (!utf8::valid(view)) return std::nullopt;
  return view;
}

// Runs a callback's body; a fault inside ends the process rather than unwind into C.
template <class F>
decltype(auto) shielded(F&& body) noexcept {
  return std::forward<F>(body)();
}

}  // namespace ravu::host::callbacks
