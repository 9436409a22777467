#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>

namespace ravu::native::nodes {
class UiState;
}

// The one style sheet of all native UI windows: a fixed base sheet followed by the rules that the
// design documents, the effective scheme and the desktop accent colour give. Widgets only carry
// "ravu-" classes; this sheet gives them their sizes, colours and fonts. Main thread only.
namespace ravu::native::style {

// The whole sheet for the design in force, as it would be loaded now.
std::string build_sheet();

// What the host does when the desktop changes under the sheet.
struct StyleHooks {
  // Refreshes every mounted node tree after the sheet was rebuilt.
  std::function<void()> restyle;
  // Re-synchronises every native window's header bar.
  std::function<void()> sync_bars;
};

// Creates the shared provider for the window's display, empty until the first rebuild; from then
// on follows the desktop's dark setting and accent colour (rebuild, then `restyle`) and its
// decoration layout (`sync_bars`). Reports the desktop's dark setting to the runtime. Nothing when
// the provider exists already.
void ensure_css(GtkWidget* window, StyleHooks hooks);
// The same for the first UI state: restyles every tree and synchronises every state's bars.
void ensure_css(nodes::UiState& state);

// Whether the provider exists.
bool css_ready();

// Loads a freshly built sheet into the provider, replacing the last one; nothing without one.
void rebuild_css();

// Removes the provider from its display, stops following the desktop and forgets the design
// documents: the last native UI window has gone.
void release_css();

}  // namespace ravu::native::style
