/*
 * Looks up glyph code points by name in a table parsed from embedded JSON, and hands out the
 * embedded font bytes or a path to them. font_icon builds on icon_codepoint, so both answer none
 * for the same names. icon_font_path puts the bytes of icon_font_file into a memory file.
 */
#include "ravu/core/ui/icon_font.hpp"

#include <string>
#include <unordered_map>

#include "assets/fonts/lucide/lucide.ttf.hpp"
#include "platform/src/files.hpp"
#include "platform/src/json/value.hpp"
#include "ravu/core/ui/icon_codepoints.json.hpp"

namespace ravu::ui {
namespace {

using Table = std::unordered_map<std::string, std::uint32_t>;

Table read_table() {
  Table table;
  auto document = platform::json::parse(embedded::icon_codepoints_json);
  // A list that does not parse as an object leaves the table empty, so lookups then find nothing
  // instead of failing.
  if (!document || !document->is_object()) return table;
  for (const auto& [name, value] : document->get_object()) {
    // Unicode ends at 0x10FFFF: 57344 passes, while 0, -1, 1114112 and values that are not
    // integers are skipped.
    if (auto point = value.if_int64(); point != nullptr && *point > 0 && *point <= 0x10FFFF) {
      table.emplace(std::string(name), static_cast<std::uint32_t>(*point));
    }
  }
  return table;
}

}  // namespace

std::optional<std::uint32_t> icon_codepoint(std::string_view name) {
  static const Table table = read_table();
  auto found = table.find(std::string(name));
  if (found == table.end()) return std::nullopt;
  return found->second;
}

std::optional<Icon> font_icon(std::string_view name, std::string_view platform) {
  auto point = icon_codepoint(name);
  if (!point) return std::nullopt;
  return Icon{std::string(name), std::string(platform), *point};
}

FontFile icon_font_file() { return {"lucide.ttf", embedded::lucide_ttf}; }

platform::Result<std::string> icon_font_path() {
  // The file stays open for the life of the process: the toolkit reads the font through it.
  static const auto file =
      platform::files::memory_file(icon_font_file().file_name, icon_font_file().bytes);
  if (!file) return std::unexpected(file.error().context("could not write the Lucide font"));
  return file->path;
}

}  // namespace ravu::ui
