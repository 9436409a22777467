/*
 * Looks values up in the appearance and metrics documents at the moment of each call and keeps
 * none of them. Lookups are chained member calls that pass a null along, so a missing level
 * surfaces at the last step as null, an empty optional or a number's default. Lengths are scaled
 * here, except role_size and the fallbacks given to metric. The text helpers build on one another:
 * role_layout measures for line_height, and style_code_tag uses line_height and letter_spacing.
 */
#include "ravu/native/linux/style/queries.hpp"

#include <algorithm>
#include <cmath>
#include <format>

#include <adwaita.h>

#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/colours.hpp"
#include "ravu/native/linux/style/documents.hpp"
#include "ravu/native/linux/style/typography.hpp"

namespace ravu::native::style {

bool custom_design() { return appearance_document() != nullptr; }

// A scheme that is missing, or is neither of the two words, falls through to libadwaita's style
// manager, so the answer can change while the design stays the same.
bool dark() {
  auto scheme = string_member(appearance_document(), "scheme");
  if (scheme == "light") return false;
  if (scheme == "dark") return true;
  return adw_style_manager_get_dark(adw_style_manager_get_default());
}

const json::Value* design_style() { return member(appearance_document(), "style"); }

// With a scale of 1.25 a stored 8 gives 10, but a fallback of 8 stays 8. A fallback may therefore
// be the result of another metric call without being scaled twice.
double metric(std::string_view name, double fallback) {
  auto* value = member(object_member(metrics_document(), "values"), name);
  if (value == nullptr) return fallback;
  return number(value).value_or(0) * metrics_scale();
}

double metric(std::string_view name) { return metric(name, 0); }

int rounded_metric(std::string_view name, double fallback) {
  // Rounding comes after scaling and takes halves away from zero: 6.5 becomes 7.
  return static_cast<int>(std::lround(metric(name, fallback)));
}

int rounded_metric(std::string_view name) { return rounded_metric(name, 0); }

const json::Value* component(std::string_view component, std::string_view variant) {
  if (component.empty() || variant.empty()) return nullptr;
  return object_member(member(member(design_style(), "components"), component), variant);
}

// A named part that is not an object also falls back to the object itself, so a key can stand one
// level up for parts that do not have an object of their own.
double component_metric(const json::Value* object, std::string_view part, std::string_view key) {
  auto* source = part.empty() ? nullptr : object_member(object, part);
  return number_or(source ? source : object, key, 0) * metrics_scale();
}

std::optional<GdkRGBA> component_rgba(const json::Value* object, std::string_view state,
                                      std::string_view key) {
  return component_rgba(member(member(object, state), key));
}

std::optional<std::string> role_color(std::string_view role) {
  if (!custom_design()) return std::nullopt;
  return palette_color(current_palette(), role);
}

double role_size(std::string_view role) { return number_or(typography_role(role), "fontSize", 0); }

double letter_spacing(std::string_view role) {
  return number_or(typography_role(role), "letterSpacing", 0) * metrics_scale();
}

// Size and extents are both in Pango units, so the units cancel out. A font size of 13, a factor
// of 1.5 and a natural line of 17 give 13 * 1.5 / 17, about 1.147.
double line_height(std::string_view role) {
  auto* typography = typography_role(role);
  if (typography == nullptr) return 0;
  double factor = number_or(typography, "lineHeight", 0);
  if (factor <= 0) return 1;
  // The logical rectangle follows the font's ascent and descent, not the ink, so one letter is
  // enough to measure a line.
  auto layout = role_layout(role, "M");
  auto font = role_font(typography);
  PangoRectangle logical{};
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  if (logical.height <= 0) return 1;
  return pango_font_description_get_size(font.get()) * factor / logical.height;
}

gtk::Ref<PangoLayout> role_layout(std::string_view role, std::string_view text) {
  auto* typography = typography_role(role);
  if (typography == nullptr) return {};
  // One label, kept for the life of the process, lends every layout its Pango context.
  static auto* measuring = GTK_WIDGET(g_object_ref_sink(gtk_label_new(nullptr)));
  auto layout = gtk::Ref<PangoLayout>::adopt(gtk_widget_create_pango_layout(measuring, nullptr));
  // The length is passed because a string_view need not end in a null byte.
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  auto font = role_font(typography);
  pango_layout_set_font_description(layout.get(), font.get());
  return layout;
}

void style_code_tag(GtkTextTag* tag) {
  if (auto* typography = typography_role("mono-small")) {
    auto font = role_font(typography);
    // Pango counts letter spacing in 1/PANGO_SCALE units. The int cast matters too: g_object_set
    // is variadic and would misread a double here.
    g_object_set(tag, "font-desc", font.get(), "letter-spacing",
                 static_cast<int>(PANGO_SCALE * letter_spacing("mono-small")), "line-height",
                 static_cast<float>(line_height("mono-small")), nullptr);
    return;
  }
  // Clearing the "-set" flags drops the size, weight and spacing that an earlier call may have
  // left on the same tag.
  g_object_set(tag, "family", "monospace", "size-set", FALSE, "weight-set", FALSE,
               "letter-spacing-set", FALSE, "line-height", 1.0f, nullptr);
}

namespace {

// The slug of a member of the effective palette, when it can name a class.
std::optional<std::string> own_role_slug(std::string_view value) {
  if (!custom_design() || member(current_palette(), value) == nullptr) return std::nullopt;
  auto slug = nodes::role_slug(value);
  // append_palette_rules leaves out own roles whose slug fails this test, so a class for one would
  // have no role rule to match.
  if (!category_name(slug)) return std::nullopt;
  return slug;
}

}  // namespace

// The order settles clashes: a standard role comes before an own role, and an own role before a
// category.
std::optional<std::string> color_class(std::string_view prefix, std::string_view value,
                                       bool allow_category) {
  if (is_standard_role(value)) return std::format("{}-{}", prefix, nodes::role_slug(value));
  if (auto slug = own_role_slug(value)) return std::format("{}-{}", prefix, *slug);
  if (allow_category && category_name(value)) return std::format("{}-category-{}", prefix, value);
  return std::nullopt;
}

// Plain range comparisons do not depend on the locale and refuse non-ASCII bytes. "tile-2" passes;
// "2tile", "Tile" and "a.b" fail.
bool category_name(std::string_view text) {
  if (text.empty() || text[0] < 'a' || text[0] > 'z') return false;
  return std::ranges::all_of(
      text, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

bool prop_is(const json::Object& props, std::string_view key, std::string_view text) {
  auto* value = props.if_contains(key);
  auto* string = value ? value->if_string() : nullptr;
  return string != nullptr && *string == text;
}

void press_cursor(GtkWidget* widget, bool pressable, bool linklike) {
  bool links = string_member(member(design_style(), "cursor"), "pressable") == "link";
  bool wanted = (links && pressable) || linklike;
  auto* cursor = gtk_widget_get_cursor(widget);
  if (wanted) {
    // A cursor made from a texture has no name, so it counts as different and is replaced.
    const char* name = cursor ? gdk_cursor_get_name(cursor) : nullptr;
    if (name == nullptr || std::string_view(name) != "pointer")
      gtk_widget_set_cursor_from_name(widget, "pointer");
  } else if (cursor != nullptr) {
    gtk_widget_set_cursor(widget, nullptr);
  }
}

const json::Array* spinner_glyphs() {
  auto* glyphs = array_member(design_style(), "spinner");
  return glyphs && !glyphs->empty() ? glyphs : nullptr;
}

void apply_design_classes(GtkWidget* widget) {
  auto toggle = [widget](const char* name, bool on) {
    if (on) {
      gtk_widget_add_css_class(widget, name);
    } else {
      gtk_widget_remove_css_class(widget, name);
    }
  };
  toggle("ravu-custom", custom_design());
  toggle("ravu-accent", accent_document() != nullptr);
}

// Bisection works because x rises steadily from 0 to 1. The search stays between those ends, so t
// = 0 stops at u = 2^-24 and a t above 1 ends just short of 1.
double motion_ease_in_out(double t) {
  auto x = [](double u) {
    return 3 * (1 - u) * (1 - u) * u * 0.42 + 3 * (1 - u) * u * u * 0.58 + u * u * u;
  };
  auto y = [](double u) { return 3 * (1 - u) * u * u + u * u * u; };
  double low = 0, high = 1, middle = 0.5;
  for (int round = 0; round < 24; ++round) {
    middle = (low + high) / 2;
    (t > x(middle) ? low : high) = middle;
  }
  return y(middle);
}

}  // namespace ravu::native::style
