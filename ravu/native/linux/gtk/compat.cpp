#include "ravu/native/linux/gtk/compat.hpp"

#include <librsvg/rsvg.h>

#include "ravu/native/linux/gtk/owned.hpp"

namespace ravu::gtk {
namespace {

constexpr const char* accessible_id_key = "ravu-accessible-id";

struct DestroySurface {
  void operator()(cairo_surface_t* surface) const noexcept { cairo_surface_destroy(surface); }
};
struct DestroyCairo {
  void operator()(cairo_t* cairo) const noexcept { cairo_destroy(cairo); }
};

}  // namespace

bool reduced_motion() {
  auto* settings = gtk_settings_get_default();
  if (settings == nullptr) return false;
  // Newer GTK names the setting; older ones know nothing of it, which means "not reduced".
  constexpr const char* name = "gtk-interface-reduced-motion";
  auto* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(settings), name);
  if (spec == nullptr) return false;
  GValue value = G_VALUE_INIT;
  g_value_init(&value, spec->value_type);
  g_object_get_property(G_OBJECT(settings), name, &value);
  bool reduced = G_VALUE_HOLDS_ENUM(&value)      ? g_value_get_enum(&value) != 0
                 : G_VALUE_HOLDS_BOOLEAN(&value) ? g_value_get_boolean(&value) != FALSE
                                                 : false;
  g_value_unset(&value);
  return reduced;
}

std::optional<bool> toplevel_can([[maybe_unused]] GdkToplevel* toplevel,
                                 [[maybe_unused]] Capability capability) {
#if GTK_CHECK_VERSION(4, 20, 0)
  auto capabilities = gdk_toplevel_get_capabilities(toplevel);
  switch (capability) {
    case Capability::minimize: return (capabilities & GDK_TOPLEVEL_CAPABILITIES_MINIMIZE) != 0;
    case Capability::maximize: return (capabilities & GDK_TOPLEVEL_CAPABILITIES_MAXIMIZE) != 0;
    case Capability::fullscreen: return (capabilities & GDK_TOPLEVEL_CAPABILITIES_FULLSCREEN) != 0;
  }
#endif
  return std::nullopt;
}

void set_accessible_id(GtkWidget* widget, std::string_view id) {
  g_object_set_data_full(G_OBJECT(widget), accessible_id_key, g_strndup(id.data(), id.size()),
                         g_free);
}

std::string accessible_id(GtkWidget* widget) {
  auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), accessible_id_key));
  return id != nullptr ? std::string(id) : std::string();
}

Ref<GdkPaintable> svg_paintable(std::string_view document, int width, int height) {
  if (width <= 0 || height <= 0) return {};
  ErrorPtr error;
  auto handle = Ref<RsvgHandle>::adopt(rsvg_handle_new_from_data(
      reinterpret_cast<const guint8*>(document.data()), document.size(), out(error)));
  if (!handle) return {};
  std::unique_ptr<cairo_surface_t, DestroySurface> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  std::unique_ptr<cairo_t, DestroyCairo> cairo(cairo_create(surface.get()));
  RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
  if (!rsvg_handle_render_document(handle.get(), cairo.get(), &viewport, out(error))) return {};
  cairo.reset();
  cairo_surface_flush(surface.get());
  auto stride = cairo_image_surface_get_stride(surface.get());
  Bytes bytes(g_bytes_new(cairo_image_surface_get_data(surface.get()),
                          static_cast<gsize>(stride) * static_cast<gsize>(height)));
  // Cairo's ARGB32 is premultiplied and native-endian, which is GDK's default memory format.
  auto* texture = gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, bytes.get(),
                                         static_cast<gsize>(stride));
  return Ref<GdkPaintable>::adopt(GDK_PAINTABLE(texture));
}

std::optional<std::pair<double, double>> svg_intrinsic_size(std::string_view document) {
  ErrorPtr error;
  auto handle = Ref<RsvgHandle>::adopt(rsvg_handle_new_from_data(
      reinterpret_cast<const guint8*>(document.data()), document.size(), out(error)));
  if (!handle) return std::nullopt;
  double width = 0, height = 0;
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height))
    return std::pair{width, height};
  gboolean has_viewbox = FALSE;
  RsvgRectangle viewbox{};
  rsvg_handle_get_intrinsic_dimensions(handle.get(), nullptr, nullptr, nullptr, nullptr,
                                       &has_viewbox, &viewbox);
  if (!has_viewbox) return std::nullopt;
  return std::pair{viewbox.width, viewbox.height};
}

}  // namespace ravu::gtk
