#include "ravu/core/ui/icon_font.hpp"

#include <cerrno>
#include <format>
#include <string>
#include <unordered_map>

#include <sys/mman.h>
#include <unistd.h>

#include "assets/fonts/lucide/lucide.ttf.hpp"
#include "platform/src/json/value.hpp"
#include "ravu/core/ui/icon_codepoints.json.hpp"

namespace ravu::ui {
namespace {

using Table = std::unordered_map<std::string, std::uint32_t>;

Table read_table() {
  Table table;
  auto document = platform::json::parse(embedded::icon_codepoints_json);
  if (!document || !document->is_object()) return table;
  for (const auto& [name, value] : document->get_object()) {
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
  static const platform::Result<std::string> path = []() -> platform::Result<std::string> {
    auto font = icon_font_file();
    int descriptor = ::memfd_create(std::string(font.file_name).c_str(), MFD_CLOEXEC);
    if (descriptor < 0) return platform::fail("could not write the Lucide font");
    std::string_view rest = font.bytes;
    while (!rest.empty()) {
      auto written = ::write(descriptor, rest.data(), rest.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        ::close(descriptor);
        return platform::fail("could not write the Lucide font");
      }
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
    // The descriptor stays open for the life of the process: the font is read through it.
    return std::format("/proc/self/fd/{}", descriptor);
  }();
  return path;
}

}  // namespace ravu::ui
