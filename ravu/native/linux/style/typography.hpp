#pragma once

#include <memory>
#include <string_view>

#include <pango/pango.h>

#include "ravu/native/linux/style/documents.hpp"

// Typography roles of a custom design. Main thread only.
namespace ravu::native::style {

struct FreeFontDescription {
  void operator()(PangoFontDescription* font) const noexcept { pango_font_description_free(font); }
};
using FontDescription = std::unique_ptr<PangoFontDescription, FreeFontDescription>;

// The style's typography role of that name when it is an object; null without a custom design.
const json::Value* typography_role(std::string_view role);

// The role's font: its families joined by "," ("ui-monospace" read as "monospace", "monospace"
// for none), its "fontSize" (13 by default) scaled, as an absolute size, and its "fontWeight".
FontDescription role_font(const json::Value* role);

}  // namespace ravu::native::style
