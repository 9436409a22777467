#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <gdk/gdk.h>

#include "ravu/native/linux/style/documents.hpp"

// Colour roles and component colours of a design, resolved for the effective scheme into CSS
// colour texts. Main thread only.
namespace ravu::native::style {

// A standard colour role and its CSS value when no custom design is in force.
struct StandardRole {
  std::string_view name;
  std::string_view native_value;
};

// The 46 standard colour roles, in the order every generated list of roles follows.
extern const std::array<StandardRole, 46> standard_roles;

bool is_standard_role(std::string_view role);

// The palette of the effective scheme ("light" or "dark" of the appearance), or null without a
// custom design.
const json::Value* current_palette();

// The CSS colour text of a role in a palette (null for none): its "rgba" text, its desktop accent
// with the alpha applied, its fallback, or the default for a role that is missing.
std::string palette_color(const json::Value* palette, std::string_view role);

// A component colour ({"light": c, "dark": c}) for the effective scheme. None when there is no
// colour; a colour that is not "#rrggbbaa", nor the accent form, also logs a warning.
std::optional<GdkRGBA> component_rgba(const json::Value* colour);

// The colour as "#rrggbbaa".
std::string hex_color(const GdkRGBA& rgba);
// `component_rgba` written as "#rrggbbaa".
std::optional<std::string> component_color(const json::Value* colour);

// The desktop's accent colour, when the desktop offers one.
std::optional<GdkRGBA> desktop_accent();

}  // namespace ravu::native::style
