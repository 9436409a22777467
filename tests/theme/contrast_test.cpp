/*
 * Measures the theme's colours by the WCAG contrast ratio, once translucent colours are blended
 * into opaque ones. Scheme gives the palette colours of one scheme and picks that scheme's side
 * from a component's colour pair. The tests build a ground from the bottom up with over(), lay the
 * colour under test on it last, and pass the results to contrast(). Palette roles come from the
 * theme directly, while component colours are read from its component_styles JSON.
 */
#include <array>
#include <cmath>
#include <format>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "platform/tests/support/results.hpp"
#include "src/theme/theme.hpp"

// Text stays readable: at least 4.5:1 against what lies under it, in both schemes, and the focus
// ring at least 3:1 against the surfaces it is drawn on.
namespace zarno::theme {
namespace {

namespace json = platform::json;

// An opaque colour with channels from 0 to 1. Luminance and contrast take only this type, so a
// translucent colour has to go through over() first.
struct Rgb {
  double r, g, b;
};

// The colour channels are not multiplied by alpha; over() does that.
struct Rgba {
  double r, g, b, a;
};

// Expects the full #rrggbbaa form, with two hex digits at each of the offsets 1, 3, 5 and 7. For
// example, "#0a66ffff" gives 10/255, 102/255 = 0.4, 1 and 1.
Rgba parse(std::string_view hex) {
  auto channel = [&](std::size_t at) {
    return std::stoi(std::string(hex.substr(at, 2)), nullptr, 16) / 255.0;
  };
  return {channel(1), channel(3), channel(5), channel(7)};
}

// The ground is opaque, so the result is too, and layers can be stacked by feeding one result in
// as the next ground. Black at alpha 0.25 over white gives 0 * 0.25 + 1 * 0.75 = 0.75 in each
// channel.
Rgb over(const Rgba& top, const Rgb& under) {
  return {top.r * top.a + under.r * (1 - top.a), top.g * top.a + under.g * (1 - top.a),
          top.b * top.a + under.b * (1 - top.a)};
}

// The channels are made linear before they are weighted, because hex values are gamma-encoded. The
// weights add up to 1, so white has luminance 1 and black 0.
double luminance(const Rgb& c) {
  auto linear = [](double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// The order of the arguments does not matter, since the lighter one is always divided by the
// darker. Equal colours give 1, and black with white gives 1.05 / 0.05 = 21.
double contrast(const Rgb& a, const Rgb& b) {
  double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// These names also serve as the keys of the two sides of a component colour, so they must match
// the JSON.
constexpr std::array<std::string_view, 2> kSchemes{"light", "dark"};

// A scheme's palette, and its colours laid over an opaque ground.
class Scheme {
 public:
  // Any name but "light" selects the dark palette. std::get throws if a role holds something other
  // than an Rgba value.
  explicit Scheme(std::string_view name) : name_(name) {
    for (const auto& role : name == "light" ? zarno().light : zarno().dark)
      colours_[role.name] = std::get<ravu::ui::ThemeRole::Rgba>(role.value).colour;
  }
  std::string_view name() const { return name_; }
  bool has(std::string_view role) const { return colours_.contains(role); }
  Rgba role(std::string_view role) const { return parse(colours_.at(role).as_string()); }
  // White lies under the surface in both schemes, which matters only where the surface is
  // translucent.
  Rgb ground(std::string_view role) const { return over(this->role(role), {1, 1, 1}); }
  // A component colour of this scheme, or none.
  std::optional<Rgba> component(const json::Value* colour) const {
    // A null pointer, a value that is no object, a missing side and a side that is no string all
    // end as none. Callers can therefore pass the result of if_contains straight in.
    auto* pair = colour ? colour->if_object() : nullptr;
    auto* side = pair ? pair->if_contains(name_) : nullptr;
    if (side == nullptr || !side->is_string()) return std::nullopt;
    return parse(side->as_string());
  }

 private:
  // A view, not a copy: the text must outlive the Scheme. The names in kSchemes are literals and
  // do.
  std::string_view name_;
  // Role name to colour text; role() parses the text at each call.
  json::Object colours_;
};

// The surfaces that text roles, initials and the focus ring are all measured against.
constexpr std::array<std::string_view, 6> kGrounds{"bg.app",     "bg.panel",   "bg.elevated",
                                                   "bg.panel-2", "bg.sidebar", "bg.menu"};

TEST(Contrast, TextRolesAreReadableOnEverySurface) {
  constexpr std::array<std::string_view, 26> texts{"fg.default",
                                                   "fg.secondary",
                                                   "fg.muted",
                                                   "fg.faint",
                                                   "accent.default",
                                                   "danger.text",
                                                   "warn.text",
                                                   "syntax.comment",
                                                   "syntax.keyword",
                                                   "syntax.string",
                                                   "syntax.number",
                                                   "syntax.constant",
                                                   "syntax.type",
                                                   "syntax.function",
                                                   "syntax.operator",
                                                   "syntax.punctuation",
                                                   "syntax.variable",
                                                   "syntax.text",
                                                   "diff.gutter",
                                                   "categorical.amber.text",
                                                   "categorical.blue.text",
                                                   "categorical.coral.text",
                                                   "categorical.green.text",
                                                   "categorical.neutral.text",
                                                   "categorical.sky.text",
                                                   "diff.hunk.text"};
  for (auto name : kSchemes) {
    Scheme scheme(name);
    for (auto ground_role : kGrounds) {
      // The text is blended over this ground before the two are compared, because a translucent
      // text colour takes on some of what lies under it.
      auto ground = scheme.ground(ground_role);
      for (auto text : texts) {
        EXPECT_GE(contrast(over(scheme.role(text), ground), ground), 4.5)
            << name << ": " << text << " on " << ground_role;
      }
    }
  }
}

TEST(Contrast, TextRolesAreReadableOnTheirOwnTints) {
  struct Pair {
    std::string_view text, fill;
  };
  constexpr std::array<Pair, 10> pairs{{{"diff.add.text", "diff.add.background"},
                                        {"diff.remove.text", "diff.remove.background"},
                                        {"diff.hunk.text", "diff.hunk.background"},
                                        {"categorical.amber.text", "categorical.amber.soft"},
                                        {"categorical.blue.text", "categorical.blue.soft"},
                                        {"categorical.coral.text", "categorical.coral.soft"},
                                        {"categorical.green.text", "categorical.green.soft"},
                                        {"categorical.neutral.text", "categorical.neutral.soft"},
                                        {"categorical.sky.text", "categorical.sky.soft"},
                                        {"toast.text", "toast.fill"}}};
  for (auto name : kSchemes) {
    Scheme scheme(name);
    for (const auto& [text, fill] : pairs) {
      // A scheme may lack a text role and is then passed over; if it has the role, it must have
      // the fill as well.
      if (!scheme.has(text)) continue;
      // A tint may be translucent, so it is laid on the panel first and the text on the outcome.
      auto ground = over(scheme.role(fill), scheme.ground("bg.panel"));
      EXPECT_GE(contrast(over(scheme.role(text), ground), ground), 4.5)
          << name << ": " << text << " on " << fill;
    }
  }
}

// Parses the theme's JSON anew at each call and returns it by value, so a test that keeps
// references into it must hold the result in a variable of its own.
json::Value components() { return must(json::parse(zarno().component_styles)).at("components"); }

// The initials of a face are drawn in a category's text colour on its soft fill, and a face sits
// on every surface and on a selected mail row: every category the palette has, not only those
// named above, in both schemes.
TEST(Contrast, InitialsAreReadableOnEveryCategoryWhereverAFaceSits) {
  // Declared without a reference so that the fill is copied out of the temporary document, which
  // is gone after this statement.
  const auto selected = components().at("row").at("mail").at("selected").at("fill");
  for (auto name : kSchemes) {
    Scheme scheme(name);
    std::vector<Rgb> grounds;
    for (auto ground_role : kGrounds) grounds.push_back(scheme.ground(ground_role));
    // The selected fill may be a plain role name or a pair of light and dark colours; the name is
    // looked up in the palette, the pair gives this scheme's side.
    const auto row =
        selected.is_string() ? scheme.role(selected.as_string()) : *scheme.component(&selected);
    grounds.push_back(over(row, scheme.ground("bg.panel")));
    int categories = 0;
    for (const auto& role : name == "light" ? zarno().light : zarno().dark) {
      std::string_view text = role.name;
      if (!text.starts_with("categorical.") || !text.ends_with(".text")) continue;
      // Cuts the five characters of ".text" and adds the other ending: "categorical.blue.text"
      // becomes "categorical.blue.soft".
      const auto soft = std::string(text.substr(0, text.size() - 5)) + ".soft";
      ASSERT_TRUE(scheme.has(soft)) << name << ": " << text << " has no soft fill";
      ++categories;
      for (const auto& under : grounds) {
        const auto ground = over(scheme.role(soft), under);
        EXPECT_GE(contrast(over(scheme.role(text), ground), ground), 4.5) << name << ": " << text;
      }
    }
    // Without this count the test would pass with nothing measured if the roles were renamed and
    // the filter above matched none.
    EXPECT_GE(categories, 5) << name;
  }
}

// Every state of every component that has a text colour: the text over the state's fill, over
// the panel and over the window's background (and, for a segment, over its group as well).
TEST(Contrast, ComponentTextIsReadableInEveryState) {
  // "disabled" is not among these states; the muted text of disabled buttons has a test of its own
  // below.
  constexpr std::array<std::string_view, 5> states{"rest", "hover", "pressed", "focus", "selected"};
  auto families = components();
  for (auto name : kSchemes) {
    Scheme scheme(name);
    for (const auto& family : families.as_object()) {
      // A choice's label stands beside its mark, and a chart's labels below its columns and
      // their hover band, not on them.
      if (family.key() == "choice" || family.key() == "chart") continue;
      for (const auto& variant : family.value().as_object()) {
        // A family can hold plain values beside its variants, such as the ring-width of focus. A
        // colour pair is an object and gets past this line, but it has no state keys and so adds
        // no check.
        if (!variant.value().is_object()) continue;
        for (auto state_name : states) {
          auto* state = variant.value().as_object().if_contains(state_name);
          if (state == nullptr || !state->is_object()) continue;
          auto text = scheme.component(state->as_object().if_contains("text"));
          if (!text) continue;
          for (auto ground_role : {"bg.panel", "bg.app"}) {
            auto ground = scheme.ground(ground_role);
            // The group's fill goes down before the segment's own, as the order of blending
            // decides the colour that the text ends up on.
            if (family.key() == "segmented") {
              if (auto group =
                      scheme.component(&families.at("segmented").at("group").at("rest").at("fill")))
                ground = over(*group, ground);
            }
            // A state without a fill leaves its text directly on the ground built so far.
            if (auto fill = scheme.component(state->as_object().if_contains("fill")))
              ground = over(*fill, ground);
            EXPECT_GE(contrast(over(*text, ground), ground), 4.5)
                << name << ": " << std::string_view(family.key()) << " "
                << std::string_view(variant.key()) << " " << state_name << " on " << ground_role;
          }
        }
      }
    }
  }
}

// A disabled button is told apart from an enabled one in both schemes: an emphasised button, whose
// strong fill would still look pressable when only faded, takes the neutral control colours.
TEST(Contrast, ADisabledEmphasisedButtonLosesItsEmphasis) {
  const auto families = components();
  const auto& buttons = families.at("button").as_object();
  for (auto name : kSchemes) {
    Scheme scheme(name);
    // The resting fill of the default button is the yardstick for neutral.
    const auto neutral = scheme.component(&buttons.at("default").at("rest").at("fill"));
    ASSERT_TRUE(neutral) << name;
    for (auto variant : {"primary", "danger", "success"}) {
      const auto& states = buttons.at(variant).as_object();
      ASSERT_TRUE(states.contains("disabled")) << variant;
      const auto rest = scheme.component(&states.at("rest").at("fill"));
      const auto disabled = scheme.component(states.at("disabled").as_object().if_contains("fill"));
      ASSERT_TRUE(rest && disabled) << name << " " << variant;
      const auto ground = scheme.ground("bg.panel");
      // Contrast serves as a distance here: the disabled fill must be closer in lightness to the
      // neutral fill than the variant's resting fill is.
      EXPECT_LT(contrast(over(*disabled, ground), over(*neutral, ground)),
                contrast(over(*rest, ground), over(*neutral, ground)))
          << name << " " << variant;
      // The disabled fill must also hardly stand out from the panel; a ratio of 1 would mean no
      // difference in lightness at all.
      EXPECT_LT(contrast(over(*disabled, ground), ground), 1.5) << name << " " << variant;
    }
  }
}

// Every disabled button, the default one with its frame among them, lies flat and speaks in the
// muted text colour, as an emphasised one does: none keeps the lift or the words of a button that
// can be pressed.
TEST(Contrast, EveryDisabledButtonLiesFlatAndMuted) {
  const auto families = components();
  for (auto name : kSchemes) {
    Scheme scheme(name);
    const auto ground = scheme.ground("bg.panel");
    for (const auto& variant : families.at("button").as_object()) {
      const auto* disabled = variant.value().as_object().if_contains("disabled");
      ASSERT_TRUE(disabled && disabled->is_object()) << std::string_view(variant.key());
      const auto& state = disabled->as_object();
      // The state has to say "none" itself; a missing elevation fails the test.
      const auto* elevation = state.if_contains("elevation");
      EXPECT_TRUE(elevation && elevation->is_string() && elevation->as_string() == "none")
          << name << " " << std::string_view(variant.key());
      const auto text = scheme.component(state.if_contains("text"));
      ASSERT_TRUE(text) << name << " " << std::string_view(variant.key());
      // A ratio of 1 means equal luminance. The exact comparison holds when both sides come from
      // the same hex text, as they then go through the same arithmetic.
      EXPECT_EQ(contrast(over(*text, ground), over(scheme.role("fg.muted"), ground)), 1.0)
          << name << " " << std::string_view(variant.key());
    }
  }
}

TEST(Contrast, TheFocusRingStandsOutFromEverySurface) {
  auto focus = components().at("focus");
  EXPECT_GE(focus.at("ring-width").to_number<double>(), 2.0);
  for (auto name : kSchemes) {
    Scheme scheme(name);
    // The edge of a focused field is held to the same limit as the ring.
    for (auto key : {"ring-color", "field-edge"}) {
      auto ring = scheme.component(&focus.at(key));
      ASSERT_TRUE(ring) << key;
      for (auto ground_role : kGrounds) {
        auto ground = scheme.ground(ground_role);
        EXPECT_GE(contrast(over(*ring, ground), ground), 3.0)
            << name << ": " << key << " on " << ground_role;
      }
    }
  }
}

}  // namespace
}  // namespace zarno::theme
