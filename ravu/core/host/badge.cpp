/*
 * Checks the argument of the badge command, passes the count to the platform and turns its status
 * number into null or a refusal text.
 */
#include "ravu/core/host/badge.hpp"

#include <array>
#include <cstdint>

namespace ravu::host {
namespace {

// Up to this value a double holds every integer exactly; it also fits the signed 64-bit count
// passed to the platform.
constexpr std::uint64_t max_count = (std::uint64_t{1} << 53) - 1;

// The count to show; 0 clears.
std::expected<std::uint64_t, std::string_view> badge_count(const json::Value& arguments) {
  constexpr std::string_view invalid = "Invalid badge value";
  const auto* object = arguments.if_object();
  const auto* value = object != nullptr ? object->if_contains("value") : nullptr;
  if (value == nullptr) return std::unexpected(invalid);
  if (value->is_null()) return 0;
  if (const auto* text = value->if_string()) {
    if (text->empty()) return 0;
    if (std::string_view(*text).find('\0') != std::string_view::npos) {
      return std::unexpected(invalid);
    }
    return std::unexpected("Badge text is unsupported on this platform");
  }
  // The number may be held as unsigned or signed, so both are tried. 5 passes either way, while
  // -1, 2.5 and true end in the refusal.
  if (const auto* count = value->if_uint64(); count && *count <= max_count) return *count;
  if (const auto* count = value->if_int64();
      count && *count >= 0 && static_cast<std::uint64_t>(*count) <= max_count) {
    return static_cast<std::uint64_t>(*count);
  }
  return std::unexpected(invalid);
}

// Ordered by platform status: status 1 is the first entry.
constexpr std::array<std::string_view, 5> failures{
    "Badge application unavailable", "Badge application is not registered",
    "Badge session bus unavailable", "Failed to allocate badge payload",
    "Failed to emit badge update"};

}  // namespace

runtime::CommandResult set_badge(const json::Value& arguments, NativePlatform* platform) {
  auto count = badge_count(arguments);
  if (!count) return runtime::refuse(count.error());
  auto visible = *count > 0;
  int status =
      platform != nullptr ? platform->set_badge(static_cast<std::int64_t>(*count), visible) : 1;
  if (status == 0) return nullptr;
  // Status 3 gives index 2, "Badge session bus unavailable"; a status outside 1 to 4, negative
  // ones included, gives the last text.
  auto index = status >= 1 && status <= 4 ? status - 1 : 4;
  return runtime::refuse(failures[static_cast<std::size_t>(index)]);
}

}  // namespace ravu::host
