/*
 * Shows and withdraws desktop notifications over D-Bus and routes the user's answers back to the
 * framework. An exported call on a worker thread packs a Request, passes it to the GTK main thread
 * and blocks on its Rendezvous. There the bus call is issued, and on_answer sets the result that
 * the request's destruction reports to the waiting thread. A successful send leaves a Route under
 * the server's id, where the signal handlers find the options and payloads they need. The reply
 * table and the in-flight list have no lock, so they must stay on the main thread.
 */
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "platform/src/json/value.hpp"
#include "ravu/native/linux/bridge/callbacks.hpp"
#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/bridge/state.hpp"
#include "ravu/native/linux/gtk/callback.hpp"
#include "ravu/native/linux/gtk/owned.hpp"

namespace ravu::native {
namespace {

// Doubles as the bus name and the interface name in the calls and the signal subscription.
constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* service_path = "/org/freedesktop/Notifications";
constexpr const char* replies_key = "ravu-notification-replies";
constexpr auto token_lifetime = std::chrono::seconds(2);

// The codes that the exported send and withdraw functions return.
enum : int { done = 0, failed = 2, no_inline_reply = 4 };

// Where a waiting thread learns the result of its request.
struct Rendezvous {
  std::mutex mutex;
  std::condition_variable condition;
  bool finished = false;
  int result = failed;

  // The first value stands; later calls change nothing.
  void complete(int value) {
    std::lock_guard lock(mutex);
    if (finished) return;
    finished = true;
    result = value;
    condition.notify_all();
  }
  // Has no time limit, so it relies on the request being destroyed on every path. The predicate
  // also covers a result that came before the wait began.
  int wait() {
    std::unique_lock lock(mutex);
    condition.wait(lock, [&] { return finished; });
    return result;
  }
};

// One show or close request. However it ends, its waiting thread wakes: dropping the request
// completes the rendezvous with its result, "failed" unless something better was set.
struct Request {
  json::Object options;
  bool close = false;
  // Shared, because the request may be destroyed before its waiting thread has read the result.
  std::shared_ptr<Rendezvous> rendezvous = std::make_shared<Rendezvous>();
  // Null until issue() sets it, which happens before the request enters the in-flight list.
  gtk::Ref<GCancellable> cancellable;
  int result = failed;

  ~Request() { rendezvous->complete(result); }
};

// What was sent for one notification, and the activation token that has arrived for it but is not
// yet used.
struct Route {
  json::Object options;
  std::optional<std::string> token;
};

// The notifications that the server knows, by its id, with the signal subscriptions that route
// the user's answers. Lives with the application object.
struct ReplyTable {
  gtk::Ref<GDBusConnection> connection;
  std::map<std::uint32_t, Route> routes;
  guint notifications = 0, owner_changes = 0;

