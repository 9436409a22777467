#pragma once

#include <optional>
#include <string_view>

#include <gtk/gtk.h>

// A button's design variant. Main thread only.
namespace ravu::native::kinds {

// Gives the button the class "ravu-button-" and the variant when the design has a button of that
// variant, taking away the class of the variant it had before; none only takes it away.
void set_button_variant(GtkWidget* button, std::optional<std::string_view> variant);

}  // namespace ravu::native::kinds
