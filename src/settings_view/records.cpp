#include "src/settings_view/records.hpp"

namespace zarno::settings_view {

std::optional<ViewSwitch> view_switch_from_value(const json::Value& value) {
  // Every field is required and typed, and members the window added to the row are skipped.
  auto read = json::from_value<ViewSwitch>(value);
  if (!read) return std::nullopt;
  return *std::move(read);
}

}  // namespace zarno::settings_view