  // Both subscriptions hold a raw pointer to this table, so they must end before its memory does.
  ~ReplyTable() {
    g_dbus_connection_signal_unsubscribe(connection.get(), notifications);
    g_dbus_connection_signal_unsubscribe(connection.get(), owner_changes);
  }
};

// Borrowed pointers: issue() adds one when it gives the request to the pending call, and on_answer
// removes it before the request is freed.
std::vector<Request*>& in_flight() {
  static std::vector<Request*> requests;
  return requests;
}

// A missing member and one that is not a string both read as empty.
std::string text_member(const json::Object& object, std::string_view key) {
  auto* value = object.if_contains(key);
  return value != nullptr && value->is_string() ? std::string(value->as_string()) : std::string();
}

// The result points into the options and is valid only while they live unchanged.
const json::Array* actions_of(const json::Object& options) {
  auto* actions = options.if_contains("actions");
  return actions != nullptr && actions->is_array() ? &actions->as_array() : nullptr;
}

// The member's presence is enough, whatever its value.
bool is_text_input(const json::Object& action) { return action.contains("textInput"); }

GApplication* registered_application() {
  auto* app = G_APPLICATION(host().application.get());
  return app != nullptr && g_application_get_is_registered(app) ? app : nullptr;
}

ReplyTable* reply_table() {
  auto* app = G_APPLICATION(host().application.get());
  return app != nullptr ? static_cast<ReplyTable*>(g_object_get_data(G_OBJECT(app), replies_key))
                        : nullptr;
}

// Turns the caller's "id" into the server's by scanning the routes. Options without an id match
// nothing, so such notifications never replace one another.
std::optional<std::uint32_t> route_with_id(const ReplyTable* table, const json::Object& options) {
  auto id = text_member(options, "id");
  if (table == nullptr || id.empty()) return std::nullopt;
  for (const auto& [server_id, route] : table->routes) {
    if (text_member(route.options, "id") == id) return server_id;
  }
  return std::nullopt;
}

void on_action_invoked(ReplyTable& table, std::uint32_t id, std::string_view key) {
  auto route = table.routes.find(id);
  if (route == table.routes.end()) return;
  // Taking the token out lets it serve one action; another needs a new ActivationToken signal
  // first.
  auto token = std::exchange(route->second.token, std::nullopt);
  // A copy, so that nothing below depends on the route staying in the table while focus_window or
  // a callback runs.
  const auto options = route->second.options;
  if (key == "default") {
    if (auto* entry = active_or_first_window()) focus_window(*entry, std::move(token));
    ravu_on_notification_interaction(text_member(options, "interaction").c_str());
    return;
  }
  // A button focuses no window here. Its token waits in the host state until the deadline, and an
  // older one is dropped even when this action brought none.
  auto& pending = host().activation_token;
  pending.reset();
  if (token) pending = ActivationToken{*token, std::chrono::steady_clock::now() + token_lifetime};
  if (auto* actions = actions_of(options)) {
    for (const auto& value : *actions) {
      // An action without a payload is passed over, even if its id is the key.
      if (!value.is_object() || !value.as_object().contains("payload")) continue;
      if (text_member(value.as_object(), "id") != key) continue;
      ravu_on_notification_interaction(text_member(value.as_object(), "payload").c_str());
      return;
    }
  }
}

// The signal names no action, so the text goes to the first action that has both a payload and a
// text input.
void on_replied(ReplyTable& table, std::uint32_t id, const char* text) {
  auto route = table.routes.find(id);
  if (route == table.routes.end()) return;
  route->second.token.reset();
  const auto options = route->second.options;
  if (auto* actions = actions_of(options)) {
    for (const auto& value : *actions) {
      if (!value.is_object()) continue;
      const auto& action = value.as_object();
      if (!action.contains("payload") || !is_text_input(action)) continue;
      ravu_on_notification_reply(text_member(action, "payload").c_str(), text);
      return;
    }
  }
}

void on_notification_signal(GDBusConnection*, const char*, const char*, const char*,
                            const char* signal, GVariant* parameters, gpointer data) {
  gtk::guarded("notification signal", [&] {
    auto& table = *static_cast<ReplyTable*>(data);
    std::uint32_t id = 0;
    const char* text = nullptr;
    std::string_view name(signal);
    // The type is checked before unpacking, because g_variant_get needs a format that matches the
    // value. Erasing an unknown id does nothing.
    if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      std::uint32_t reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      table.routes.erase(id);
      return;
    }
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
    // "&s" borrows the text from the parameters, so it must be copied to outlive this handler, as
    // the token is below.
    g_variant_get(parameters, "(u&s)", &id, &text);
    if (name == "ActivationToken") {
      if (auto route = table.routes.find(id); route != table.routes.end()) {
        route->second.token = *text != '\0' ? std::optional<std::string>(text) : std::nullopt;
      }
    } else if (name == "ActionInvoked") {
      on_action_invoked(table, id, text);
    } else if (name == "NotificationReplied") {
      on_replied(table, id, text);
    }
  });
}

// Creates the table on first use and returns the same one afterwards; null while the application
// is unregistered or has no bus connection.
ReplyTable* ensure_reply_table() {
  if (auto* table = reply_table()) return table;
  auto* app = registered_application();
  auto* connection = app != nullptr ? g_application_get_dbus_connection(app) : nullptr;
  if (connection == nullptr) return nullptr;
  auto table = std::make_unique<ReplyTable>();
  table->connection = gtk::Ref<GDBusConnection>::share(connection);
  table->notifications = g_dbus_connection_signal_subscribe(
      connection, service, service, nullptr, service_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      on_notification_signal, table.get(), nullptr);
  // The server's ids mean nothing once its bus name changes hands, and a new server may hand out
  // the same numbers, so all routes are dropped.
  table->owner_changes = g_dbus_connection_signal_subscribe(
      connection, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
      "/org/freedesktop/DBus", service, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
         gpointer data) { static_cast<ReplyTable*>(data)->routes.clear(); },
      table.get(), nullptr);
  auto* raw = table.release();
  // The application object owns the table from here and deletes it when its data is cleared.
  g_object_set_data_full(G_OBJECT(app), replies_key, raw,
                         [](gpointer data) { delete static_cast<ReplyTable*>(data); });
  return raw;
}

