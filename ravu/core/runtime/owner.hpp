#pragma once

#include <compare>
#include <cstdint>
#include <string>

// Who a page, a request or a channel belongs to. Plain values; any thread may use them.
namespace ravu::owner {

// Whether an owner is a page of a window or native code that invoked a command.
enum class OwnerOrigin { window, native_invoke };

// The identity of a window's page at one point in its life. Reopening a label gives a new
// generation, so an owner of the old page no longer names the window. An owner of origin
// `native_invoke` never names a window: its label is empty and its generation is the id of the
// native request.
struct WindowOwner {
  std::string label;
  std::uint64_t generation = 0;
  OwnerOrigin origin = OwnerOrigin::window;

  auto operator<=>(const WindowOwner&) const = default;
};

}  // namespace ravu::owner
