#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glib.h>

// The tray's menu as data: the menu JSON that the framework sends, kept as a flat table of at most
// 128 entries in document order (an entry, its submenu's entries, then its next sibling), each
// with a positive numeric id for the desktop's menu protocol (com.canonical.dbusmenu). An entry
// with an application id keeps its numeric id across replacements for as long as the tray lives.
// Main thread only, like the tray.
namespace ravu::native::tray {

inline constexpr std::size_t max_menu_entries = 128;

struct MenuEntry {
  enum class Toggle { none, checkbox, radio };

  std::int32_t id = 0;
  std::int32_t parent = 0;  // 0 for a top-level entry
  std::string app_id;       // the item's "id", reported on a click; empty when absent
  std::string label;
  std::optional<std::string> accelerator;
  bool enabled = true;
  bool checked = false;
  bool separator = false;
  Toggle toggle = Toggle::none;
  bool has_children = false;  // at least one entry of its submenu was kept
};

class TrayMenu {
 public:
  // Reads a JSON array of items ({id, label, accelerator, separator, enabled, checked, toggle,
  // submenu}) and replaces the menu when the whole of it is valid. Items past the 128th are
  // dropped with one warning; a text that is not an array, or two items with one application id,
  // is refused with a warning and changes nothing.
  bool replace(std::string_view json);
  // The layout (ia{sv}av) of the entry with the id (0 is the root) to the depth (negative for
  // all), as a floating variant; nothing for an unknown id.
  GVariant* layout(std::int32_t id, std::int32_t depth) const;
  const MenuEntry* find(std::int32_t id) const;
  const std::vector<MenuEntry>& entries() const { return entries_; }

  std::uint32_t revision() const { return revision_; }
  void bump_revision() { ++revision_; }
  // Back to an empty menu with ids and revision from 1.
  void reset();

 private:
  std::vector<MenuEntry> entries_;
  std::vector<std::pair<std::string, std::int32_t>> mappings_;
  std::int64_t next_id_ = 1;
  std::uint32_t revision_ = 1;
};

// The dbusmenu shortcut of an accelerator such as "Ctrl+Shift+Q": the modifiers in the order
// written ("Control", "Alt", "Shift", "Super") and then the one key; nothing without exactly one
// key.
std::optional<std::vector<std::string>> shortcut(std::string_view accelerator);

}  // namespace ravu::native::tray