// Builds the floating argument tuple of Notify, which the bus call consumes; `replaces` is 0 for a
// new notification. Actions are a flat list of key and label pairs: one action with id "open" and
// label "Open" gives "default", "", "open", "Open". The application must exist, which run_request
// has checked.
GVariant* notify_parameters(const json::Object& options, std::uint32_t replaces) {
  auto* app = G_APPLICATION(host().application.get());
  const char* app_id = g_application_get_application_id(app);
  const char* display_name = g_get_application_name();
  GVariantBuilder actions, hints;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "");
  if (auto* list = actions_of(options)) {
    for (const auto& value : *list) {
      if (!value.is_object()) continue;
      const auto& action = value.as_object();
      auto label = text_member(action, "label");
      if (is_text_input(action)) {
        // The action's own id is not sent for a text input; its answer comes as
        // NotificationReplied instead of under a key.
        g_variant_builder_add(&actions, "s", "inline-reply");
        g_variant_builder_add(&actions, "s", label.c_str());
        auto* input = action.if_contains("textInput");
        json::Object none;
        // A textInput that is not an object, such as true, still offers a reply field, with empty
        // texts.
        const auto& fields = input->is_object() ? input->as_object() : none;
        g_variant_builder_add(&hints, "{sv}", "x-kde-reply-placeholder-text",
                              g_variant_new_string(text_member(fields, "placeholder").c_str()));
        g_variant_builder_add(&hints, "{sv}", "x-kde-reply-submit-button-text",
                              g_variant_new_string(text_member(fields, "buttonLabel").c_str()));
      } else {
        g_variant_builder_add(&actions, "s", text_member(action, "id").c_str());
        g_variant_builder_add(&actions, "s", label.c_str());
      }
    }
  }
  auto* sound = options.if_contains("sound");
  // Only an explicit false silences; a missing member or a string does not.
  bool silent = sound != nullptr && sound->is_bool() && !sound->as_bool();
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(app_id));
  g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(silent));
  // The body may be read as markup, so "a & b" is sent as "a &amp; b". The title goes as it is.
  gtk::Text body(g_markup_escape_text(text_member(options, "body").c_str(), -1));
  // Passing the builders' addresses ends and consumes them. The final -1 leaves the expiry time to
  // the server.
  return g_variant_new("(susssasa{sv}i)", display_name != nullptr ? display_name : app_id, replaces,
                       text_member(options, "icon").c_str(), text_member(options, "title").c_str(),
                       body.get(), &actions, &hints, -1);
}

void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the ownership that issue() gave up, so each return below frees the request and
  // wakes its thread.
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  std::erase(in_flight(), request.get());
  gtk::guarded("notification answer", [&] {
    gtk::ErrorPtr error;
    gtk::Variant reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, gtk::out(error)));
    if (!reply) {
      // Cancellation is expected during teardown, so it fails the request without a warning.
      if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_warning("Notification D-Bus request failed: %s", error->message);
      }
      request->result = failed;
      return;
    }
    if (request->close) {
      if (auto* table = reply_table()) {
        // Looked up again, since a NotificationClosed signal may have removed the route while the
        // call was under way.
        if (auto id = route_with_id(table, request->options)) table->routes.erase(*id);
      }
      request->result = done;
      return;
    }
    request->result = done;
    if (!host().application) return;
    auto* table = ensure_reply_table();
    if (table == nullptr) {
      request->result = failed;
      return;
    }
    std::uint32_t server_id = 0;
    g_variant_get(reply.get(), "(u)", &server_id);
    // The server may answer a replacement with a new id. If "a" was under 7 and the answer is 9,
    // route 7 goes and 9 takes its place.
    if (auto previous = route_with_id(table, request->options);
        previous && *previous != server_id) {
      table->routes.erase(*previous);
    }
    // The options are moved last because the lookup above still reads them.
    table->routes.insert_or_assign(server_id, Route{std::move(request->options), std::nullopt});
  });
}

// Hands the request to the pending call, whose callback runs once, also after failure or
// cancellation.
void issue(std::unique_ptr<Request> request, GDBusConnection* connection, const char* method,
           GVariant* parameters, const GVariantType* reply_type) {
  request->cancellable = gtk::Ref<GCancellable>::adopt(g_cancellable_new());
  // Read before the call, because the order in which arguments are evaluated is not fixed and
  // release() empties the pointer.
  auto* cancellable = request->cancellable.get();
  in_flight().push_back(request.get());
  g_dbus_connection_call(connection, service, service_path, service, method, parameters, reply_type,
                         G_DBUS_CALL_FLAGS_NONE, -1, cancellable, on_answer, request.release());
}

