/*
 * Keeps one process-wide CSS provider attached to a display and reacts to desktop changes.
 * ensure_css() attaches it and connects the signals, and rebuild_css() fills it. A dark or accent
 * change rebuilds the sheet and then restyles, while a decoration layout change only syncs the
 * bars. release_css() detaches it, after which ensure_css() can start afresh.
 */
#include <optional>

#include <adwaita.h>

#include "ravu/core/ui/design.hpp"
#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/nodes/node.hpp"
#include "ravu/native/linux/style/sheet.hpp"

namespace ravu::native::style {

namespace {

// Members are destroyed in reverse order, so the connections go before the hooks and the provider
// their handlers use.
struct Provider {
  gtk::Ref<GtkCssProvider> provider;
  gtk::Ref<GdkDisplay> display;
  StyleHooks hooks;
  gtk::Connection dark, accent, decoration_layout;
};

std::optional<Provider>& provider() {
  static std::optional<Provider> provider;
  return provider;
}

bool desktop_dark() { return adw_style_manager_get_dark(adw_style_manager_get_default()); }

void rebuild_and_restyle() {
  rebuild_css();
  // Copied first: a restyle may close the last window and so end the provider.
  auto restyle = provider() ? provider()->hooks.restyle : nullptr;
  if (restyle) restyle();
}

}  // namespace

// The first call wins: until release_css(), later calls return early and their window and hooks
// are ignored.
void ensure_css(GtkWidget* window, StyleHooks hooks) {
  auto& current = provider();
  if (current) return;
  auto* display = gtk_widget_get_display(window);
  auto* manager = adw_style_manager_get_default();
  current.emplace();
  current->provider = gtk::Ref<GtkCssProvider>::adopt(gtk_css_provider_new());
  current->display = gtk::Ref<GdkDisplay>::share(display);
  current->hooks = std::move(hooks);
  gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(current->provider.get()),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  current->dark = gtk::Connection::connect(manager, "notify::dark", [](GObject*, GParamSpec*) {
    ravu_ui_effective_scheme_changed(desktop_dark());
    rebuild_and_restyle();
  });
  current->accent = gtk::Connection::connect(manager, "notify::accent-color",
                                             [](GObject*, GParamSpec*) { rebuild_and_restyle(); });
  current->decoration_layout =
      gtk::Connection::connect(gtk_settings_get_for_display(display),
                               "notify::gtk-decoration-layout", [](GObject*, GParamSpec*) {
                                 // Copied so that the function being run survives if it ends the
                                 // provider.
                                 auto sync = provider() ? provider()->hooks.sync_bars : nullptr;
                                 if (sync) sync();
                               });
  // The notify signal reports changes only, so the starting scheme is passed on here.
  ravu_ui_effective_scheme_changed(desktop_dark());
}

bool css_ready() { return provider().has_value(); }

void rebuild_css() {
  auto& current = provider();
  if (!current) return;
  auto sheet = build_sheet();
  gtk_css_provider_load_from_string(current->provider.get(), sheet.c_str());
}

// The display holds its own reference to the provider, so it must be removed before the reset or
// its styles would stay in force. The design is cleared even when no provider exists, which ends
// the life of pointers borrowed from it.
void release_css() {
  auto& current = provider();
  if (current) {
    gtk_style_context_remove_provider_for_display(current->display.get(),
                                                  GTK_STYLE_PROVIDER(current->provider.get()));
    current.reset();
  }
  nodes::design() = {};
}

}  // namespace ravu::native::style
