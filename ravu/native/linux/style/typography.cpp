/*
 * Looks up a role in the design's typography and turns it into an owned Pango font description.
 */
#include "ravu/native/linux/style/typography.hpp"

#include <string>

#include "ravu/native/linux/style/queries.hpp"

namespace ravu::native::style {

const json::Value* typography_role(std::string_view role) {
  return object_member(member(design_style(), "typography"), role);
}

FontDescription role_font(const json::Value* role) {
  std::string families;
  if (auto* list = array_member(role, "fontFamily")) {
    for (const auto& element : *list) {
      auto* name = element.if_string();
      // Entries that are not strings are skipped; a list holding nothing else ends in the
      // monospace fallback below.
      if (name == nullptr) continue;
      if (!families.empty()) families += ',';
      families += *name == "ui-monospace" ? std::string_view("monospace") : std::string_view(*name);
    }
  }
  if (families.empty()) families = "monospace";
  FontDescription font(pango_font_description_new());
  pango_font_description_set_family(font.get(), families.c_str());
  // Absolute sizes are not scaled again by the font DPI. Without "fontSize" and at a scale of 1.5,
  // this gives 13 * 1.5 * 1024 = 19968 Pango units.
  pango_font_description_set_absolute_size(
      font.get(), number_or(role, "fontSize", 13) * metrics_scale() * PANGO_SCALE);
  pango_font_description_set_weight(
      font.get(), static_cast<PangoWeight>(static_cast<int>(number_or(role, "fontWeight", 400))));
  return font;
}

}  // namespace ravu::native::style