// Runs on the main thread. An early return drops the request, which wakes the caller with the
// result set so far.
void run_request(std::unique_ptr<Request> request) {
  auto* app = registered_application();
  if (app == nullptr) return;
  auto* table = reply_table();
  auto route = route_with_id(table, request->options);
  if (request->close) {
    // No route means there is nothing to withdraw, which counts as success.
    if (!route) {
      request->result = done;
      return;
    }
    issue(std::move(request), table->connection.get(), "CloseNotification",
          g_variant_new("(u)", *route), nullptr);
    return;
  }
  table = ensure_reply_table();
  if (table == nullptr) return;
  // Built in its own step, since the options are out of reach once the request has been moved.
  auto* parameters = notify_parameters(request->options, route.value_or(0));
  issue(std::move(request), table->connection.get(), "Notify", parameters, G_VARIANT_TYPE("(u)"));
}

int dispatch_request(std::unique_ptr<Request> request) {
  // The main thread would wait for work that only it can run, so it is refused.
  if (g_main_context_is_owner(g_main_context_default())) return failed;
  // Kept apart from the request, which may be gone before the wait starts.
  auto rendezvous = request->rendezvous;
  // The heap box carries the unique_ptr through a void pointer. If it is deleted without the
  // callback having run, the request goes with it and the wait ends as failed.
  GtkDispatchToMainThread(
      [](void* data) {
        auto& box = *static_cast<std::unique_ptr<Request>*>(data);
        run_request(std::move(box));
      },
      std::make_unique<std::unique_ptr<Request>>(std::move(request)).release(),
      [](void* data) { delete static_cast<std::unique_ptr<Request>*>(data); });
  return rendezvous->wait();
}

}  // namespace

// Only asks for the end: each request leaves the list when its on_answer runs, so the main loop
// must keep turning until none is in flight.
void cancel_notification_requests() {
  for (auto* request : in_flight()) g_cancellable_cancel(request->cancellable.get());
}

bool notification_requests_in_flight() { return !in_flight().empty(); }

}  // namespace ravu::native

using namespace ravu::native;

int ravu_linux_notification_send(const char* options) {
  if (options == nullptr) return failed;
  return ravu::gtk::guarded("ravu_linux_notification_send", [&] {
    auto parsed = ravu::json::parse_keeping_first(options);
    // The casts give every return of the lambda the type int, which return type deduction
    // requires.
    if (!parsed || !parsed->is_object()) return static_cast<int>(failed);
    if (auto* actions = actions_of(parsed->as_object())) {
      for (const auto& action : *actions) {
        // The server is asked only when a text input is present. Without support nothing is shown
        // and the caller gets 4.
        if (action.is_object() && is_text_input(action.as_object()) &&
            !ravu_linux_notification_supports_reply()) {
          return static_cast<int>(no_inline_reply);
        }
      }
    }
    auto request = std::make_unique<Request>();
    request->options = std::move(parsed->as_object());
    return dispatch_request(std::move(request));
  });
}

int ravu_linux_notification_withdraw(const char* id) {
  // An empty id would match no route and be reported as done, so it is refused here.
  if (id == nullptr || *id == '\0') return failed;
  return ravu::gtk::guarded("ravu_linux_notification_withdraw", [&] {
    auto request = std::make_unique<Request>();
    request->options["id"] = id;
    request->close = true;
    return dispatch_request(std::move(request));
  });
}

// Asks the server with blocking calls on the calling thread, without the main loop. An unreachable
// bus or a failed call reads as no support.
bool ravu_linux_notification_supports_reply() {
  ravu::gtk::ErrorPtr error;
  auto connection = ravu::gtk::Ref<GDBusConnection>::adopt(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, ravu::gtk::out(error)));
  if (!connection) return false;
  ravu::gtk::Variant reply(g_dbus_connection_call_sync(
      connection.get(), service, service_path, service, "GetCapabilities", nullptr,
      G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, ravu::gtk::out(error)));
  if (!reply) return false;
  GVariantIter* iter = nullptr;
  g_variant_get(reply.get(), "(as)", &iter);
  bool found = false;
  const char* capability = nullptr;
  while (g_variant_iter_next(iter, "&s", &capability)) {
    if (std::string_view(capability) == "inline-reply") found = true;
  }
  // g_variant_get allocated the iterator, so it must be freed here; the capability strings belong
  // to the reply.
  g_variant_iter_free(iter);
  return found;
}
