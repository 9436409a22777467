#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/src/error.hpp"
#include "platform/src/json/value.hpp"
#include "ravu/core/security/persistence.hpp"
#include "ravu/core/ui/framework.hpp"

// The design that every native window shares: native mode (the toolkit's own look with layout
// metrics and an optional accent) or a custom theme. The records are plain values; a custom
// theme is static data that the application keeps for the life of the process.
namespace ravu::ui {

// A named length in pixels before scaling, such as "gap.row". The prefix "native." marks a
// metric meant for native mode only.
struct MetricRole {
  std::string name;
  double value = 0;
};

// An accent colour for each scheme, each "#" and 8 hexadecimal digits (red, green, blue, alpha).
struct Accent {
  std::string light;
  std::string dark;

  static bool is_valid(std::string_view colour);
  // "Accent { light: \"..\", dark: \"..\" }".
  std::string debug() const;
};

enum class AppearanceScheme { system, light, dark };

// A colour role of a palette: a colour text, or a desktop colour with a fallback and an alpha.
struct ThemeRole {
  struct Rgba {
    std::string colour;
  };
  struct System {
    std::string name;
    std::string fallback;
    double alpha = 1;
  };
  std::string name;
  std::variant<Rgba, System> value;
};

struct FontFile {
  std::string file_name;
  std::string_view bytes;
};

struct TypographyRole {
  std::string name;
  std::vector<std::string> families;
  double size = 0;
  double letter_spacing = 0;
  double line_height = 0;
  std::uint16_t weight = 400;
};

struct GlyphShape {
  std::vector<double> points;
  // Light and dark fill; none means the current text colour.
  std::optional<std::pair<std::string, std::string>> fill;
  double opacity = 1;
};

struct SpinnerGlyph {
  struct WorkingRing {};
  struct BreathingRing {};
  struct PulseDot {};
  struct Shapes {
    std::array<double, 4> view_box{};
    double period = 0;
    double rest_opacity = 0;
    std::vector<GlyphShape> shapes;
  };
  double min_size = 0;
  std::variant<WorkingRing, BreathingRing, PulseDot, Shapes> form;
};

struct AppearanceStyle {
  std::vector<FontFile> fonts;
  std::vector<TypographyRole> typography;
  std::vector<MetricRole> radius_roles;
  double control_radius = 0;
  double row_radius = 0;
  double surface_radius = 0;
  std::vector<SpinnerGlyph> spinner;
  double disabled_opacity = 0.5;
  bool pointer_cursor = false;
};

// Layout overrides for phone-sized layouts or for touch input.
struct ThemeOverrides {
  std::vector<MetricRole> font_sizes;
  std::vector<MetricRole> line_heights;
  std::vector<MetricRole> metrics;
};

struct CustomTheme {
  std::string name;
  std::vector<ThemeRole> light;
  std::vector<ThemeRole> dark;
  AppearanceStyle style;
  std::vector<MetricRole> metrics;
  ThemeOverrides phone;
  ThemeOverrides touch;
  // A JSON object; the runtime forwards its "elevations", "components", "phone" and "touch".
  std::string_view component_styles;
};

struct NativeDesign {
  struct Native {
    std::vector<MetricRole> metrics;
    std::optional<Accent> accent;
  };
  struct Custom {
    const CustomTheme* theme = nullptr;
    float scale = 1;
    AppearanceScheme scheme = AppearanceScheme::system;
  };
  std::variant<Native, Custom> mode;
};

// The design in force, with the font files written for it and its parsed component styles. The
// shared parts never change, so a copy is a cheap snapshot.
struct DesignState {
  std::shared_ptr<const std::vector<std::string>> fonts;
  std::shared_ptr<const platform::json::Value> component_styles;
  NativeDesign design;

  // Parses a custom theme's component styles; logs and keeps none when they are not JSON.
  static DesignState make(NativeDesign design, std::vector<std::string> fonts);
};

// The "design" operation of a batch for the design in force.
platform::json::Object design_op(const DesignState& state);

// Writes a font under the application's cache directory as "fonts/<sha-256>.<extension>" unless a
// file of that name is there already, and gives its path. Any thread may call it; concurrent
// writers, in this process or another, never share a temporary file.
platform::Result<std::string> write_font(const persistence::PersistenceManager& persistence,
                                         const FontFile& font);

// Called with the desktop's dark setting whenever it changes (see
// ravu_ui_effective_scheme_changed).
using SchemeObserver = std::function<void(bool dark)>;

// Adds an observer of the effective colour scheme for the life of the process.
void observe_effective_scheme(std::shared_ptr<const SchemeObserver> observer);

// Where an observer's exception is reported from now on (NativeUi sets its own diagnostics).
void report_scheme_panics_to(std::shared_ptr<UiDiagnostics> diagnostics);

// The desktop's dark setting as last reported by the host.
bool effective_scheme_dark();

}  // namespace ravu::ui

// The host reports the desktop's dark setting (only the low byte counts: 1 dark, 0 light); on the
// GTK main thread.
extern "C" void ravu_ui_effective_scheme_changed(int dark);
