/*
 * Builds the "design" operation from the design that the native windows share, and passes the
 * desktop's dark setting on to observers. set_design drops a malformed accent, writes the custom
 * theme's fonts to the cache, stores the result of DesignState::make under the shared mutex, then
 * marks the known windows for a flush. design_op does no preparation of its own: it reads the font
 * paths and parsed component styles that make left in the state. The dark setting takes a separate
 * path, through one process-wide record with its own mutex that the host's call changes.
 */
#include "ravu/core/ui/design.hpp"

#include <array>
#include <cmath>
#include <format>
#include <mutex>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "platform/src/crypto.hpp"
#include "platform/src/hex.hpp"
#include "platform/src/log.hpp"
#include "platform/src/utf8.hpp"
#include "ravu/core/ui/native_ui.hpp"
#include "ravu/core/ui/state.hpp"

namespace ravu::ui {

namespace json = platform::json;
namespace log = platform::log;

namespace {

// A constexpr counterpart of MetricRole: with string_view names the table below needs no
// allocation.
struct DefaultMetric {
  std::string_view name;
  double value;
};

// The base of every native-mode design.
constexpr std::array<DefaultMetric, 33> kNativeMetrics{{
    {"gap.none", 0},          {"gap.tight", 6},        {"gap.header", 12},
    {"gap.row", 12},          {"gap.control", 6},      {"gap.section", 18},
    {"icon.small", 16},       {"icon.medium", 18},     {"app-icon.logo", 48},
    {"window.inset-x", 12},   {"window.inset-top", 6}, {"window.inset-bottom", 12},
    {"control.gap", 6},       {"list.padding", 6},     {"list.empty-padding", 24},
    {"row.padding-x", 12},    {"row.padding-y", 6},    {"tile.size", 32},
    {"banner.padding-x", 12}, {"banner.padding-y", 6}, {"dialog.width", 460},
    {"dialog.padding", 18},   {"dialog.gap", 12},      {"dialog.actions-gap", 6},
    {"unread.size", 7},       {"avatar.tiny", 20},     {"avatar.small", 24},
    {"avatar.medium", 32},    {"image.icon", 24},      {"image.small", 40},
    {"image.large", 200},     {"badge.padding-x", 6},  {"badge.padding-y", 2},
}};

// Sent in both modes, because design_op stores it before it looks at the mode. A metric of this
// name in the design replaces the 88.
constexpr std::string_view kPopoverTop = "popover.window-top";
constexpr double kPopoverTopValue = 88;

// Prefixes of the design metrics that native mode forwards beside the defaults.
constexpr std::array<std::string_view, 4> kNativePrefixes{"width.", "height.", "icon-size.",
                                                          "native."};

// JSON has no form for NaN or infinity, so a non-finite measure goes out as null and the rest of
// the operation stays valid.
json::Value number(double value) { return std::isfinite(value) ? json::Value(value) : nullptr; }

// Roles are assigned by name, so of two roles with one name the later wins: "a" 12 followed by "a"
// 16 sends 16.
json::Object metric_map(const std::vector<MetricRole>& roles) {
  json::Object out;
  for (const auto& role : roles) out[role.name] = number(role.value);
  return out;
}

// Returns a copy because the parsed document is shared and const. A null document, a document that
// is not an object and an absent member all give JSON null, so callers need no check before the
// call.
json::Value copy_member(const json::Value* document, std::string_view name) {
  auto* object = document ? document->if_object() : nullptr;
  auto* member = object ? object->if_contains(name) : nullptr;
  return member ? *member : json::Value();
}

// The member names tell the two forms apart: a fixed colour has "rgba" alone, a desktop colour has
// "system", "alpha" and "fallback".
json::Object theme_value(const std::vector<ThemeRole>& palette) {
  json::Object out;
  for (const auto& role : palette) {
    json::Object value;
    if (auto* rgba = std::get_if<ThemeRole::Rgba>(&role.value)) {
      value["rgba"] = rgba->colour;
    } else {
      const auto& system = std::get<ThemeRole::System>(role.value);
      value["system"] = system.name;
      value["alpha"] = number(system.alpha);
      value["fallback"] = system.fallback;
    }
    out[role.name] = std::move(value);
  }
  return out;
}

// Takes a span so that the fixed view box array and the point vectors share one conversion.
json::Array numbers(std::span<const double> values) {
  json::Array out;
  for (double value : values) out.push_back(number(value));
  return out;
}

// Writes one form per glyph: a flag set to true for the three forms without data, or the drawing
// members for Shapes.
json::Object spinner_value(const SpinnerGlyph& glyph) {
  json::Object out;
  out["minSize"] = number(glyph.min_size);
  if (std::holds_alternative<SpinnerGlyph::WorkingRing>(glyph.form)) {
    out["workingRing"] = true;
  } else if (std::holds_alternative<SpinnerGlyph::BreathingRing>(glyph.form)) {
    out["breathingRing"] = true;
  } else if (std::holds_alternative<SpinnerGlyph::PulseDot>(glyph.form)) {
    out["pulseDot"] = true;
  } else {
    // Shapes is the one alternative left here. A form added to the variant needs its own branch
    // above, or this std::get throws.
    const auto& shapes = std::get<SpinnerGlyph::Shapes>(glyph.form);
    out["viewBox"] = numbers(shapes.view_box);
    out["period"] = number(shapes.period);
    out["restOpacity"] = number(shapes.rest_opacity);
    json::Array list;
    for (const auto& shape : shapes.shapes) {
      json::Object item;
      item["points"] = numbers(shape.points);
      if (shape.fill) {
        json::Object fill;
        fill["light"] = shape.fill->first;
        fill["dark"] = shape.fill->second;
        item["fill"] = std::move(fill);
      } else {
        // "fill" is therefore either a string or an object with "light" and "dark", and a reader
        // of the operation has to accept both.
        item["fill"] = "current";
      }
      item["opacity"] = number(shape.opacity);
      list.push_back(std::move(item));
    }
    out["shapes"] = std::move(list);
  }
  return out;
}

// `fonts` holds the paths of files already written; style.fonts holds the raw bytes and is not
// read here. `components` may be null, as it is when the theme's component styles did not parse.
json::Object appearance_style_value(const AppearanceStyle& style,
                                    const std::vector<std::string>& fonts,
                                    const json::Value* components) {
  json::Object out;
  json::Array font_list;
  for (const auto& path : fonts) font_list.emplace_back(path);
  out["fonts"] = std::move(font_list);
  json::Object typography;
  for (const auto& role : style.typography) {
    json::Object value;
    json::Array families;
    for (const auto& family : role.families) families.emplace_back(family);
    value["fontFamily"] = std::move(families);
    value["fontSize"] = number(role.size);
    value["fontWeight"] = role.weight;
    value["letterSpacing"] = number(role.letter_spacing);
    value["lineHeight"] = number(role.line_height);
    typography[role.name] = std::move(value);
  }
  out["typography"] = std::move(typography);
  json::Object radius;
  radius["control"] = number(style.control_radius);
  radius["row"] = number(style.row_radius);
  radius["surface"] = number(style.surface_radius);
  // Runs after the three fixed radii, so a role may replace one of them: a row_radius of 8 with a
  // role "row" of 10 sends 10.
  for (const auto& role : style.radius_roles) radius[role.name] = number(role.value);
  out["radius"] = std::move(radius);
  json::Object opacity;
  opacity["disabled"] = number(style.disabled_opacity);
  out["opacity"] = std::move(opacity);
  json::Array spinner;
  for (const auto& glyph : style.spinner) spinner.push_back(spinner_value(glyph));
  out["spinner"] = std::move(spinner);
  // Both members are written even when the theme lacks them, as null. "cursor" below is instead
  // left out when unset.
  out["elevations"] = copy_member(components, "elevations");
  out["components"] = copy_member(components, "components");
  if (style.pointer_cursor) {
    json::Object cursor;
    cursor["pressable"] = "link";
    out["cursor"] = std::move(cursor);
  }
  return out;
}

// `member` selects the "phone" or "touch" part of the component styles, which goes out under
// "components". When that part is absent the key is left out, not sent as null.
json::Object overrides_value(const ThemeOverrides& overrides, const json::Value* components,
                             std::string_view member) {
  json::Object out;
  out["fontSizes"] = metric_map(overrides.font_sizes);
  out["lineHeights"] = metric_map(overrides.line_heights);
  out["metrics"] = metric_map(overrides.metrics);
  auto* object = components ? components->if_object() : nullptr;
  if (auto* found = object ? object->if_contains(member) : nullptr) out["components"] = *found;
  return out;
}

std::string_view scheme_name(AppearanceScheme scheme) {
  switch (scheme) {
    case AppearanceScheme::light: return "light";
    case AppearanceScheme::dark: return "dark";
    // Leaves the switch so that `system`, and a value outside the enumeration, share the return
    // below.
    case AppearanceScheme::system: break;
  }
  return "system";
}

}  // namespace

// The length is tested first, so an empty text never reaches colour[0]. "#1a2b3cff" passes in
// either letter case; "#1a2b3c" fails because the alpha digits are required.
bool Accent::is_valid(std::string_view colour) {
  return colour.size() == 9 && colour[0] == '#' &&
         std::ranges::all_of(colour.substr(1), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

std::string Accent::debug() const {
  return std::format("Accent {{ light: {}, dark: {} }}", platform::quoted(light),
                     platform::quoted(dark));
}

// Native mode, and a custom design without a theme, leave component_styles null. So does a parse
// failure, after which the theme's other values still apply.
DesignState DesignState::make(NativeDesign design, std::vector<std::string> fonts) {
  DesignState state;
  state.fonts = std::make_shared<const std::vector<std::string>>(std::move(fonts));
  if (auto* custom = std::get_if<NativeDesign::Custom>(&design.mode); custom && custom->theme) {
    auto parsed = json::parse(custom->theme->component_styles);
    if (parsed) {
      state.component_styles = std::make_shared<const json::Value>(std::move(*parsed));
    } else {
      log::error(kTarget, "custom theme component styles are not JSON",
                 {{"theme", custom->theme->name}, {"error", parsed.error().text()}});
    }
  }
  // `custom` points into `design`, so this move must follow its last use.
  state.design = std::move(design);
  return state;
}

// `state.fonts` is dereferenced without a check, so the state must come from make or have its font
// list set otherwise. component_styles may be null.
json::Object design_op(const DesignState& state) {
  json::Object op;
  op["op"] = "design";
  json::Array fonts;
  for (const auto& path : *state.fonts) fonts.emplace_back(path);
  op["fonts"] = std::move(fonts);
  json::Object values;
  values[kPopoverTop] = kPopoverTopValue;
  if (auto* native = std::get_if<NativeDesign::Native>(&state.design.mode)) {
    op["mode"] = "native";
    for (const auto& metric : kNativeMetrics) values[metric.name] = metric.value;
    for (const auto& metric : native->metrics) {
      // Native mode keeps its own layout: apart from the popover value, a design metric passes
      // only by prefix. "width.x" is sent, while "dialog.width" does not start with "width." and
      // so stays at the default 460.
      bool kept = metric.name == kPopoverTop ||
                  std::ranges::any_of(kNativePrefixes, [&](std::string_view prefix) {
                    return metric.name.starts_with(prefix);
                  });
      if (kept) values[metric.name] = number(metric.value);
    }
    json::Object metrics;
    metrics["values"] = std::move(values);
    op["metrics"] = std::move(metrics);
    // With no accent the key is left out altogether. The colours are not checked here; set_design
    // has done that.
    if (native->accent) {
      json::Object accent;
      accent["light"] = native->accent->light;
      accent["dark"] = native->accent->dark;
      op["accent"] = std::move(accent);
    }
    return op;
  }
  const auto& custom = std::get<NativeDesign::Custom>(state.design.mode);
  // Stands in for a missing theme, so the operation keeps its full structure with empty palettes
  // and default style values. It is static because `theme` refers to it.
  static const CustomTheme kEmpty;
  const auto& theme = custom.theme ? *custom.theme : kEmpty;
  const auto* components = state.component_styles.get();
  op["mode"] = "custom";
  json::Object appearance;
  appearance["scheme"] = scheme_name(custom.scheme);
  appearance["light"] = theme_value(theme.light);
  appearance["dark"] = theme_value(theme.dark);
  appearance["style"] = appearance_style_value(theme.style, *state.fonts, components);
  op["appearance"] = std::move(appearance);
  for (const auto& metric : theme.metrics) {
    // Mirror of the native filter: metrics meant for native mode are held back, and the rest may
    // replace the popover value.
    if (!metric.name.starts_with("native.")) values[metric.name] = number(metric.value);
  }
  json::Object metrics;
  // The values are sent unscaled with the factor beside them; nothing here multiplies the two.
  metrics["scale"] = number(custom.scale);
  metrics["values"] = std::move(values);
  op["metrics"] = std::move(metrics);
  op["phone"] = overrides_value(theme.phone, components, "phone");
  op["touch"] = overrides_value(theme.touch, components, "touch");
  return op;
}

platform::Result<std::string> write_font(const persistence::PersistenceManager& persistence,
                                         const FontFile& font) {
  // The name comes from the content, so two fonts with equal bytes and extension share one file,
  // and a changed font gets a new path instead of overwriting the old file.
  auto digest = platform::hex::encode(platform::crypto::sha256(font.bytes));
  std::string_view name = font.file_name;
  auto dot = name.rfind('.');
  std::string_view extension;
  // Takes the text after the last dot: "a.b.ttf" gives "ttf". Without a dot, or when that text is
  // not UTF-8, the extension stays empty and the file name ends in a dot.
  if (dot != std::string_view::npos && platform::utf8::valid(name.substr(dot + 1))) {
    extension = name.substr(dot + 1);
  }
  auto target = TRY(persistence.resolve_path(persistence::PersistenceRoot::cache,
                                             std::format("fonts/{}.{}", digest, extension)));
  std::error_code error;
  // The overload with an error code does not throw; if the check itself fails the file counts as
  // absent and a write is tried.
  if (!std::filesystem::exists(target, error)) {
    std::ostringstream thread;
    thread << std::this_thread::get_id();
    // Process and thread id together keep concurrent writers apart, and appending them to the
    // target puts the temporary file in the same directory.
    auto temporary = target;
    temporary += std::format(".{}.{}.tmp", ::getpid(), thread.str());
    auto written = persistence::write_through(target, temporary, font.bytes);
    // A failed write still counts as success if the target exists by now: another writer got there
    // first, and the digest in the name stands for the same bytes.
    if (!written && !std::filesystem::exists(target, error))
      return std::unexpected(written.error());
  }
  auto text = target.string();
  // The path travels as a JSON string in the "design" operation, and JSON text has to be UTF-8.
  if (!platform::utf8::valid(text)) return platform::fail("cache path is not UTF-8");
  return text;
}

// Replaces the design for the windows. An accent needs both colours well formed; one bad colour
// drops the pair, and the design goes on without an accent.
void NativeUi::set_design(NativeDesign design) {
  if (auto* native = std::get_if<NativeDesign::Native>(&design.mode); native && native->accent) {
    if (!Accent::is_valid(native->accent->light) || !Accent::is_valid(native->accent->dark)) {
      log::error(kTarget, "native UI accent is not #rrggbbaa",
                 {{"accent", native->accent->debug()}});
      native->accent.reset();
    }
  }
  // Begins with the base fonts so they are kept under each design. A font that cannot be written
  // is logged and skipped, and the others still load. The file work is done before the mutex is
  // taken.
  std::vector<std::string> fonts = shared_->base_fonts;
  if (auto* custom = std::get_if<NativeDesign::Custom>(&design.mode); custom && custom->theme) {
    for (const auto& font : custom->theme->style.fonts) {
      auto path = write_font(shared_->persistence, font);
      if (path) {
        fonts.push_back(std::move(*path));
      } else {
        log::error(kTarget, "native UI font file unavailable",
                   {{"font", font.file_name}, {"error", path.error().text()}});
      }
    }
  }
  std::vector<owner::WindowOwner> owners;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->state.design = DesignState::make(std::move(design), std::move(fonts));
    // Copies the owners under the same lock that replaces the design, because the window map may
    // change once the lock is released.
    for (const auto& [owner, window] : shared_->state.windows) owners.push_back(owner);
  }
  for (const auto& owner : owners) {
    if (!shared_->framework->is_window_live(owner)) {
      log::debug(kTarget, "native view change dropped for a closed window generation",
                 {{"window", owner.label}, {"generation", owner.generation}});
      continue;
    }
    std::unique_lock lock(shared_->mutex);
    // Looked up afresh, since the window may have closed between the copy of the owners and this
    // lock.
    auto* window = shared_->window(owner);
    if (window == nullptr) {
      log::debug(kTarget, "native view change dropped after its retained tree closed",
                 {{"window", owner.label}, {"generation", owner.generation}});
      continue;
    }
    window->design_pending = true;
    bool schedule = mark_for_flush(*window);
    // Released first, so schedule_flush runs without the shared mutex held. mark_for_flush has
    // already decided, under the lock, whether a flush needs scheduling.
    lock.unlock();
    if (schedule) schedule_flush(shared_, owner);
  }
}

namespace {

// The mutex guards the three other members. `dark` starts as false, so a first report of light
// changes nothing and calls no observer.
struct EffectiveScheme {
  std::mutex mutex;
  bool dark = false;
  std::vector<std::shared_ptr<const SchemeObserver>> observers;
  // Where an observer's exception is reported: the diagnostics of the latest runtime.
  std::shared_ptr<UiDiagnostics> diagnostics;
};

// A function-local static is initialised on first use, even with several threads calling, so the
// host may report before anything in the application has touched the record.
EffectiveScheme& effective_scheme() {
  static EffectiveScheme scheme;
  return scheme;
}

}  // namespace

// Registering does not call the observer with the present setting; a caller that needs it reads
// effective_scheme_dark().
void observe_effective_scheme(std::shared_ptr<const SchemeObserver> observer) {
  auto& scheme = effective_scheme();
  std::lock_guard lock(scheme.mutex);
  scheme.observers.push_back(std::move(observer));
}

void report_scheme_panics_to(std::shared_ptr<UiDiagnostics> diagnostics) {
  auto& scheme = effective_scheme();
  std::lock_guard lock(scheme.mutex);
  scheme.diagnostics = std::move(diagnostics);
}

bool effective_scheme_dark() {
  auto& scheme = effective_scheme();
  std::lock_guard lock(scheme.mutex);
  return scheme.dark;
}

}  // namespace ravu::ui

extern "C" void ravu_ui_effective_scheme_changed(int dark_flag) try {
  auto& scheme = ravu::ui::effective_scheme();
  // Drops the upper bytes before the test: 256 has a low byte of 0 and means light, 257 means
  // dark.
  bool dark = static_cast<unsigned char>(dark_flag) != 0;
  std::vector<std::shared_ptr<const ravu::ui::SchemeObserver>> observers;
  std::shared_ptr<ravu::ui::UiDiagnostics> diagnostics;
  {
    std::lock_guard lock(scheme.mutex);
    // A repeated report of the same setting ends here, so observers hear of changes alone.
    if (scheme.dark == dark) return;
    scheme.dark = dark;
    // Observers run on this copy after the lock is released. One that calls
    // effective_scheme_dark() or adds an observer would otherwise lock a non-recursive mutex
    // again; an observer added meanwhile waits for the next change.
    observers = scheme.observers;
    diagnostics = scheme.diagnostics;
  }
  for (const auto& observer : observers) {
    // Each call has its own try, so an observer that throws does not keep the later ones from
    // being told.
    try {
      (*observer)(dark);
    } catch (...) {
      if (diagnostics)
        diagnostics->report_panic("effective scheme callback", std::current_exception());
      platform::log::error(ravu::ui::kTarget, "an effective scheme callback panicked",
                           {{"dark", dark}});
    }
  }
} catch (...) {  // NOLINT(bugprone-empty-catch)
  // Nothing of a fault here may cross into the native host; observers report their own.
}
