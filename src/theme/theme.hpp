#pragma once

#include <memory>

#include "platform/src/error.hpp"
#include "ravu/core/ui/design.hpp"

// Zarno's look: the desktop's own look with Zarno's spacing, or Zarno's own theme "zarno". The
// theme is data (palettes, typography, metrics, overrides and component styles) embedded in the
// program and read once; everything here may be called from any thread.
namespace zarno::theme {

// Which of the two looks the windows wear, as the appearance preference stores it.
enum class Look { native, zarno };

// Reads the theme from its data files. Fails only when the data is malformed, which is a fault
// of the program; the font files that the build did not find are left out.
Result<std::shared_ptr<const ravu::ui::CustomTheme>> load_theme();

// The theme "zarno", read on first use and kept for the life of the process.
const ravu::ui::CustomTheme& zarno();

// The size in pixels of the theme's body text: the desk's, or with `touch` the touch layout's.
double body_size(bool touch);

// The design of a look: the native look carries the theme's metrics and no accent; the theme
// comes at scale 1 with the preferred scheme, which the native look leaves to the desktop.
ravu::ui::NativeDesign design(Look look, ravu::ui::AppearanceScheme scheme);

}  // namespace zarno::theme
