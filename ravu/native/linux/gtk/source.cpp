/*
 * Hands a boxed lambda and its destroy function to GLib or GTK and takes them back on cancel. Each
 * cancel empties its field before calling the library, so a second call finds nothing to do.
 */
#include "ravu/native/linux/gtk/source.hpp"

namespace ravu::gtk {

Source Source::attach(GSource* source, int priority, GSourceFunc call, gpointer data,
                      GDestroyNotify destroy) {
  g_source_set_priority(source, priority);
  g_source_set_callback(source, call, data, destroy);
  g_source_attach(source, nullptr);
  Source handle;
  // g_source_attach took a reference of its own; the one from creation passes to the handle and is
  // dropped in cancel.
  handle.source_ = source;
  return handle;
}

void Source::cancel() {
  if (auto* source = std::exchange(source_, nullptr)) {
    g_source_destroy(source);
    g_source_unref(source);
  }
}

bool Source::active() const { return source_ != nullptr && !g_source_is_destroyed(source_); }

Tick Tick::attach(GtkWidget* widget, GtkTickCallback call, gpointer data, GDestroyNotify destroy) {
  Tick tick;
  tick.id_ = gtk_widget_add_tick_callback(widget, call, data, destroy);
  tick.widget_.set(widget);
  return tick;
}

void Tick::cancel() {
  auto id = std::exchange(id_, 0);
  if (id == 0) return;
  if (auto widget = widget_.lock()) gtk_widget_remove_tick_callback(widget.get(), id);
  widget_.set(nullptr);
}

}  // namespace ravu::gtk
