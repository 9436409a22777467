#include "ravu/native/linux/style/colours.hpp"

#include <algorithm>
#include <cmath>
#include <format>

#include <adwaita.h>

#include "ravu/native/linux/gtk/owned.hpp"
#include "ravu/native/linux/style/queries.hpp"

namespace ravu::native::style {

// The syntax and diff roles refer to other roles through their --ravu- variables, so they follow
// whatever those are set to. The size is part of the type: a new role changes the 46 here and in
// the header's declaration.
const std::array<StandardRole, 46> standard_roles{{
    {"bg.app", "var(--window-bg-color)"},
    {"bg.elevated", "var(--view-bg-color)"},
    {"bg.panel", "var(--card-bg-color)"},
    {"bg.panel-2", "alpha(currentColor,.05)"},
    {"bg.hover", "alpha(currentColor,.07)"},
    {"bg.active", "alpha(currentColor,.16)"},
    {"bg.knob", "var(--active-toggle-bg-color)"},
    {"bg.highlight", "alpha(var(--accent-bg-color),.33)"},
    {"bg.inset", "alpha(black,.12)"},
    {"fg.default", "var(--window-fg-color)"},
    {"fg.secondary", "alpha(currentColor,.8)"},
    {"fg.muted", "alpha(currentColor,.68)"},
    {"fg.faint", "alpha(currentColor,.35)"},
    {"line.default", "var(--border-color)"},
    {"line.strong", "alpha(currentColor,.25)"},
    {"accent.default", "var(--accent-color)"},
    {"accent.soft", "alpha(var(--accent-color),.12)"},
    {"accent.line", "alpha(var(--accent-color),.5)"},
    {"accent.fill", "var(--accent-bg-color)"},
    {"accent.on", "var(--accent-fg-color)"},
    {"danger.soft", "alpha(var(--destructive-color),.14)"},
    {"danger.text", "var(--destructive-color)"},
    {"danger.line", "alpha(var(--destructive-color),.5)"},
    {"warn.text", "var(--warning-color)"},
    {"warn.soft", "alpha(var(--warning-color),.14)"},
    {"success.text", "var(--success-color)"},
    {"success.soft", "alpha(var(--success-color),.14)"},
    {"working.text", "var(--success-color)"},
    {"syntax.comment", "var(--ravu-fg-muted)"},
    {"syntax.keyword", "var(--ravu-accent-default)"},
    {"syntax.string", "var(--ravu-fg-secondary)"},
    {"syntax.number", "var(--ravu-warn-text)"},
    {"syntax.constant", "var(--ravu-warn-text)"},
    {"syntax.type", "var(--ravu-accent-default)"},
    {"syntax.function", "var(--ravu-accent-default)"},
    {"syntax.operator", "var(--ravu-fg-secondary)"},
    {"syntax.punctuation", "var(--ravu-fg-muted)"},
    {"syntax.variable", "var(--ravu-fg-default)"},
    {"syntax.text", "var(--ravu-fg-default)"},
    {"diff.add.text", "var(--ravu-accent-default)"},
    {"diff.add.background", "var(--ravu-accent-soft)"},
    {"diff.remove.text", "var(--ravu-danger-text)"},
    {"diff.remove.background", "var(--ravu-danger-soft)"},
    {"diff.hunk.text", "var(--ravu-fg-secondary)"},
    {"diff.hunk.background", "var(--ravu-bg-panel-2)"},
    {"diff.gutter", "var(--ravu-fg-muted)"},
}};

bool is_standard_role(std::string_view role) {
  return std::ranges::any_of(standard_roles,
                             [&](const StandardRole& standard) { return standard.name == role; });
}

// The scheme is read at each call, so a result should not be held across a switch between light
// and dark.
const json::Value* current_palette() {
  return member(appearance_document(), dark() ? "dark" : "light");
}

std::optional<GdkRGBA> desktop_accent() {
  auto* manager = adw_style_manager_get_default();
  // Asked first, because without support the getter would give libadwaita's default accent and not
  // one of the desktop's.
  if (!adw_style_manager_get_system_supports_accent_colors(manager)) return std::nullopt;
  // The getter returns an allocated copy that the caller must free, so the value is copied out
  // first.
  GdkRGBA* rgba = adw_style_manager_get_accent_color_rgba(manager);
  GdkRGBA colour = *rgba;
  gdk_rgba_free(rgba);
  return colour;
}

namespace {

// What a role that the palette lacks stands for.
std::string missing_role(const json::Value* palette, std::string_view role) {
  // Some answers refer to another role's variable: a palette with its own "warn.text" but no
  // "warn.soft" gets a soft tint of that same text colour.
  if (role == "success.text") return "var(--success-color)";
  if (role == "success.soft") return "alpha(var(--ravu-success-text),.14)";
  if (role == "warn.soft") return "alpha(var(--ravu-warn-text),.14)";
  // This calls palette_color again, but only one level deep: a missing "bg.panel" ends as
  // "transparent" below.
  if (role == "bg.inset") return palette ? palette_color(palette, "bg.panel") : "transparent";
  if (role == "working.text") return "var(--ravu-success-text)";
  return "transparent";
}

// "#" and 8 hexadecimal digits.
std::optional<GdkRGBA> parse_hex(std::string_view text) {
  // The length check comes first and keeps the substr calls below within the text.
  if (text.size() != 9 || text[0] != '#') return std::nullopt;
  std::array<int, 4> channels{};
  // Channel i reads the two digits at 1 + 2 * i. In "#33669980" the first pair is 3 * 16 + 3 = 51,
  // so red becomes 51 / 255 = 0.2.
  for (std::size_t i = 0; i < 4; ++i) {
    int value = 0;
    for (char c : text.substr(1 + 2 * i, 2)) {
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + digit;
    }
    channels[i] = value;
  }
  return GdkRGBA{static_cast<float>(channels[0] / 255.0), static_cast<float>(channels[1] / 255.0),
                 static_cast<float>(channels[2] / 255.0), static_cast<float>(channels[3] / 255.0)};
}

void warn_malformed() {
  g_log(nullptr, G_LOG_LEVEL_WARNING, "%s", "ravu native-ui: a component colour is not #rrggbbaa");
}

}  // namespace

// The "rgba" and "fallback" texts are passed on unparsed and nothing is logged, unlike in
// component_rgba. An accent the desktop does not offer drops through to the fallback.
std::string palette_color(const json::Value* palette, std::string_view role) {
  auto* value = member(palette, role);
  if (value == nullptr) return missing_role(palette, role);
  if (auto rgba = string_member(value, "rgba")) return std::string(*rgba);
  if (string_member(value, "system") == "accent") {
    if (auto accent = desktop_accent()) {
      // The factor multiplies the accent's own alpha, and a missing one counts as 1: an opaque
      // accent with "alpha" 0.12 ends at 0.12.
      accent->alpha = static_cast<float>(accent->alpha * number_or(value, "alpha", 1));
      gtk::Text text(gdk_rgba_to_string(&*accent));
      return text.get();
    }
  }
  if (auto fallback = string_member(value, "fallback")) return std::string(*fallback);
  return "transparent";
}

// A value that is not an object, or one with no entry or a null entry for the scheme, gives none
// in silence. A warning is kept for entries that are there but unusable.
std::optional<GdkRGBA> component_rgba(const json::Value* colour) {
  if (colour == nullptr || !colour->is_object()) return std::nullopt;
  auto* chosen = member(colour, dark() ? "dark" : "light");
  if (chosen == nullptr || chosen->is_null()) return std::nullopt;
  if (auto* text = chosen->if_string()) {
    auto rgba = parse_hex(*text);
    if (!rgba) warn_malformed();
    return rgba;
  }
  if (string_member(chosen, "system") == "accent") {
    if (auto accent = desktop_accent()) {
      accent->alpha = static_cast<float>(accent->alpha * number_or(chosen, "alpha", 1));
      return accent;
    }
    // Here the fallback is parsed, so it must be "#rrggbbaa" itself; a CSS variable or a colour
    // name gives none and a warning.
    auto fallback = string_member(chosen, "fallback");
    auto rgba = fallback ? parse_hex(*fallback) : std::nullopt;
    if (!rgba) warn_malformed();
    return rgba;
  }
  warn_malformed();
  return std::nullopt;
}

std::string hex_color(const GdkRGBA& rgba) {
  // Clamping keeps each channel to two digits: 0.5 gives 127.5, rounded to 128 and written "80",
  // while 1.2 is cut to 1 and written "ff".
  auto channel = [](float value) {
    return static_cast<unsigned>(
        std::lround(std::clamp(static_cast<double>(value), 0.0, 1.0) * 255));
  };
  return std::format("#{:02x}{:02x}{:02x}{:02x}", channel(rgba.red), channel(rgba.green),
                     channel(rgba.blue), channel(rgba.alpha));
}

std::optional<std::string> component_color(const json::Value* colour) {
  auto rgba = component_rgba(colour);
  if (!rgba) return std::nullopt;
  return hex_color(*rgba);
}

}  // namespace ravu::native::style
