/*
 * Turns design objects into style-sheet text, appended to one string that is passed along by
 * reference. Some builders write whole rules with their braces, while others write bare
 * declarations and must be called inside an open rule. append_component_states joins the two
 * kinds: it expands the selectors, paints the state between braces, then lets StateIcons add its
 * own rule after the closing brace. StateIcons remembers the colours of earlier states, so the
 * states have to arrive in rule order.
 */
#include "ravu/native/linux/style/rules.hpp"

#include <algorithm>
#include <format>
#include <iterator>

#include <gtk/gtk.h>

#include "ravu/native/linux/style/colours.hpp"
#include "ravu/native/linux/style/queries.hpp"

namespace ravu::native::style {

namespace {

// The search resumes behind the inserted text, so a replacement that contains the placeholder is
// not expanded again. `from` must not be empty, since an empty text is found at every position.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

double scaled(const json::Value* object, std::string_view key) {
  return number_or(object, key, 0) * metrics_scale();
}

}  // namespace

std::string px(double value) { return std::format("{:.3f}px", value); }

const json::Value* components(std::string_view name) {
  return member(member(design_style(), "components"), name);
}

std::optional<std::string> edge_of(const json::Value* state) {
  return component_color(member(state, "edge"));
}

std::optional<std::string_view> elevation_of(const json::Value* state) {
  return string_member(state, "elevation");
}

// The patterns ".a-{v}{s}" and ".b{s}" with "primary", ":hover" and the suffix " image" give
// ".a-primary:hover image,.b:hover image". One `first` flag serves both loops, so commas stand
// between selectors whichever loop moves on.
void append_component_selector(std::string& out, Texts patterns, std::string_view v,
                               std::string_view s, Texts suffixes) {
  bool first = true;
  for (auto pattern : patterns) {
    std::string expanded(pattern);
    replace_all(expanded, "{v}", v);
    replace_all(expanded, "{s}", s);
    auto write = [&](std::string_view suffix) {
      if (!first) out += ',';
      first = false;
      out += expanded;
      out += suffix;
    };
    if (suffixes.size() == 0) {
      write({});
    } else {
      for (auto suffix : suffixes) write(suffix);
    }
  }
}

// inherited_ is computed from rest_, which is safe to read here because the class declares rest_
// before inherited_ and members are initialised in that order.
StateIcons::StateIcons(const IconForm& form, const json::Value* rest, bool set_elsewhere)
    : form_(form),
      rest_(component_color(member(rest, "icon"))),
      inherited_(rest_ || set_elsewhere) {}

// With a red rest icon, a red hover state writes nothing. If hover is blue and a later pressed
// state is red, pressed must write red again, because hover may match at the same moment and its
// blue would win. Without a rest colour nothing is left out, as the value underneath comes from
// another pattern.
void StateIcons::declare(std::string& out, const json::Value* state) {
  auto icon = component_color(member(state, "icon"));
  if (!icon || !inherited_) return;
  // The rest state always applies, so a colour that every rule before this one also gives
  // changes nothing, whichever of those states match at once.
  bool same = rest_ && !before_.empty() &&
              std::ranges::all_of(before_, [&](const std::string& c) { return c == *icon; });
  before_.push_back(*icon);
  if (!same) std::format_to(std::back_inserter(out), "{}:{};", form_.property, *icon);
}

void StateIcons::append_icon_rule(std::string& out, const json::Value* state, Texts patterns,
                                  std::string_view v, std::string_view suffix) const {
  // In the inherited form one rule reading the property serves all the states, so it is written
  // with the rest state alone. When the value is only set elsewhere, no reading rule is written
  // here.
  if (inherited_) {
    if (suffix.empty() && rest_) {
      append_component_selector(out, patterns, v, suffix, form_.suffixes);
      std::format_to(std::back_inserter(out), "{{color:var({});}}", form_.property);
    }
    return;
  }
  if (auto icon = component_color(member(state, "icon"))) {
    append_component_selector(out, patterns, v, suffix, form_.suffixes);
    std::format_to(std::back_inserter(out), "{{color:{};}}", *icon);
  }
}

void append_component_states(std::string& out, const json::Value* component, States states,
                             Texts patterns, std::string_view v, StateIcons& icons,
                             bool disabled_rule) {
  // The rules follow the order of `states`, not that of the JSON object. This matters when several
  // states match at once, since the later of two equally specific rules wins.
  for (const auto& [name, suffix] : states) {
    auto* state = object_member(component, name);
    if (state == nullptr) continue;
    append_component_selector(out, patterns, v, suffix);
    out += '{';
    append_component_paint(out, state);
    if (name == "disabled" && disabled_rule)
      out += "filter:none;opacity:var(--ravu-opacity-disabled);";
    // This writes a declaration and belongs inside the braces; append_icon_rule writes a complete
    // rule and has to wait until they are closed.
    icons.declare(out, state);
    out += '}';
    icons.append_icon_rule(out, state, patterns, v, suffix);
  }
}

// A state without a fill or shadow still writes "transparent" and "none", so it does not keep
// those of the rest state. A missing text colour is left out, and the colour of an earlier
// matching rule stays.
void append_component_paint(std::string& out, const json::Value* state) {
  append_component_fill(out, member(state, "fill"));
  append_component_shadow(out, edge_of(state), elevation_of(state));
  if (auto text = component_color(member(state, "text")))
    std::format_to(std::back_inserter(out), "color:{};", *text);
}

std::optional<GdkRGBA> fill_solid_color(const json::Value* fill) {
  auto* gradient = member(fill, "gradient");
  // A "gradient" member takes precedence over the fill's own colour, even when it turns out to be
  // empty or not an array; the result is then no colour.
  if (gradient == nullptr) return component_rgba(fill);
  auto* stops = gradient->if_array();
  if (stops && stops->size() == 1) return component_rgba(member(&(*stops)[0], "color"));
  return std::nullopt;
}

namespace {

const json::Array* gradient_stops(const json::Value* fill) {
  auto* stops = array_member(fill, "gradient");
  // The limit of two complements fill_solid_color, which treats a single stop as a plain colour.
  return stops && stops->size() >= 2 ? stops : nullptr;
}

}  // namespace

// Colour and image are both set in either case. Otherwise a solid state would still show the
// gradient of an earlier rule, which is drawn above the background colour.
void append_component_fill(std::string& out, const json::Value* fill) {
  if (auto* stops = gradient_stops(fill)) {
    out += "background-color:transparent;background-image:";
    append_component_gradient(out, fill, *stops);
    out += ';';
    return;
  }
  auto colour = fill_solid_color(fill);
  std::format_to(std::back_inserter(out), "background-color:{};background-image:none;",
                 colour ? hex_color(*colour) : std::string("transparent"));
}

// background-color is not touched, so a colour set by another rule stays beneath. image() wraps a
// solid colour so that it can stand where an image is expected.
void append_component_fill_image(std::string& out, const json::Value* fill) {
  if (auto* stops = gradient_stops(fill)) {
    out += "background-image:";
    append_component_gradient(out, fill, *stops);
    out += ';';
    return;
  }
  if (auto colour = fill_solid_color(fill)) {
    std::format_to(std::back_inserter(out), "background-image:image({});", hex_color(*colour));
  } else {
    out += "background-image:none;";
  }
}

void append_component_gradient(std::string& out, const json::Value* fill,
                               const json::Array& stops) {
  // The text direction is read while the sheet is built, and the written gradient does not follow
  // a later change until the sheet is built again.
  if (!bool_member(fill, "across", false)) {
    out += "linear-gradient(to bottom";
  } else if (gtk_widget_get_default_direction() == GTK_TEXT_DIR_RTL) {
    out += "linear-gradient(to left";
  } else {
    out += "linear-gradient(to right";
  }
  for (const auto& stop : stops) {
    // A stop whose colour does not resolve stays in place as transparent. Positions are fractions:
    // 0.25 becomes "25.000%".
    auto colour = component_color(member(&stop, "color"));
    std::format_to(std::back_inserter(out), ",{} {:.3f}%", colour.value_or("transparent"),
                   number_or(&stop, "position", 0) * 100);
  }
  out += ')';
}

// The edge line goes first because the first shadow in a list is drawn on top.
bool append_shadow_list(std::string& out, const std::optional<std::string>& edge,
                        std::optional<std::string_view> elevation) {
  bool wrote = false;
  if (edge) {
    std::format_to(std::back_inserter(out), "inset 0 0 0 1px {}", *edge);
    wrote = true;
  }
  auto* layers =
      elevation ? array_member(member(design_style(), "elevations"), *elevation) : nullptr;
  if (layers == nullptr) return wrote;
  for (const auto& layer : *layers) {
    auto colour = component_color(member(&layer, "color"));
    // Skipping a layer leaves no stray comma, because the separator depends on what has been
    // written and not on the layer's index.
    if (!colour) continue;
    std::format_to(std::back_inserter(out), "{}{}{} {} {} {} {}", wrote ? "," : "",
                   bool_member(&layer, "inset", false) ? "inset " : "",
                   px(scaled(&layer, "offsetX")), px(scaled(&layer, "offsetY")),
                   px(scaled(&layer, "blur")), px(scaled(&layer, "spread")), *colour);
    wrote = true;
  }
  return wrote;
}

void append_component_shadow(std::string& out, const std::optional<std::string>& edge,
                             std::optional<std::string_view> elevation) {
  out += "box-shadow:";
  if (!append_shadow_list(out, edge, elevation)) out += "none";
  out += ';';
}

void append_radius_of(std::string& out, const json::Value* object) {
  auto* radius = member(object, "radius");
  // The string's text is not looked at. A missing radius takes the other branch and gives 0.
  if (radius && radius->is_string()) {
    append_component_radius(out);
  } else {
    std::format_to(std::back_inserter(out), "border-radius:{};", px(scaled(object, "radius")));
  }
}

void append_component_box(std::string& out, const json::Value* component, std::string_view size) {
  // The size object replaces the component as a whole: a key that it lacks becomes 0 and is not
  // looked up in the component.
  auto* sized = size.empty() ? nullptr : object_member(component, size);
  auto* source = sized ? sized : component;
  double height = scaled(source, "height");
  double padding_y = scaled(source, "padding-y");
  // min-height does not include padding, so the padding is taken off first: height 32 with a
  // vertical padding of 6 gives 20, and the box is 32 again. Height 8 with the same padding would
  // give -4 and is held at 0.
  std::format_to(std::back_inserter(out), "min-height:{};padding:{} {};",
                 px(std::max(0.0, height - 2 * padding_y)), px(padding_y),
                 px(scaled(source, "padding-x")));
  append_radius_of(out, source);
}

void append_component_radius(std::string& out) { out += "border-radius:9999px;"; }

void append_focus_ring(std::string& out, Texts patterns, std::string_view v) {
  auto* focus = components("focus");
  append_component_selector(out, patterns, v, ":focus-visible");
  if (auto colour = component_color(member(focus, "ring-color"))) {
    std::format_to(std::back_inserter(out), "{{outline:{} solid {};outline-offset:{};}}",
                   px(scaled(focus, "ring-width")), *colour, px(scaled(focus, "ring-offset")));
  } else {
    // The doubled braces print as literal ones around kNoRing. The rule is written even without a
    // ring colour, so that it takes the toolkit's own ring away.
    std::format_to(std::back_inserter(out), "{{{}}}", kNoRing);
  }
}

void append_ground(std::string& out, const json::Value* fill) {
  auto colour = fill_solid_color(fill);
  // A translucent fill lets what lies beneath show through, so it cannot stand for the ground.
  if (colour && colour->alpha >= 1)
    std::format_to(std::back_inserter(out), "--ravu-ground:{};", hex_color(*colour));
}

void append_surface_paint(std::string& out, std::string_view selector,
                          const json::Value* component) {
  auto* rest = member(component, "rest");
  out += selector;
  out += '{';
  append_component_paint(out, rest);
  append_ground(out, member(rest, "fill"));
  out += '}';
}

void append_css_families(std::string& out, const json::Value* list) {
  auto* names = list ? list->if_array() : nullptr;
  if (names == nullptr) return;
  bool first = true;
  for (const auto& element : *names) {
    auto* name = element.if_string();
    if (name == nullptr) continue;
    if (!first) out += ',';
    first = false;
    out += '"';
    for (char c : *name) {
      // Escaping quotes and backslashes keeps a family name inside its quoted string.
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
}

namespace {

// This must count the same elements that append_css_families writes, namely strings; otherwise a
// list of other values would leave an empty font-family.
bool has_family(const json::Value* list) {
  auto* names = list ? list->if_array() : nullptr;
  return names && std::ranges::any_of(*names, [](const json::Value& v) { return v.is_string(); });
}

}  // namespace

void append_type_declarations(std::string& out, std::optional<std::string_view> role,
                              bool with_icon_font) {
  if (!role) return;
  auto* typography = object_member(member(design_style(), "typography"), *role);
  if (typography == nullptr) return;
  // An empty family list would leave "font-family:;", which the parser refuses along with the
  // whole declaration block's font settings.
  auto* families = member(typography, "fontFamily");
  if (with_icon_font) {
    // The icon font comes last: it also covers the letters, the digits and "-" (as blank glyphs
    // of its ligatures), which would otherwise hide the words beside a glyph.
    out += "font-family:";
    append_css_families(out, families);
    out += has_family(families) ? ",'lucide';" : "'lucide';";
  } else if (has_family(families)) {
    out += "font-family:";
    append_css_families(out, families);
    out += ';';
  }
  // A role without a size gets 13, which is scaled like a stored size. The line height has no
  // unit: it is the factor on the font's natural line that line_height works out.
  std::format_to(std::back_inserter(out),
                 "font-size:{};font-weight:{:.0f};letter-spacing:{};line-height:{:.4f};",
                 px(number_or(typography, "fontSize", 13) * metrics_scale()),
                 number_or(typography, "fontWeight", 400), px(scaled(typography, "letterSpacing")),
                 line_height(*role));
}

}  // namespace ravu::native::style
