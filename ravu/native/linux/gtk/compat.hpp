#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <gtk/gtk.h>

#include "ravu/native/linux/gtk/object.hpp"

// What the oldest supported GTK (4.18) lacks, in one place, each with the answer the host gives
// there. Main thread only.
namespace ravu::gtk {

// Whether the desktop asks for reduced motion. Without such a setting the answer is no.
bool reduced_motion();

// A window-manager capability of a toplevel surface.
enum class Capability { minimize, maximize, fullscreen };

// Whether the toplevel offers the capability; nothing when GTK cannot tell.
std::optional<bool> toplevel_can(GdkToplevel* toplevel, Capability capability);

// The identifier by which tools find a widget. It is kept on the widget itself.
void set_accessible_id(GtkWidget* widget, std::string_view id);
// The identifier set above, or "" for none.
std::string accessible_id(GtkWidget* widget);

// A paintable that draws the SVG document at the given size in pixels; empty when the document
// does not parse.
Ref<GdkPaintable> svg_paintable(std::string_view document, int width, int height);

// The size in pixels that the SVG document asks for (its width and height, else its view box);
// none when it does not parse or names no size. Any thread.
std::optional<std::pair<double, double>> svg_intrinsic_size(std::string_view document);

// The themed icon of a person without a picture.
inline constexpr const char* default_avatar_icon = "avatar-default-symbolic";

// GTK 4.18 answers a screen reader's question of where a label's characters lie from the label's
// text layout without making one, and crashes when the label has none: after its text or its
// attributes changed, until it is next laid out, which a label hidden then is not. From this call
// on, a label makes its layout again as it is shown and after each change once shown, before the
// main loop answers anything less urgent (the accessibility bus among it). Once per process; a
// second call does nothing.
void keep_label_layouts();

// Makes the layouts of the labels changed since the loop last turned now. The loop takes every
// source of one priority in the same turn: a question from the bus taken in the turn that changed
// a label, after the change, would still find no layout. Whoever changes labels from such a source
// calls this once its changes are whole.
void remake_lost_layouts();

// GTK 4.18 cannot isolate a snapshot node from its surroundings; kinds draw without isolation.

}  // namespace ravu::gtk
