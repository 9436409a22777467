/*
 * Converts between the window's typed records and JSON: destination rows are read back strictly,
 * sort modes become menu entries, and thread commands become an array of wire texts for an input.
 */
#include "src/main_view/records.hpp"

namespace zarno::main_view {

std::optional<Destination> Destination::from_value(const json::Value& value) {
  const auto* object = value.if_object();
  if (object == nullptr) return std::nullopt;
  // The record reader would also take a case written as a one-member object; a row holds texts.
  for (std::string_view choice : {"glyph", "tint"}) {
    // An absent glyph or tint ends the read here too, so the record reader below only sees rows
    // where both are strings.
    const auto* member = object->if_contains(choice);
    if (member == nullptr || !member->is_string()) return std::nullopt;
  }
  auto read = json::from_value<Destination>(value);
  if (!read) return std::nullopt;
  return std::move(*read);
}

std::vector<MenuEntry> sort_entries(std::span<const SortMode> offered, SortMode chosen) {
  std::vector<MenuEntry> entries;
  entries.reserve(offered.size());
  for (auto mode : offered) {
    // `group` and `edge` stay empty; if `chosen` was not offered, no entry is current.
    entries.push_back({.key = std::string(wire(mode)),
                       .label = std::string(sort_label(mode)),
                       .current = mode == chosen});
  }
  return entries;
}

void set_thread_commands(const ravu::ui::ViewHandle& handle,
                         const std::vector<ThreadCommand>& commands) {
  json::Array texts;
  texts.reserve(commands.size());
  for (auto command : commands) texts.emplace_back(wire(command));
  // An empty command list is still written, as an empty array.
  handle.set_input(input::thread_commands.index, std::move(texts));
}

}  // namespace zarno::main_view
