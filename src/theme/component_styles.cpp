#include "src/theme/component_styles.hpp"

#include <algorithm>
#include <array>
#include <format>
#include <string_view>

#include "ravu/core/ui/design.hpp"

namespace zarno::theme {

namespace {

constexpr std::array<std::string_view, 7> kColourKeys{"fill",  "edge",       "text",      "icon",
                                                      "color", "ring-color", "field-edge"};
constexpr std::array<std::string_view, 5> kStates{"hover", "pressed", "focus", "selected",
                                                  "disabled"};

// A member named like a colour holds one unless it is an object of other members: a variant such
// as the field "text" or the slider's "fill".
bool holds_colour(std::string_view key, const json::Value& value) {
  if (!std::ranges::contains(kColourKeys, key)) return false;
  auto* object = value.if_object();
  return object == nullptr || std::ranges::all_of(*object, [](const auto& entry) {
           return entry.key() == "light" || entry.key() == "dark";
         });
}

// One side of a colour: a literal colour or a role of that scheme's palette.
Result<json::Value> scheme_colour(const json::Value& side, const json::Object& palette,
                                  std::string_view scheme) {
  if (side.is_null()) return json::Value(nullptr);
  auto* text = side.if_string();
  if (text == nullptr) return fail(std::format("a {} colour is not a text", scheme));
  if (text->starts_with('#')) {
    if (!ravu::ui::Accent::is_valid(*text))
      return fail(std::format("{} is not #rrggbbaa", quoted(*text)));
    return json::Value(*text);
  }
  auto found = palette.find(*text);
  if (found == palette.end() || !found->value().is_string())
    return fail(std::format("the {} palette has no role {}", scheme, quoted(*text)));
  return found->value();
}

Result<json::Value> colour(const json::Value& value, const Palettes& palettes) {
  if (value.is_null()) return json::Value(nullptr);
  const json::Value* light = &value;
  const json::Value* dark = &value;
  if (auto* pair = value.if_object()) {
    light = pair->if_contains("light");
    dark = pair->if_contains("dark");
    if (light == nullptr || dark == nullptr)
      return fail("a colour needs a \"light\" and a \"dark\" side");
  }
  json::Object out;
  out["light"] = TRY(scheme_colour(*light, palettes.light, "light"));
  out["dark"] = TRY(scheme_colour(*dark, palettes.dark, "dark"));
  return out;
}

// Resolves every colour below the value, in place.
Result<void> resolve_colours(json::Value& value, const Palettes& palettes) {
  if (auto* array = value.if_array()) {
    for (auto& element : *array) TRY(resolve_colours(element, palettes));
  } else if (auto* object = value.if_object()) {
    for (auto& entry : *object) {
      std::string_view key = entry.key();
      if (holds_colour(key, entry.value())) {
        auto resolved = colour(entry.value(), palettes);
        if (!resolved) return fail(resolved.error().context(std::format("{}", quoted(key))));
        entry.value() = std::move(*resolved);
      } else {
        TRY(resolve_colours(entry.value(), palettes));
      }
    }
  }
  return {};
}

// The members of `base` with those of `own` over them; objects that both hold are merged one
// level, so that a state or a size names only what it changes.
json::Object overlay(const json::Object& base, const json::Object& own) {
  json::Object out = base;
  for (const auto& entry : own) {
    auto* under = out.if_contains(entry.key());
    if (under && under->is_object() && entry.value().is_object()) {
      auto& merged = under->as_object();
      for (const auto& member : entry.value().as_object()) merged[member.key()] = member.value();
    } else {
      out[entry.key()] = entry.value();
    }
  }
  return out;
}

// Gives each state the members of "rest" that it does not name.
void complete_states(json::Object& variant) {
  auto* rest = variant.if_contains("rest");
  if (rest == nullptr || !rest->is_object()) return;
  for (auto state : kStates) {
    auto* own = variant.if_contains(state);
    if (own == nullptr || !own->is_object()) continue;
    *own = overlay(rest->as_object(), own->as_object());
  }
}

Result<json::Object> family(std::string_view name, const json::Object& source) {
  // The variants as the source gives them, each with what it took from the variant it is like.
  json::Object merged;
  for (const auto& entry : source) {
    auto* own = entry.value().if_object();
    if (own == nullptr) {
      merged[entry.key()] = entry.value();
      continue;
    }
    json::Object variant = *own;
    if (auto* like = own->if_contains("like")) {
      auto* base_name = like->if_string();
      auto* base = base_name ? merged.if_contains(*base_name) : nullptr;
      if (base == nullptr || !base->is_object())
        return fail(std::format("{} {} is like no earlier variant", name,
                                quoted(std::string_view(entry.key()))));
      variant = overlay(base->as_object(), *own);
      json::erase(variant, "like");
    }
    merged[entry.key()] = std::move(variant);
  }
  for (auto& entry : merged) {
    if (auto* variant = entry.value().if_object()) complete_states(*variant);
  }
  return merged;
}

}  // namespace

Result<std::string> component_styles(const json::Value& source, const Palettes& palettes) {
  auto* document = source.if_object();
  if (document == nullptr) return fail("the component styles are not an object");
  json::Object out;
  for (const auto& entry : *document) {
    std::string_view part = entry.key();
    json::Value value = entry.value();
    if (part == "components" || part == "touch") {
      auto* families = value.if_object();
      if (families == nullptr) return fail(std::format("{} is not an object", quoted(part)));
      for (auto& family_entry : *families) {
        auto* variants = family_entry.value().if_object();
        if (variants == nullptr) continue;
        auto resolved = family(family_entry.key(), *variants);
        if (!resolved) return fail(resolved.error().context(std::string(part)));
        family_entry.value() = std::move(*resolved);
      }
    }
    if (auto resolved = resolve_colours(value, palettes); !resolved)
      return fail(resolved.error().context(std::string(part)));
    out[part] = std::move(value);
  }
  return json::write(out);
}

}  // namespace zarno::theme
