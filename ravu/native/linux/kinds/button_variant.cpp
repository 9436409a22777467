/*
 * Swaps the single variant class a button carries. The class last added is stored as a string on
 * the widget itself, so the next call knows which one to take away.
 */
#include "ravu/native/linux/kinds/button_variant.hpp"

#include <format>
#include <string>

#include "ravu/native/linux/style/queries.hpp"

namespace ravu::native::kinds {

namespace {

constexpr const char* kVariantKey = "ravu-button-variant";

}  // namespace

void set_button_variant(GtkWidget* button, std::optional<std::string_view> variant) {
  auto* previous = static_cast<const char*>(g_object_get_data(G_OBJECT(button), kVariantKey));
  std::string wanted;
  if (variant && style::component("button", *variant) != nullptr)
    wanted = std::format("ravu-button-{}", *variant);
  if (previous != nullptr && wanted == previous) return;
  // Comes before the data is replaced, because setting the key again frees the string `previous`
  // points to.
  if (previous != nullptr) gtk_widget_remove_css_class(button, previous);
  if (wanted.empty()) {
    g_object_set_data(G_OBJECT(button), kVariantKey, nullptr);
    return;
  }
  gtk_widget_add_css_class(button, wanted.c_str());
  g_object_set_data_full(G_OBJECT(button), kVariantKey, g_strdup(wanted.c_str()), g_free);
}

}  // namespace ravu::native::kinds
