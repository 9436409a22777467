#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "platform/src/json/value.hpp"
#include "ravu/native/linux/gtk/object.hpp"

// Read-only questions that node kinds and the host core ask of the design in force, so that what
// they draw themselves matches the style sheet. They never change the design, never fail and
// never block; an answer describes the design at the moment of the call, so callers ask again
// after a restyle instead of keeping it. JSON answers are borrowed from the design documents and
// stay valid until the next design operation or until the last native UI window closes. Main
// thread only.
namespace ravu::native::style {

namespace json = platform::json;

// Whether a custom design is in force.
bool custom_design();

// Whether the effective scheme is dark: a custom design's own "light" or "dark" scheme, else the
// desktop's dark setting.
bool dark();

// The custom design's "style", or null without a custom design.
const json::Value* design_style();

// The metric in pixels: its value times the metrics scale; the fallback, unscaled, when the design
// has no such metric; 0 when the metric is there but not a number.
double metric(std::string_view name, double fallback);
double metric(std::string_view name);

// The metric rounded to whole pixels, for the sizes and spacings GTK takes as integers.
int rounded_metric(std::string_view name, double fallback);
int rounded_metric(std::string_view name);

// The style's component variant ("button", "primary"), when it is an object; null when a name is
// empty, there is no custom design, or the value is not an object.
const json::Value* component(std::string_view component, std::string_view variant);

// The number object[part][key] when object[part] is an object (an empty part reads object[key]),
// 0 by default, times the metrics scale.
double component_metric(const json::Value* object, std::string_view part, std::string_view key);

// The component colour object[state][key] for the effective scheme; none when it does not
// resolve (a malformed colour also logs a warning).
std::optional<GdkRGBA> component_rgba(const json::Value* object, std::string_view state,
                                      std::string_view key);

// The CSS colour text of the palette role for the effective scheme; none without a custom design.
std::optional<std::string> role_color(std::string_view role);

// A typography role's "fontSize", unscaled; 0 without a custom design.
double role_size(std::string_view role);
// A typography role's "letterSpacing" times the metrics scale; 0 without a custom design.
double letter_spacing(std::string_view role);
// The factor from the role font's natural line height to the design's line height (1 when the
// role sets none); 0 without a custom design or such a role.
double line_height(std::string_view role);

// A new layout of the text in the role's font, for measuring; empty without a custom design or
// such a role. All layouts share one hidden label's context.
gtk::Ref<PangoLayout> role_layout(std::string_view role, std::string_view text);

// Gives the tag the font of the design's "mono-small" role, or plain monospace without one.
void style_code_tag(GtkTextTag* tag);

// The class for a colour named in node properties: prefix and role slug for a standard role or an
// own role of the palette, prefix "-category-" and the name for a category when allowed; none
// otherwise. The sheet defines rules for exactly these names.
std::optional<std::string> color_class(std::string_view prefix, std::string_view value,
                                       bool allow_category);

// Whether the text may become part of a class name: a lower-case ASCII letter, then lower-case
// ASCII letters, digits and "-".
bool category_name(std::string_view text);

// Whether props[key] is a string equal to the text.
bool prop_is(const json::Object& props, std::string_view key, std::string_view text);

// Shows the pointing hand over the widget when it is pressable and the design asks for it, or
// when it is link-like; otherwise takes any cursor away.
void press_cursor(GtkWidget* widget, bool pressable, bool linklike);

// The style's spinner glyphs when they are a non-empty array, else null.
const json::Array* spinner_glyphs();

// Puts "ravu-custom" and "ravu-accent" on the widget exactly when a custom design, or an accent,
// is in force.
void apply_design_classes(GtkWidget* widget);

// The ease-in-out timing curve (control points 0.42,0 and 0.58,1) at progress t, found by 24
// rounds of bisection; not clamped.
double motion_ease_in_out(double t);

}  // namespace ravu::native::style
