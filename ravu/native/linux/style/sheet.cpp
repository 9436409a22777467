/*
 * Builds the complete style sheet as one string: embedded CSS, generated rules, then the closing
 * rules. build_sheet fixes the order, which decides between rules of equal specificity. Generated
 * classes mostly read custom properties through var(), so a custom palette recolours the role
 * classes by redefining those properties under ".ravu-custom". Design names that become part of a
 * class or property name pass category_name first. The scheme, the metrics and the palette are
 * read during the build, so a change in them needs a new sheet.
 */
#include "ravu/native/linux/style/sheet.hpp"

#include <algorithm>
#include <array>
#include <format>
#include <iterator>
#include <optional>
#include <vector>

#include "ravu/native/linux/nodes/layout.hpp"
#include "ravu/native/linux/style/choice.css.hpp"
#include "ravu/native/linux/style/colours.hpp"
#include "ravu/native/linux/style/fill.css.hpp"
#include "ravu/native/linux/style/native_base.css.hpp"
#include "ravu/native/linux/style/queries.hpp"
#include "ravu/native/linux/style/rules.hpp"
#include "ravu/native/linux/style/titlebar_slot.css.hpp"
#include "ravu/native/linux/style/window_padding.css.hpp"

namespace ravu::native::style {

namespace {

using Out = std::back_insert_iterator<std::string>;

// A name paired with CSS text. The text differs by table: a radius value, a libadwaita hue or the
// body of a rule.
struct Named {
  std::string_view name;
  std::string_view value;
};

// These gaps get their classes whether or not the design has the metric; one without a metric is 0
// wide.
constexpr std::array<std::string_view, 6> kGapRoles{"none", "tight",   "header",
                                                    "row",  "control", "section"};

// The first four entries refer to root properties, so their classes follow the design's radii
// without being rewritten.
constexpr std::array<Named, 6> kRadii{{{"control", "var(--ravu-radius-control)"},
                                       {"row", "var(--ravu-radius-row)"},
                                       {"surface", "var(--ravu-radius-surface)"},
                                       {"tail", "var(--ravu-radius-tail)"},
                                       {"full", "9999px"},
                                       {"none", "0"}}};

// The name is relative to the text direction and the other two fields are the physical corners:
// "ts" is top-left in left-to-right text and top-right in right-to-left text.
struct Corner {
  std::string_view name, ltr, rtl;
};
constexpr std::array<Corner, 4> kCorners{{{"ts", "top-left", "top-right"},
                                          {"te", "top-right", "top-left"},
                                          {"be", "bottom-right", "bottom-left"},
                                          {"bs", "bottom-left", "bottom-right"}}};

// Category hues of the native look and the libadwaita palette colour each one takes.
constexpr std::array<Named, 9> kHues{{{"blue", "blue"},
                                      {"cyan", "blue"},
                                      {"green", "green"},
                                      {"amber", "yellow"},
                                      {"yellow", "yellow"},
                                      {"orange", "orange"},
                                      {"red", "red"},
                                      {"violet", "purple"},
                                      {"purple", "purple"}}};

constexpr std::array<std::string_view, 10> kSwapItems{
    ".ravu-list row:hover",     ".ravu-list row:selected",   ".ravu-list row:focus-visible",
    ".ravu-list child:hover",   ".ravu-list child:selected", ".ravu-list child:focus-visible",
    ".ravu-shelf row:hover",    ".ravu-shelf row:selected",  ".ravu-shelf row:focus-visible",
    ".ravu-item.ravu-menu-open"};

// Here `name` holds a selector and `value` a rule body. While an item is active its swap content
// appears, and the resting content is hidden, or only dimmed when the swap lies over it.
constexpr std::array<Named, 3> kSwapTargets{
    {{".ravu-swap-active", "opacity:1;"},
     {".ravu-swap:not(.ravu-swap-over)>.ravu-swap-rest", "opacity:0;"},
     {".ravu-swap-over>.ravu-swap-rest", "filter:brightness(.6);"}}};

const json::Value* metric_values() { return object_member(metrics_document(), "values"); }

// The names after the prefix of the metrics in order, when they are category names.
template <class F>
void for_each_metric_name(std::string_view prefix, F f) {
  auto* values = metric_values();
  if (values == nullptr) return;
  for (const auto& entry : values->as_object()) {
    std::string_view key = entry.key();
    // For the prefix "width." the key "width.menu" calls f with "menu" and the full key. Both are
    // views into the document, so a callback that keeps the name has to copy it, as gap_roles
    // does.
    if (!key.starts_with(prefix)) continue;
    auto name = key.substr(prefix.size());
    if (category_name(name)) f(name, key);
  }
}

std::vector<std::string> gap_roles() {
  std::vector<std::string> roles(kGapRoles.begin(), kGapRoles.end());
  for_each_metric_name("gap.", [&](std::string_view name, std::string_view) {
    // A design that sets "gap.row" does not add "row" a second time; its value still counts,
    // because the container rules look the metric up by name.
    if (std::ranges::find(kGapRoles, name) == kGapRoles.end()) roles.emplace_back(name);
  });
  return roles;
}

void append_fixed(std::string& out, std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  out += text;
}

// Writes one rule for each target, with every item state in its selector list, so that hover,
// selection, focus and an open menu have the same effect.
void append_swap_rules(std::string& out) {
  for (const auto& [target, body] : kSwapTargets) {
    const char* separator = "";
    for (auto item : kSwapItems) {
      std::format_to(Out(out), "{}.ravu-native-root {} {}", separator, item, target);
      separator = ",";
    }
    std::format_to(Out(out), "{{{}}}", body);
  }
}

struct Radii {
  double control, row, surface, disabled_opacity;
};

Radii radii() {
  // The look without a custom design has fixed radii and a fixed disabled opacity.
  if (!custom_design()) return {6, 6, 12, 0.55};
  auto* style = design_style();
  auto* radius = member(style, "radius");
  double control = number_or(radius, "control", 4);
  // Row and surface follow the control radius when the design leaves them out: a control radius of
  // 8 alone gives 8 for all three. The values are used as stored, without the metrics scale.
  return {control, number_or(radius, "row", control), number_or(radius, "surface", control),
          number_or(member(style, "opacity"), "disabled", 0.55)};
}

void append_root_properties(std::string& out) {
  auto r = radii();
  // The inner metric call supplies the fallback, already scaled: without a compact or small
  // height, the normal control height is used.
  std::format_to(Out(out),
                 ":root{{--ravu-radius-tail:{};--ravu-control-compact-height:{};"
                 "--ravu-control-small-height:{};}}",
                 px(metric("radius.tail", r.control)),
                 px(metric("control.compact-height", metric("control.height"))),
                 px(metric("control.small-height", metric("control.height"))));
  // The window's side inset is also the default for the card padding and for the sides of the
  // content.
  double inset_x = metric("window.inset-x");
  struct Property {
    std::string_view name;
    double value;
  };
  // The three radii must stay first, because the loop below puts the opacity after index 2. The
  // array size must match the number of entries, since spare elements would be written as
  // properties without a name.
  const std::array<Property, 32> lengths{{
      {"radius-control", r.control},
      {"radius-row", r.row},
      {"radius-surface", r.surface},
      {"badge-x", metric("badge.padding-x")},
      {"badge-y", metric("badge.padding-y")},
      {"banner-x", metric("banner.padding-x")},
      {"banner-y", metric("banner.padding-y")},
      {"control-x", metric("control.padding-x")},
      {"control-height", metric("control.height")},
      {"control-gap", metric("control.gap")},
      {"bar-height", metric("bar.height")},
      {"bar-control-height", metric("bar.control-height")},
      {"accessory", metric("accessory.size")},
      {"list-padding", metric("list.padding")},
      {"list-empty-padding", metric("list.empty-padding")},
      {"row-x", metric("row.padding-x")},
      {"row-y", metric("row.padding-y")},
      {"dialog-padding", metric("dialog.padding")},
      {"toast-max", metric("toast.max-width")},
      {"toast-bottom", metric("toast.bottom")},
      {"window-x", inset_x},
      {"window-top", metric("window.inset-top")},
      {"window-bottom", metric("window.inset-bottom")},
      {"card-x", metric("card.padding-x", inset_x)},
      {"card-y", metric("card.padding-y", inset_x)},
      {"content-x", metric("native.inset-content", inset_x)},
      {"content-y", metric("gap.row")},
      {"content-gap", metric("gap.section")},
      {"radius-artwork", metric("native.radius-artwork", 8)},
      {"radius-thumbnail", metric("native.radius-thumbnail", 4)},
      {"radius-badge", metric("native.radius-badge", 4)},
      {"radius-floating", metric("native.radius-floating", 12)},
  }};
  out += ":root{";
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    std::format_to(Out(out), "--ravu-{}:{};", lengths[i].name, px(lengths[i].value));
    // The disabled opacity stands between the radii and the lengths, without a unit.
    if (i == 2) std::format_to(Out(out), "--ravu-opacity-disabled:{:.4f};", r.disabled_opacity);
  }
  out += '}';
}

// The role classes: fill, hover, selection and edge colours from the role's custom property.
void append_role_classes(std::string& out, std::string_view slug) {
  // None of these rules paints anything. They point --ravu-fill, --ravu-lit, --ravu-selected or
  // --ravu-edge at the role's property, so redefining that one property changes them together.
  std::format_to(
      Out(out),
      ".ravu-filled.ravu-fill-{0}{{--ravu-fill:var(--ravu-{0});}}"
      ".ravu-lit.ravu-hover-{0},.ravu-row-lit.ravu-hover-{0}{{--ravu-lit:var(--ravu-{0});}}"
      ".ravu-selected-filled.ravu-selected-{0}{{--ravu-selected:var(--ravu-{0});}}"
      ".ravu-native-root .ravu-box.ravu-edge-color-{0}{{--ravu-edge:var(--ravu-{0});}}",
      slug);
}

void append_radius_classes(std::string& out, std::string_view name, std::string_view value) {
  // Four corners in two directions make eight rules for a name. For "row" the corner "ts" sets
  // border-top-left-radius under :dir(ltr) and border-top-right-radius under :dir(rtl).
  for (const auto& corner : kCorners) {
    std::format_to(Out(out),
                   ".ravu-rounded.ravu-radius-{0}-{1}:dir(ltr){{border-{2}-radius:{4};}}"
                   ".ravu-rounded.ravu-radius-{0}-{1}:dir(rtl){{border-{3}-radius:{4};}}",
                   corner.name, name, corner.ltr, corner.rtl, value);
  }
}

// Both looks use these rules. The standard roles get their native values on :root here, and a
// custom design overrides them later under ".ravu-custom".
void append_container_rules(std::string& out) {
  auto gaps = gap_roles();
  out += ":root{";
  for (const auto& role : standard_roles)
    std::format_to(Out(out), "--ravu-{}:{};", nodes::role_slug(role.name), role.native_value);
  for (const auto& gap : gaps)
    std::format_to(Out(out), "--ravu-gap-{}:{};", gap, px(metric(std::format("gap.{}", gap))));
  out += '}';
  for (const auto& role : standard_roles) append_role_classes(out, nodes::role_slug(role.name));
  for (const auto& [category, hue] : kHues) {
    // "amber" takes var(--yellow-3): at 14% for fills, at 38% for edges and in full for text and
    // tints. The :not(.ravu-custom) keeps these hues out of a custom design, whose category
    // colours come from append_categorical_rules.
    std::format_to(
        Out(out),
        ".ravu-native-root:not(.ravu-custom) .ravu-filled.ravu-fill-category-{0}"
        "{{--ravu-fill:alpha(var(--{1}-3),.14);}}"
        ".ravu-native-root:not(.ravu-custom) button.ravu-tone-category-{0}:not(.ravu-attention)"
        "{{color:var(--{1}-3);}}"
        ".ravu-native-root:not(.ravu-custom) .ravu-box.ravu-edge-color-category-{0}"
        "{{--ravu-edge:alpha(var(--{1}-3),.38);}}"
        ".ravu-native-root:not(.ravu-custom) .ravu-tint-{0}{{color:var(--{1}-3);}}",
        category, hue);
  }
  append_fixed(out, embedded::fill_css);
  for (const auto& [name, value] : kRadii) append_radius_classes(out, name, value);
  if (custom_design()) {
    auto* radius = member(design_style(), "radius");
    if (auto* object = radius ? radius->if_object() : nullptr) {
      for (const auto& entry : *object) {
        std::string_view name = entry.key();
        auto value = number(&entry.value());
        // The built-in names are skipped because their classes exist already and read the root
        // properties or a fixed value.
        bool fixed = std::ranges::any_of(kRadii, [&](const Named& r) { return r.name == name; });
        if (value && category_name(name) && !fixed) append_radius_classes(out, name, px(*value));
      }
    }
  }
  // Start and end padding are written as left and right for each direction. The divided rule
  // leaves out the first child, so the gap appears between children and not above them.
  for (const auto& gap : gaps) {
    std::format_to(
        Out(out),
        ".ravu-padded.ravu-pad-top-{0}{{padding-top:var(--ravu-gap-{0});}}"
        ".ravu-padded.ravu-pad-bottom-{0}{{padding-bottom:var(--ravu-gap-{0});}}"
        ".ravu-padded.ravu-pad-start-{0}:dir(ltr),.ravu-padded.ravu-pad-end-{0}:dir(rtl)"
        "{{padding-left:var(--ravu-gap-{0});}}"
        ".ravu-padded.ravu-pad-end-{0}:dir(ltr),.ravu-padded.ravu-pad-start-{0}:dir(rtl)"
        "{{padding-right:var(--ravu-gap-{0});}}"
        ".ravu-divided.ravu-divided-{0}:not(:first-child){{padding-top:var(--ravu-gap-{0});}}"
        ".ravu-native-root .ravu-row-menu.ravu-menu-gap-{0}:dir(ltr)"
        "{{margin-left:var(--ravu-gap-{0});}}"
        ".ravu-native-root .ravu-row-menu.ravu-menu-gap-{0}:dir(rtl)"
        "{{margin-right:var(--ravu-gap-{0});}}",
        gap);
  }
  append_fixed(out, embedded::window_padding_css);
}

// Whether GDK reads the colour text as a fully opaque colour (it refuses var() expressions).
bool opaque(const std::string& colour) {
  GdkRGBA rgba;
  // The alpha is read only after a successful parse; until then rgba holds no value.
  return gdk_rgba_parse(&rgba, colour.c_str()) && rgba.alpha >= 1;
}

void append_palette_rules(std::string& out) {
  auto* palette = current_palette();
  // Whole rules are gathered here because `out` is inside the open ".ravu-custom" block until the
  // libadwaita colours have been written. Appending them directly would put rules among its
  // declarations.
  std::string classes;
  auto add_role = [&](std::string_view name, const std::string& slug, bool own) {
    auto colour = palette_color(palette, name);
    std::format_to(Out(out), "--ravu-{}:{};", slug, colour);
    // Standard roles already have their classes from append_container_rules; only the palette's
    // own roles need them here.
    if (own) append_role_classes(classes, slug);
    if (opaque(colour))
      std::format_to(Out(classes),
                     ".ravu-custom .ravu-filled.ravu-fill-{0}{{--ravu-ground:var(--ravu-{0});}}",
                     slug);
  };
  out += ".ravu-custom{";
  for (const auto& role : standard_roles) add_role(role.name, nodes::role_slug(role.name), false);
  if (auto* object = palette ? palette->if_object() : nullptr) {
    for (const auto& entry : *object) {
      std::string_view name = entry.key();
      auto slug = nodes::role_slug(name);
      // The loop before this one has declared the standard roles, so they are passed over.
      if (!is_standard_role(name) && category_name(slug)) add_role(name, slug, true);
      // A tinted icon takes the solid tile colour of its hue.
      constexpr std::string_view tile = "tile-solid.";
      // "tile-solid.blue" colours the class "ravu-tint-blue", reading the property declared for
      // the slug of the whole name.
      if (name.starts_with(tile) && category_name(name.substr(tile.size()))) {
        std::format_to(Out(classes), ".ravu-custom .ravu-tint-{}{{color:var(--ravu-{});}}",
                       name.substr(tile.size()), slug);
      }
    }
  }
  // A palette without "bg.window" lends its "bg.app" colour to the window.
  auto window = palette_color(palette, member(palette, "bg.window") ? "bg.window" : "bg.app");
  auto foreground = palette_color(palette, "fg.default");
  auto accent = palette_color(palette, "accent.default");
  auto danger = palette_color(palette, "danger.text");
  // These are libadwaita's own colour variables; redefining them makes its stock widgets follow
  // the palette. The last doubled brace closes the ".ravu-custom" block.
  std::format_to(Out(out),
                 "--window-bg-color:{0};--view-bg-color:{1};--card-bg-color:{2};"
                 "--headerbar-bg-color:{0};--window-fg-color:{3};--view-fg-color:{3};"
                 "--card-fg-color:{3};--accent-color:{4};--accent-bg-color:{4};"
                 "--destructive-color:{5};--error-color:{5};}}",
                 window, palette_color(palette, "bg.elevated"), palette_color(palette, "bg.panel"),
                 foreground, accent, danger);
  out += classes;
  // Without a scrim in the palette no rule is written, and the dimming keeps the colour it has
  // from elsewhere.
  if (member(palette, "scrim")) {
    std::format_to(Out(out),
                   ".ravu-custom .ravu-window-scrim,.ravu-custom floating-sheet>dimming,"
                   ".ravu-custom bottom-sheet>dimming{{background-color:{};}}",
                   palette_color(palette, "scrim"));
  }
}

void append_categorical_rules(std::string& out) {
  auto* palette = current_palette();
  auto* object = palette ? palette->if_object() : nullptr;
  if (object == nullptr) return;
  constexpr std::string_view prefix = "categorical.", suffix = ".text";
  for (const auto& entry : *object) {
    std::string_view key = entry.key();
    // The length test must come before the subtraction below. "categorical.text" is 16 characters
    // long and matches both prefix (12) and suffix (5) by sharing a dot, so the name's length
    // would wrap around below zero. "categorical.blue.text" has 21 and yields "blue".
    if (key.size() <= prefix.size() + suffix.size() || !key.starts_with(prefix) ||
        !key.ends_with(suffix))
      continue;
    auto name = key.substr(prefix.size(), key.size() - prefix.size() - suffix.size());
    if (!category_name(name)) continue;
    auto text = palette_color(palette, key);
    // The text entry alone brings a category into the sheet; its soft colour is then looked up
    // under the matching key.
    auto soft = palette_color(palette, std::format("categorical.{}.soft", name));
    std::format_to(Out(out),
                   ".ravu-custom .ravu-avatar.ravu-category-{0}{{color:{1};background:{2};}}"
                   ".ravu-custom .ravu-filled.ravu-fill-category-{0}{{--ravu-fill:{2};}}"
                   ".ravu-custom button.ravu-tone-category-{0}:not(.ravu-attention){{color:{1};}}"
                   ".ravu-custom .ravu-box.ravu-edge-color-category-{0}"
                   "{{--ravu-edge:alpha({1},.38);}}",
                   name, text, soft);
  }
}

void append_typography_classes(std::string& out) {
  auto* typography = member(design_style(), "typography");
  auto* object = typography ? typography->if_object() : nullptr;
  if (object == nullptr) return;
  for (const auto& entry : *object) {
    std::string_view name = entry.key();
    // append_type_declarations writes nothing for a role that is not an object, so skipping it
    // here avoids an empty rule.
    if (!entry.value().is_object() || !category_name(name)) continue;
    // Two roles also style stock widgets: "small" covers status page descriptions and toast
    // buttons, "title" covers header bar and status page titles. The texts begin with a comma
    // because they continue a selector list.
    std::string_view extra = name == "small"   ? ",.ravu-custom statuspage .description,"
                                                 ".ravu-custom toast>button"
                             : name == "title" ? ",headerbar.ravu-custom label.title,"
                                                 ".ravu-custom statuspage .title"
                                               : "";
    std::format_to(Out(out),
                   ".ravu-custom .ravu-type-{0},.ravu-custom .ravu-type-{0}>button,"
                   ".ravu-custom .ravu-type-{0}>toggle{1}{{",
                   name, extra);
    append_type_declarations(out, name);
    out += '}';
  }
}

void append_avatar_rule(std::string& out) {
  out += ".ravu-custom .ravu-avatar label,.ravu-custom avatar.ravu-avatar-more{line-height:1;";
  auto* families =
      member(object_member(member(design_style(), "typography"), "body"), "fontFamily");
  auto* list = families ? families->if_array() : nullptr;
  // A list without a string would produce an empty font-family, so the declaration is left out in
  // that case.
  if (list && std::ranges::any_of(*list, [](const json::Value& v) { return v.is_string(); })) {
    out += "font-family:";
    append_css_families(out, families);
    out += ';';
  }
  out += '}';
}

void append_custom_rules(std::string& out) {
  if (auto* surfaces = components("surface"); surfaces && surfaces->is_object()) {
    for (const auto& entry : surfaces->as_object()) {
      if (!entry.value().is_object() || !category_name(entry.key())) continue;
      std::format_to(Out(out), ".ravu-custom .ravu-surface-{}{{", std::string_view(entry.key()));
      append_component_box(out, &entry.value());
      out += '}';
    }
  }
  double scrollbar = metric("scrollbar.width");
  // A missing or zero width leaves the toolkit's scrollbar sizes alone.
  if (scrollbar > 0) {
    // A quarter of the width, cut to whole pixels, goes on either side of the slider. A width of
    // 10 gives margins of 2 and a slider of 6, which add up to 10 again.
    double margin = static_cast<double>(static_cast<long long>(scrollbar * 0.25));
    std::format_to(Out(out),
                   ".ravu-custom scrollbar.vertical:not(.overlay-indicator)>range>trough"
                   "{{margin-left:{0};margin-right:{0};}}"
                   ".ravu-custom scrollbar.horizontal:not(.overlay-indicator)>range>trough"
                   "{{margin-top:{0};margin-bottom:{0};}}"
                   ".ravu-custom scrollbar.vertical:not(.overlay-indicator)>range>trough>slider"
                   "{{min-width:{1};}}"
                   ".ravu-custom scrollbar.horizontal:not(.overlay-indicator)>range>trough>slider"
                   "{{min-height:{1};}}",
                   px(margin), px(scrollbar - 2 * margin));
  }
  // The container rules come before the palette rules, which add classes for the palette's own
  // roles but count on the standard ones being written here.
  append_container_rules(out);
  append_palette_rules(out);
  append_categorical_rules(out);
  append_typography_classes(out);
  append_avatar_rule(out);
  append_component_rules(out);
}

void append_closing_rules(std::string& out) {
  // The raised-surface shadows are stronger in the dark scheme, where black at the light scheme's
  // strength would hardly show.
  out += dark() ? ".ravu-native-root{--ravu-raise-edge:alpha(black,.2);"
                  "--ravu-raise-tight:alpha(black,.4);--ravu-raise-soft:alpha(black,.5);}"
                : ".ravu-native-root{--ravu-raise-edge:alpha(black,.04);"
                  "--ravu-raise-tight:alpha(black,.08);--ravu-raise-soft:alpha(black,.20);}";
  append_fixed(out, embedded::titlebar_slot_css);
  for_each_metric_name("width.", [&](std::string_view name, std::string_view key) {
    std::format_to(Out(out),
                   "headerbar.ravu-icon-slot-{} windowcontrols.start>.icon{{min-width:{};}}", name,
                   px(metric(key)));
  });
}

}  // namespace

std::string build_sheet() {
  std::string out;
  // Reserving room up front saves repeated growth while the pieces are appended; a longer sheet
  // still fits, because the string grows as needed.
  out.reserve(96 * 1024);
  append_fixed(out, embedded::native_base_css);
  append_fixed(out, embedded::choice_css);
  append_swap_rules(out);
  append_root_properties(out);
  // The two looks exclude each other here: an accent is written only when no custom design is in
  // force.
  if (custom_design()) {
    append_custom_rules(out);
  } else {
    append_container_rules(out);
    if (auto* accent = accent_document()) {
      // One of the accent's two colours is picked for the scheme at build time. If it is not a
      // string, the accent background becomes transparent.
      auto colour = string_member(accent, dark() ? "dark" : "light");
      std::format_to(Out(out),
                     ".ravu-accent{{--accent-bg-color:{};--accent-fg-color:#ffffff;"
                     "--accent-color:oklab(from var(--accent-bg-color) "
                     "var(--standalone-color-oklab));}}",
                     colour.value_or("transparent"));
    }
  }
  // The closing rules are common to both looks and stand last, so they win over earlier rules of
  // equal specificity.
  append_closing_rules(out);
  return out;
}

}  // namespace ravu::native::style
