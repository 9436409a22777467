/*
 * Shows a count on the application's launcher icon by emitting a D-Bus signal from the main
 * context. The caller may be on another thread: it fills a shared update, hands it over and blocks
 * until the callback has stored a status in it.
 */
#include <condition_variable>
#include <format>
#include <memory>
#include <mutex>

#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/bridge/state.hpp"
#include "ravu/native/linux/gtk/callback.hpp"

namespace {

// The launcher entry's count, with the waiting caller's half of the hand-over.
struct BadgeUpdate {
  std::int64_t count = 0;
  bool visible = false;
  std::mutex mutex;
  std::condition_variable condition;
  std::optional<int> result;
};

// Status values: 0 sent, 1 no application, 2 not registered, 3 no bus connection, 5 emission
// failed; 4 is used by ravu_linux_set_badge for lack of memory.
int emit_badge(std::int64_t count, bool visible) {
  auto* app = G_APPLICATION(ravu::native::host().application.get());
  if (app == nullptr) return 1;
  if (!g_application_get_is_registered(app)) return 2;
  auto* connection = g_application_get_dbus_connection(app);
  if (connection == nullptr) return 3;
  auto uri = std::format("application://{}.desktop", g_application_get_application_id(app));
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(visible));
  // The emission's error, if any, says nothing more than the status does.
  bool sent = g_dbus_connection_emit_signal(
      connection, nullptr, "/", "com.canonical.Unity.LauncherEntry", "Update",
      g_variant_new("(sa{sv})", uri.c_str(), &properties), nullptr);
  return sent ? 0 : 5;
}

}  // namespace

int ravu_linux_set_badge(std::int64_t count, bool visible) {
  std::shared_ptr<BadgeUpdate> update;
  try {
    update = std::make_shared<BadgeUpdate>();
  } catch (const std::bad_alloc&) {
    return 4;
  }
  update->count = count;
  update->visible = visible;
  // A second owner on the heap keeps the mutex alive for the callback, as the waiter may wake and
  // return while the callback is still unlocking it.
  auto* held = std::make_unique<std::shared_ptr<BadgeUpdate>>(update).release();
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto& update = **static_cast<std::shared_ptr<BadgeUpdate>*>(data);
        int result = ravu::gtk::guarded("badge update",
                                        [&] { return emit_badge(update.count, update.visible); });
        std::lock_guard lock(update.mutex);
        update.result = result;
        update.condition.notify_all();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::shared_ptr<BadgeUpdate>*>(data); });
  std::unique_lock lock(update->mutex);
  // GLib may run the callback inside the call above; the predicate then finds the result and does
  // not wait.
  update->condition.wait(lock, [&] { return update->result.has_value(); });
  return *update->result;
}
