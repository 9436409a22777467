#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ravu/core/ui/descriptor.hpp"
#include "ravu/core/ui/design.hpp"

// The application's icon font: its glyphs by name. The table is read once, on first use, from the
// font's own code point list; any thread may ask.
namespace ravu::ui {

// The code point of the named glyph ("mail", "archive", ...), or none when the font has no such
// glyph.
std::optional<std::uint32_t> icon_codepoint(std::string_view name);

// The icon of that glyph with the desktop theme's symbolic icon beside it; none when the font has
// no glyph of that name.
std::optional<Icon> font_icon(std::string_view name, std::string_view platform);

// The icon font itself, as the native UI registers it for every window in either look.
FontFile icon_font_file();

// The path through which the icon font is registered: an anonymous memory file "lucide.ttf",
// written once per process and open until it ends, so that no copy of the font lies on disk.
// "could not write the Lucide font", over the file's own error, when it cannot be made; that
// answer then holds for the process. Any thread.
platform::Result<std::string> icon_font_path();

}  // namespace ravu::ui
