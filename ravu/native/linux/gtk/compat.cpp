#include "ravu/native/linux/gtk/compat.hpp"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <librsvg/rsvg.h>

#include "ravu/native/linux/gtk/owned.hpp"
#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/gtk/source.hpp"

namespace ravu::gtk {
namespace {

constexpr const char* accessible_id_key = "ravu-accessible-id";

struct DestroySurface {
  void operator()(cairo_surface_t* surface) const noexcept { cairo_surface_destroy(surface); }
};
struct DestroyCairo {
  void operator()(cairo_t* cairo) const noexcept { cairo_destroy(cairo); }
};

constexpr const char* label_watch_key = "ravu-label-layout-watch";
constexpr const char* label_queued_key = "ravu-label-layout-queued";

// The labels that may have lost their layout since the main loop last turned.
struct LostLayouts {
  std::vector<WeakRef<GtkWidget>> labels;
  Source remake;
};

LostLayouts& lost_layouts() {
  static LostLayouts lost;
  return lost;
}

// Only a label within a window is in a reader's reach; one without is also how one on its way out
// looks.
bool placed(GtkWidget* label) { return gtk_widget_get_parent(label) != nullptr; }

void remake_layouts() {
  for (const auto& weak : std::exchange(lost_layouts().labels, {})) {
    auto label = weak.lock();
    if (!label) continue;
    g_object_set_data(G_OBJECT(label.get()), label_queued_key, nullptr);
    if (placed(label.get())) gtk_label_get_layout(GTK_LABEL(label.get()));
  }
}

// A label announces each change after making it, save its attributes, which it drops the layout
// for only after announcing them: the layout is made again once the change is whole, ahead of
// any request waiting at a lower priority.
void layout_may_be_lost(GtkWidget* label) {
  // A label changes several properties at once (its text, then its size and its accessible
  // name): it waits once.
  if (!placed(label) || g_object_get_data(G_OBJECT(label), label_queued_key) != nullptr) return;
  g_object_set_data(G_OBJECT(label), label_queued_key, GINT_TO_POINTER(1));
  auto& lost = lost_layouts();
  lost.labels.emplace_back(label);
  if (!lost.remake.active()) lost.remake = Source::idle(G_PRIORITY_HIGH, [] { remake_layouts(); });
}

gboolean label_mapped(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  auto* widget = count > 0 ? g_value_get_object(&values[0]) : nullptr;
  if (widget == nullptr || !GTK_IS_LABEL(widget)) return TRUE;
  if (g_object_get_data(G_OBJECT(widget), label_watch_key) == nullptr) {
    auto watch = std::make_unique<Connection>(Connection::connect(
        widget, "notify", [](GtkWidget* label, GParamSpec*) { layout_may_be_lost(label); }));
    g_object_set_data_full(G_OBJECT(widget), label_watch_key, watch.release(), [](gpointer data) {
      std::unique_ptr<Connection>(static_cast<Connection*>(data));
    });
  }
  // Its text may have been set, or changed while it was hidden, with no watch to see it.
  layout_may_be_lost(GTK_WIDGET(widget));
  return TRUE;
}

}  // namespace

void remake_lost_layouts() {
  if (!lost_layouts().remake.active()) return;
  lost_layouts().remake.cancel();
  remake_layouts();
}

void keep_label_layouts() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    // The signal is made with the widget class, which no widget may have needed yet.
    g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, label_mapped, nullptr,
                               nullptr);
  });
}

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
