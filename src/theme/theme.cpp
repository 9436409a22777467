/*
 * Builds the theme from the JSON documents embedded in the program and hands out one shared copy.
 * read_theme parses the documents and gives each to a reader that checks its shape and returns its
 * part of the theme; the first error ends the reading, and load_theme puts a general context
 * around it. zarno loads the theme on its first call and keeps it until the program ends, and
 * body_size and design read that copy, so the pointer in a custom design stays valid while the
 * program runs.
 */
#include "src/theme/theme.hpp"

#include <algorithm>
#include <format>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "src/theme/component_styles.hpp"
#include "src/theme/components.json.hpp"
#include "src/theme/font_files.hpp"
#include "src/theme/metrics.json.hpp"
#include "src/theme/overrides.json.hpp"
#include "src/theme/palettes.json.hpp"
#include "src/theme/style.json.hpp"
#include "src/theme/typography.json.hpp"

namespace zarno::theme {

namespace {

namespace ui = ravu::ui;

// The name serves only the error, which would otherwise not tell which of the documents failed to
// parse.
Result<json::Value> document(std::string_view text, std::string_view name) {
  auto parsed = json::parse(text);
  if (!parsed) return fail(parsed.error().context(std::format("the theme's {}", name)));
  return parsed;
}

// A value that is not an object is reported like one that lacks the key. The pointer leads into
// `value`, so the parsed document must outlive it.
Result<const json::Value*> member(const json::Value& value, std::string_view key) {
  auto* object = value.if_object();
  auto* found = object ? object->if_contains(key) : nullptr;
  if (found == nullptr) return fail(std::format("{} is missing", quoted(key)));
  return found;
}

// Reports a wrong type apart from a missing key. As with `member`, the result points into the
// parsed document.
Result<const json::Object*> object_member(const json::Value& value, std::string_view key) {
  auto* found = TRY(member(value, key));
  if (!found->is_object()) return fail(std::format("{} is not an object", quoted(key)));
  return &found->as_object();
}

// The name is that of the entry the number belongs to and is used only in the error.
Result<double> number(const json::Value& value, std::string_view name) {
  if (!value.is_number()) return fail(std::format("{} is not a number", quoted(name)));
  return value.to_number<double>();
}

// A map of names to numbers, in its order.
Result<std::vector<ui::MetricRole>> named_numbers(const json::Object& map) {
  std::vector<ui::MetricRole> roles;
  roles.reserve(map.size());
  for (const auto& entry : map) {
    std::string_view name = entry.key();
    roles.push_back({std::string(name), TRY(number(entry.value(), name))});
  }
  return roles;
}

// One entry that is not a valid colour fails the whole palette, so no role is silently left out.
Result<std::vector<ui::ThemeRole>> palette(const json::Object& colours) {
  std::vector<ui::ThemeRole> roles;
  roles.reserve(colours.size());
  for (const auto& entry : colours) {
    auto* colour = entry.value().if_string();
    if (colour == nullptr || !ui::Accent::is_valid(*colour))
      return fail(std::format("colour {} is not #rrggbbaa", quoted(std::string_view(entry.key()))));
    roles.push_back({std::string(entry.key()), ui::ThemeRole::Rgba{std::string(*colour)}});
  }
  return roles;
}

// An empty list is accepted, but a single element that is not a text fails the list.
Result<std::vector<std::string>> texts(const json::Value& list, std::string_view name) {
  auto* array = list.if_array();
  if (array == nullptr) return fail(std::format("{} is not a list", quoted(name)));
  std::vector<std::string> out;
  for (const auto& element : *array) {
    auto* text = element.if_string();
    if (text == nullptr)
      return fail(std::format("{} holds something else than texts", quoted(name)));
    out.emplace_back(*text);
  }
  return out;
}

// Each role is [size, weight, line height, letter spacing] in the sans-serif families, or in the
// monospace families when it is listed as monospaced.
Result<std::vector<ui::TypographyRole>> typography(const json::Value& source) {
  auto* families = TRY(member(source, "families"));
  auto sans = TRY(texts(*TRY(member(*families, "sans")), "sans"));
  auto mono = TRY(texts(*TRY(member(*families, "mono")), "mono"));
  auto monospaced = TRY(texts(*TRY(member(source, "monospaced")), "monospaced"));
  std::vector<ui::TypographyRole> roles;
  for (const auto& entry : *TRY(object_member(source, "roles"))) {
    std::string_view name = entry.key();
    auto* columns = entry.value().if_array();
    // The length is checked before the columns are read by index below.
    if (columns == nullptr || columns->size() != 4)
      return fail(std::format("type role {} is not four numbers", quoted(name)));
    auto weight = TRY(number((*columns)[1], name));
    // The range is tested while the weight is still a double, because casting a value that does
    // not fit 16 bits is undefined. The cast cuts off a fraction, so 450.5 would become 450.
    if (weight < 1 || weight > 1000)
      return fail(std::format("type role {} has no CSS weight", quoted(name)));
    // The fields are not in the order of the columns: [14, 400, 20, 0] gives size 14, weight 400,
    // line height 20 and letter spacing 0. A name in `monospaced` that is no role has no effect.
    roles.push_back({.name = std::string(name),
                     .families = std::ranges::contains(monospaced, name) ? mono : sans,
                     .size = TRY(number((*columns)[0], name)),
                     .letter_spacing = TRY(number((*columns)[3], name)),
                     .line_height = TRY(number((*columns)[2], name)),
                     .weight = static_cast<std::uint16_t>(weight)});
  }
  return roles;
}

// The style's fonts are those of its list that the build embedded, in the list's order.
Result<ui::AppearanceStyle> style(const json::Value& source, const json::Value& type) {
  ui::AppearanceStyle style;
  for (const auto& name : TRY(texts(*TRY(member(source, "fonts")), "fonts"))) {
    auto found = std::ranges::find(font_files, name, &FontBytes::name);
    // A listed font that was not embedded is passed over without an error, so the style may end up
    // with fewer fonts than its list, or none.
    if (found != font_files.end()) style.fonts.push_back({name, found->bytes});
  }
  style.typography = TRY(typography(type));
  auto* radius = TRY(member(source, "radius"));
  style.control_radius = TRY(number(*TRY(member(*radius, "control")), "control"));
  style.row_radius = TRY(number(*TRY(member(*radius, "row")), "row"));
  style.surface_radius = TRY(number(*TRY(member(*radius, "surface")), "surface"));
  style.radius_roles = TRY(named_numbers(*TRY(object_member(source, "radius-roles"))));
  style.disabled_opacity =
      TRY(number(*TRY(member(source, "disabled-opacity")), "disabled-opacity"));
  auto* cursor = TRY(member(source, "pointer-cursor"));
  if (!cursor->is_bool()) return fail("\"pointer-cursor\" is not true or false");
  style.pointer_cursor = cursor->as_bool();
  return style;
}

// All three maps must be present in the set, though each may be empty when it has nothing to
// override.
Result<ui::ThemeOverrides> overrides(const json::Value& source, std::string_view name) {
  auto* set = TRY(member(source, name));
  return ui::ThemeOverrides{
      .font_sizes = TRY(named_numbers(*TRY(object_member(*set, "font-sizes")))),
      .line_heights = TRY(named_numbers(*TRY(object_member(*set, "line-heights")))),
      .metrics = TRY(named_numbers(*TRY(object_member(*set, "metrics")))),
  };
}

// The theme with the text that its component styles view.
struct Held {
  // Declared before the theme so that it is destroyed after it: members go in reverse order, and
  // the theme views this text.
  std::string component_styles;
  ui::CustomTheme theme;
};

Result<std::shared_ptr<const ui::CustomTheme>> read_theme() {
  auto palettes = TRY(document(embedded::palettes_json, "palettes"));
  auto* light = TRY(object_member(palettes, "light"));
  auto* dark = TRY(object_member(palettes, "dark"));
  // The holder is on the heap before the view of its text is taken. A short string can keep its
  // characters inside the string object, so moving the holder later would leave the view dangling.
  auto held = std::make_shared<Held>();
  // The palettes go in unchecked: component_styles only makes sure that a role it looks up is a
  // text. Whether that text is a colour is checked by `palette` just below, so a bad one still
  // fails the load.
  held->component_styles = TRY(component_styles(
      TRY(document(embedded::components_json, "components")), Palettes{*light, *dark}));
  auto& theme = held->theme;
  theme.name = "zarno";
  theme.light = TRY(palette(*light));
  theme.dark = TRY(palette(*dark));
  theme.style = TRY(style(TRY(document(embedded::style_json, "style")),
                          TRY(document(embedded::typography_json, "typography"))));
  auto metrics = TRY(document(embedded::metrics_json, "metrics"));
  if (!metrics.is_object()) return fail("the metrics are not an object");
  theme.metrics = TRY(named_numbers(metrics.as_object()));
  auto sets = TRY(document(embedded::overrides_json, "overrides"));
  theme.phone = TRY(overrides(sets, "phone"));
  theme.touch = TRY(overrides(sets, "touch"));
  theme.component_styles = held->component_styles;
  // This pointer leads to the theme but shares ownership of the whole holder, so the component
  // styles text lives as long as the last copy of the pointer.
  return std::shared_ptr<const ui::CustomTheme>(held, &held->theme);
}

}  // namespace

// Gives the error back to the caller, where zarno throws it.
Result<std::shared_ptr<const ravu::ui::CustomTheme>> load_theme() {
  auto theme = read_theme();
  if (!theme) return fail(theme.error().context("the theme is malformed"));
  return theme;
}

const ravu::ui::CustomTheme& zarno() {
  // A local static is initialised once even when several threads make the first call together. If
  // the load throws, it stays uninitialised and the next call tries again.
  static const auto theme = [] {
    auto loaded = load_theme();
    // The data is part of the program, and its tests read it.
    if (!loaded) throw std::logic_error(loaded.error().full());
    return *std::move(loaded);
  }();
  return *theme;
}

// The touch override wins if it names "body"; otherwise the size of the type role counts. With a
// role of 14 and an override of 16, touch gives 16 and no touch gives 14. The phone overrides are
// not consulted.
double body_size(bool touch) {
  const auto& theme = zarno();
  if (touch) {
    const auto& sizes = theme.touch.font_sizes;
    if (auto found = std::ranges::find(sizes, "body", &ravu::ui::MetricRole::name);
        found != sizes.end()) {
      return found->value;
    }
  }
  const auto& roles = theme.style.typography;
  const auto found = std::ranges::find(roles, "body", &ravu::ui::TypographyRole::name);
  // The theme's tests hold that it has a body role.
  return found != roles.end() ? found->size : 0;
}

// The native look takes only the metrics from the theme and leaves out the scheme, which has an
// effect only in the custom look. Both looks call zarno, so the first call here may load the theme
// and throw if it is malformed.
ravu::ui::NativeDesign design(Look look, ravu::ui::AppearanceScheme scheme) {
  if (look == Look::native)
    return {ravu::ui::NativeDesign::Native{.metrics = zarno().metrics, .accent = std::nullopt}};
  return {ravu::ui::NativeDesign::Custom{.theme = &zarno(), .scale = 1, .scheme = scheme}};
}

}  // namespace zarno::theme
