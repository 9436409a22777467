/*
 * Turns menu JSON into a flat table of entries and serves that table as the nested variants that
 * desktop menus ask for. A replacement is read recursively into a Staging value, and entries, id
 * mappings and the id counter are taken over together once the read has succeeded, so a refused
 * text leaves the old menu as it was. Nesting survives in the table through parent ids, from which
 * the layout is rebuilt by recursion. Accelerators stay as written in the table and are split into
 * key names when an entry's properties are built.
 */
#include "ravu/native/linux/tray/menu_model.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/src/json/value.hpp"
#include "platform/src/text.hpp"

namespace ravu::native::tray {
namespace {

// One replacement being read; it becomes the menu only when the whole text was valid.
struct Staging {
  std::vector<MenuEntry> entries;
  // Counts the objects seen, kept or not, so that replace() can tell how many were dropped.
  std::size_t met = 0;
  // Ids given out during this read; the earlier ones are consulted separately and stay untouched
  // until the read succeeds.
  std::vector<std::pair<std::string, std::int32_t>> mappings;
  std::int64_t next_id = 1;
};

std::string_view string_field(const json::Object& item, std::string_view key) {
  const auto* value = item.if_contains(key);
  return value != nullptr && value->is_string() ? std::string_view(value->get_string())
                                                : std::string_view();
}

std::optional<bool> bool_field(const json::Object& item, std::string_view key) {
  const auto* value = item.if_contains(key);
  if (value == nullptr || !value->is_bool()) return std::nullopt;
  return value->get_bool();
}

// The counter is 64 bits wide so that it can step one past the largest 32-bit id without
// overflowing; from then on the request fails, and with it the whole replacement.
std::optional<std::int32_t> take_id(Staging& staging) {
  if (staging.next_id > std::numeric_limits<std::int32_t>::max()) {
    g_warning("[ravu] dbusmenu: positive signed item ID space exhausted");
    return std::nullopt;
  }
  return static_cast<std::int32_t>(staging.next_id++);
}

// Appends the items of one array, each followed directly by its submenu, and returns false as soon
// as the replacement must be refused. Elements that are not objects are skipped and not counted;
// fields of the wrong type count as absent.
bool read_items(const json::Array& items, std::int32_t parent, Staging& staging,
                const std::vector<std::pair<std::string, std::int32_t>>& kept_mappings) {
  for (const auto& element : items) {
    if (!element.is_object()) continue;
    const auto& item = element.get_object();
    ++staging.met;
    // A dropped item takes no id, and its submenu is not entered, so the items inside it are
    // missing from the count. With 130 flat items, met ends at 130 and the warning names 2 as
    // dropped.
    if (staging.entries.size() >= max_menu_entries) continue;
    MenuEntry entry;
    entry.parent = parent;
    entry.app_id = string_field(item, "id");
    entry.label = string_field(item, "label");
    if (auto accelerator = string_field(item, "accelerator"); !accelerator.empty()) {
      entry.accelerator = std::string(accelerator);
    }
    entry.separator = bool_field(item, "separator").value_or(false);
    std::optional<std::int32_t> id;
    // Separators and items without an application id take a fresh number on every replacement, as
    // nothing identifies them from one menu to the next.
    if (!entry.separator && !entry.app_id.empty()) {
      if (std::ranges::any_of(staging.entries, [&](const MenuEntry& kept) {
            return !kept.separator && kept.app_id == entry.app_id;
          })) {
        g_warning("[ravu] dbusmenu: duplicate application item ID '%s'", entry.app_id.c_str());
        return false;
      }
      auto mapped = [&](const auto& mappings) -> std::optional<std::int32_t> {
        auto found =
            std::ranges::find(mappings, entry.app_id, &std::pair<std::string, std::int32_t>::first);
        if (found == mappings.end()) return std::nullopt;
        return found->second;
      };
      id = mapped(kept_mappings);
      if (!id) id = mapped(staging.mappings);
      if (!id) {
        id = take_id(staging);
        if (!id) return false;
        staging.mappings.insert(staging.mappings.begin(), {entry.app_id, *id});
      }
    } else {
      id = take_id(staging);
      if (!id) return false;
    }
    entry.id = *id;
    entry.enabled = bool_field(item, "enabled").value_or(true);
    entry.checked = bool_field(item, "checked").value_or(false);
    auto toggle = string_field(item, "toggle");
    entry.toggle = toggle == "checkbox" ? MenuEntry::Toggle::checkbox
                   : toggle == "radio"  ? MenuEntry::Toggle::radio
                                        : MenuEntry::Toggle::none;
    staging.entries.push_back(std::move(entry));
    const auto* submenu = item.if_contains("submenu");
    if (!staging.entries.back().separator && submenu != nullptr && submenu->is_array()) {
      // An index, not a reference: the recursive call appends to the same vector and may move its
      // storage.
      auto at = staging.entries.size() - 1;
      auto before = staging.entries.size();
      if (!read_items(submenu->get_array(), *id, staging, kept_mappings)) return false;
      // Compares sizes, so a submenu that is empty, or whose items all fell past the limit, leaves
      // the entry a plain one.
      staging.entries[at].has_children = staging.entries.size() > before;
    }
  }
  return true;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 11> modifiers{{
    {"ctrl", "Control"},
    {"control", "Control"},
    {"alt", "Alt"},
    {"option", "Alt"},
    {"shift", "Shift"},
    {"super", "Super"},
    {"meta", "Super"},
    {"win", "Super"},
    {"windows", "Super"},
    {"cmd", "Super"},
    {"command", "Super"},
}};

// Builds the a{sv} of one entry as a floating variant. A null entry stands for the root and gives
// an empty dictionary; a separator gives its type alone.
GVariant* entry_properties(const MenuEntry* entry) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  if (entry == nullptr) return g_variant_builder_end(&properties);
  if (entry->separator) {
    g_variant_builder_add(&properties, "{sv}", "type", g_variant_new_string("separator"));
    return g_variant_builder_end(&properties);
  }
  g_variant_builder_add(&properties, "{sv}", "label", g_variant_new_string(entry->label.c_str()));
  g_variant_builder_add(&properties, "{sv}", "enabled", g_variant_new_boolean(entry->enabled));
  if (entry->has_children) {
    g_variant_builder_add(&properties, "{sv}", "children-display", g_variant_new_string("submenu"));
  } else if (entry->toggle != MenuEntry::Toggle::none || entry->checked) {
    bool radio = entry->toggle == MenuEntry::Toggle::radio;
    // An entry that is checked but names no toggle kind is shown as a ticked checkmark; an
    // unticked checkbox still sends state 0, so the box is drawn.
    bool state = entry->toggle == MenuEntry::Toggle::none ? true : entry->checked;
    g_variant_builder_add(&properties, "{sv}", "toggle-type",
                          g_variant_new_string(radio ? "radio" : "checkmark"));
    g_variant_builder_add(&properties, "{sv}", "toggle-state", g_variant_new_int32(state ? 1 : 0));
  }
  if (entry->accelerator && !entry->has_children) {
    if (auto parts = shortcut(*entry->accelerator)) {
      GVariantBuilder keys;
      // The protocol wants a list of key combinations; one accelerator makes a list with a single
      // element.
      g_variant_builder_init(&keys, G_VARIANT_TYPE("aas"));
      GVariantBuilder one;
      g_variant_builder_init(&one, G_VARIANT_TYPE("as"));
      for (const auto& part : *parts) g_variant_builder_add(&one, "s", part.c_str());
      g_variant_builder_add_value(&keys, g_variant_builder_end(&one));
      g_variant_builder_add(&properties, "{sv}", "shortcut", g_variant_builder_end(&keys));
    }
  }
  return g_variant_builder_end(&properties);
}

}  // namespace

// Splits at each plus sign. "Ctrl+Shift+Q" collects Control and Shift, holds Q back and appends it
// last; "Q+Ctrl" therefore gives Control, Q. "A+B" fails on the second key and "Ctrl+" for want of
// one.
std::optional<std::vector<std::string>> shortcut(std::string_view accelerator) {
  std::vector<std::string> parts;
  std::optional<std::string> key;
  std::size_t start = 0;
  for (;;) {
    auto plus = accelerator.find('+', start);
    // At the last part plus is npos; the huge count that results is cut by substr to the rest of
    // the text.
    auto part = text::trim_bytes(accelerator.substr(start, plus - start), " \t\r\n");
    if (!part.empty()) {
      auto modifier = std::ranges::find_if(
          modifiers, [&](const auto& known) { return text::ascii_lower(part) == known.first; });
      if (modifier != modifiers.end()) {
        parts.emplace_back(modifier->second);
      } else if (key) {
        return std::nullopt;
      } else {
        key = std::string(part);
      }
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (!key) return std::nullopt;
  parts.push_back(*key);
  return parts;
}

bool TrayMenu::replace(std::string_view json) {
  auto parsed = json::parse_keeping_first(json);
  if (!parsed || !parsed->is_array()) {
    g_warning("[ravu] SNI: invalid tray menu JSON array");
    return false;
  }
  Staging staging;
  staging.next_id = next_id_;
  if (!read_items(parsed->get_array(), 0, staging, mappings_)) return false;
  if (staging.met > max_menu_entries) {
    g_warning("[ravu] Tray menu has %zu items but limit is %zu. %zu items dropped.", staging.met,
              max_menu_entries, staging.met - max_menu_entries);
  }
  entries_ = std::move(staging.entries);
  // Mappings of items that have left the menu are kept as well, so an item that returns gets its
  // former number back.
  mappings_.insert(mappings_.begin(), staging.mappings.begin(), staging.mappings.end());
  next_id_ = staging.next_id;
  return true;
}

// The pointer leads into the table and is good until the next replace() or reset(). Id 0 finds
// nothing, since ids start at 1.
const MenuEntry* TrayMenu::find(std::int32_t id) const {
  auto found = std::ranges::find(entries_, id, &MenuEntry::id);
  return found == entries_.end() ? nullptr : &*found;
}

GVariant* TrayMenu::layout(std::int32_t id, std::int32_t depth) const {
  const MenuEntry* entry = nullptr;
  if (id != 0) {
    entry = find(id);
    if (entry == nullptr) return nullptr;
  }
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (depth != 0) {
    for (const auto& child : entries_) {
      if (child.parent != id) continue;
      // A positive depth counts down to 0, where children are left out; a negative one is passed
      // on unchanged and so never stops the descent. The child comes from the table, so its layout
      // is not null.
      g_variant_builder_add(&children, "v", layout(child.id, depth > 0 ? depth - 1 : depth));
    }
  }
  return g_variant_new("(i@a{sv}av)", id, entry_properties(entry), &children);
}

void TrayMenu::reset() {
  entries_.clear();
  mappings_.clear();
  next_id_ = 1;
  revision_ = 1;
}

}  // namespace ravu::native::tray
