/*
 * Turns a JSON description into a GTK popover menu over a window's web view, and takes all of it
 * down again after the menu closes. Building walks the array recursively and gives each usable
 * item an application action, collected in one list for the whole menu tree. A record attached to
 * the popover owns that list. The popover's closing only queues an idle clean-up, which detaches
 * the record, tells the framework, removes the actions and unparents the popover. Chosen items
 * either act on a window directly, through the role table, or report their id to the framework.
 */
#include "ravu/native/linux/bridge/context_menu.hpp"

#include <array>
#include <format>

#include "platform/src/json/value.hpp"
#include "ravu/native/linux/bridge/callbacks.hpp"
#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/bridge/menu_names.hpp"
#include "ravu/native/linux/bridge/state.hpp"

namespace ravu::native {
namespace {

// The object-data key under which a popover carries its record. The data is set without a destroy
// function, so the record is freed only by the clean-up that takes it off again.
constexpr const char* record_key = "ravu-context-menu";

// How a role is carried out. All but `event` are handled here; `event` is passed to the framework
// under the item's id.
enum class RoleAction { edit, quit, close, minimize, fullscreen, cycle, event };

struct Role {
  // The label is used when the item brings none of its own, and an empty accelerator means that
  // the role gets no shortcut.
  std::string_view name, label, accelerator;
  RoleAction action;
  const char* command = nullptr;  // The editing command of an edit role.
};

// Activation handlers keep pointers to these entries, so the table must have static storage. A
// role with the `edit` action must name a command, since `run_role` passes it on unchecked.
constexpr std::array<Role, 13> roles{{
    {"copy", "Copy", "<Primary>c", RoleAction::edit, "Copy"},
    {"cut", "Cut", "<Primary>x", RoleAction::edit, "Cut"},
    {"paste", "Paste", "<Primary>v", RoleAction::edit, "Paste"},
    {"select_all", "Select All", "<Primary>a", RoleAction::edit, "SelectAll"},
    {"undo", "Undo", "<Primary>z", RoleAction::edit, "Undo"},
    {"redo", "Redo", "<Primary><Shift>z", RoleAction::edit, "Redo"},
    {"quit", "Quit", "<Primary>q", RoleAction::quit},
    {"close_window", "Close", "<Primary>w", RoleAction::close},
    {"minimize", "Minimize", "<Primary>m", RoleAction::minimize},
    {"toggle_fullscreen", "Full Screen", "F11", RoleAction::fullscreen},
    {"cycle_windows", "Cycle Through Windows", "<Primary>grave", RoleAction::cycle},
    {"settings", "Preferences", "<Primary>comma", RoleAction::event},
    {"check_for_updates", "Check for Updates", "", RoleAction::event},
}};

// Role names that are recognised but not offered here: they are dropped with a debug message,
// while a name in neither table gets a warning.
constexpr std::array<std::string_view, 10> other_platform_roles{
    "about",       "services",           "hide",
    "hide_others", "show_all",           "zoom",
    "front",       "bring_all_to_front", "paste_and_match_style",
    "delete"};

// What a menu item's activation needs: the item's id and its window.
struct ItemData {
  std::string id;
  // 0 or less stands for no particular window; `send_menu_event` then looks for the active one at
  // the time of activation.
  int window = 0;
};

// The context menu of one popover, attached to it until its clean-up.
struct MenuRecord {
  int window = 0;
  // Handed back to the framework when the menu closes, and used in the action names together with
  // the window id.
  std::uint64_t key = 0;
  MenuActions actions;
  gtk::Ref<GtkPopover> popover;
  // Set at the first "closed" signal, so that another one before the idle clean-up has run does
  // not queue a second clean-up.
  bool closed = false;
};

GApplication* application() { return G_APPLICATION(host().application.get()); }

// The application's active window, but only if the host still lists its entry. Callers can
// therefore use `entry_of` on the result without a null check.
GtkWindow* registered_active_window() {
  if (!host().application) return nullptr;
  auto* active = gtk_application_get_active_window(host().application.get());
  if (active == nullptr) return nullptr;
  auto* entry = entry_of(active);
  return entry != nullptr && find_window(entry->id) == entry ? active : nullptr;
}

// The active registered window decides even when it has no web view, and the edit then does
// nothing. Only without such a window does the first web view in slot order serve.
WebKitWebView* edit_target() {
  if (auto* active = registered_active_window()) return entry_of(active)->web_view.get();
  auto& state = host();
  for (int slot = 0; slot < state.window_count; ++slot) {
    if (state.windows[slot]->web_view) return state.windows[slot]->web_view.get();
  }
  return nullptr;
}

GtkWindow* window_target() {
  if (auto* active = registered_active_window()) return active;
  auto& state = host();
  return state.window_count > 0 ? state.windows[0]->window : nullptr;
}

void cycle_windows() {
  auto& state = host();
  if (state.window_count == 0) return;
  // Starting at -1 makes the first step land on slot 0 when no registered window is active. With
  // three windows and slot 2 active, the steps try slots 0, 1 and 2, so the active window itself
  // comes last.
  int slot = -1;
  if (auto* active = registered_active_window()) slot = window_slot(entry_of(active)->id);
  for (int step = 1; step <= state.window_count; ++step) {
    auto* window = state.windows[(slot + step) % state.window_count]->window;
    // Windows that do not belong to this application are passed over, and the search goes on to
    // the next slot.
    if (GTK_IS_APPLICATION_WINDOW(window) &&
        gtk_window_get_application(window) == state.application.get()) {
      gtk_window_present(window);
      return;
    }
  }
}

void send_menu_event(const ItemData& item) {
  int window = item.window;
  if (window <= 0) {
    auto* active = registered_active_window();
    window = active != nullptr ? entry_of(active)->id : 0;
  }
  ravu_on_menu_event(window, item.id.c_str());
}

void run_role(const Role& role, const std::optional<ItemData>& item) {
  switch (role.action) {
    case RoleAction::edit:
      if (auto* view = edit_target()) webkit_web_view_execute_editing_command(view, role.command);
      break;
    case RoleAction::quit: quit_application(); break;
    case RoleAction::close:
      if (auto* window = window_target()) request_close(window);
      break;
    case RoleAction::minimize:
      if (auto* window = window_target()) gtk_window_minimize(window);
      break;
    case RoleAction::fullscreen:
      if (auto* window = window_target()) {
        if (gtk_window_is_fullscreen(window)) {
          gtk_window_unfullscreen(window);
        } else {
          gtk_window_fullscreen(window);
        }
      }
      break;
    case RoleAction::cycle: cycle_windows(); break;
    case RoleAction::event:
      // The framework knows the choice only by the item's id, so an event role described without
      // an id reports nothing.
      if (item) send_menu_event(*item);
      break;
  }
}

const json::Value* member(const json::Object& object, std::string_view key) {
  return object.if_contains(key);
}
std::string_view string_member(const json::Object& object, std::string_view key) {
  auto* value = member(object, key);
  return value != nullptr && value->is_string() ? std::string_view(value->as_string())
                                                : std::string_view();
}

// Makes the action, adds it to the application and the menu's list, and gives its detailed name.
template <class F>
std::string add_action(const std::string& name, const json::Object& item, MenuActions& actions,
                       F on_activate) {
  auto* checked = member(item, "checked");
  auto action = gtk::Ref<GSimpleAction>::adopt(
      checked != nullptr && checked->is_bool()
          ? g_simple_action_new_stateful(name.c_str(), nullptr,
                                         g_variant_new_boolean(checked->as_bool()))
          : g_simple_action_new(name.c_str(), nullptr));
  auto* enabled = member(item, "enabled");
  // Only an explicit false disables the item; a missing value or one of another type leaves it
  // enabled.
  g_simple_action_set_enabled(action.get(),
                              enabled == nullptr || !enabled->is_bool() || enabled->as_bool());
  auto activation = gtk::Connection::connect(
      action.get(), "activate",
      [on_activate = std::move(on_activate)](GSimpleAction*, GVariant*) { on_activate(); });
  // Adding an action under a name already in the map replaces the earlier one. Both stay in the
  // list, which is why the clean-up compares actions and not just names.
  g_action_map_add_action(G_ACTION_MAP(application()), G_ACTION(action.get()));
  actions.push_back({std::move(action), std::move(activation)});
  return "app." + name;
}

// The shortcut is set on the whole application, not just on the menu, and stays until the clean-up
// clears it. The copy provides the terminating NUL that a string view does not promise.
void set_accelerator(const std::string& detailed, std::string_view accelerator) {
  std::string text(accelerator);
  const char* accels[] = {text.c_str(), nullptr};
  gtk_application_set_accels_for_action(host().application.get(), detailed.c_str(), accels);
}

std::optional<ItemData> item_data(const json::Object& item, int window) {
  auto id = string_member(item, "id");
  if (id.empty()) return std::nullopt;
  return ItemData{std::string(id), window};
}

void add_role_item(GMenu* section, const json::Object& item, std::string_view role_name, int window,
                   std::uint64_t key, MenuActions& actions) {
  if (std::ranges::find(other_platform_roles, role_name) != other_platform_roles.end()) {
    g_debug("[ravu] Menu role '%.*s' is macOS-only; dropping on GTK",
            static_cast<int>(role_name.size()), role_name.data());
    return;
  }
  auto role = std::ranges::find(roles, role_name, &Role::name);
  if (role == roles.end()) {
    g_warning("[ravu] Unknown menu role '%.*s'; dropping", static_cast<int>(role_name.size()),
              role_name.data());
    return;
  }
  auto name = role_action_name(window, key, role->name);
  if (!name) return;
  auto label = string_member(item, "label");
  std::string shown(label.empty() ? role->label : label);
  // The handler outlives this call, so it captures the table entry's address and its own copy of
  // the id, nothing that points into the JSON.
  auto detailed = add_action(*name, item, actions, [role = &*role, data = item_data(item, window)] {
    run_role(*role, data);
  });
  g_menu_append(section, shown.c_str(), detailed.c_str());
  if (!role->accelerator.empty()) set_accelerator(detailed, role->accelerator);
}

void add_custom_item(GMenu* section, const json::Object& item, int window, std::uint64_t key,
                     MenuActions& actions) {
  std::string label(string_member(item, "label"));
  auto data = item_data(item, window);
  if (!data) {
    // Without an id there is nothing to report, so the label is shown with no action behind it.
    g_menu_append(section, label.c_str(), nullptr);
    return;
  }
  auto name = custom_action_name(window, key, data->id);
  if (!name) return;
  auto detailed = add_action(*name, item, actions, [data = *data] { send_menu_event(data); });
  g_menu_append(section, label.c_str(), detailed.c_str());
  if (auto accelerator = string_member(item, "accelerator"); !accelerator.empty()) {
    set_accelerator(detailed, gtk_accelerator(accelerator));
  }
}

void on_closed(GtkPopover* popover) {
  auto* record = static_cast<MenuRecord*>(g_object_get_data(G_OBJECT(popover), record_key));
  if (record == nullptr || record->closed) return;
  record->closed = true;
  // The lambda shares ownership of the popover. Clean-up is put off to idle time because it
  // unparents the popover, which should not happen within that popover's own signal.
  auto held = gtk::Ref<GtkPopover>::share(popover);
  // The popover stays alive until its clean-up has run.
  auto cleanup = gtk::Source::idle(G_PRIORITY_DEFAULT_IDLE,
                                   [held] { cleanup_context_menu(held.get(), true); });
  pending_cleanups().push_back(std::move(cleanup));
}

}  // namespace

// Each call first drops the sources that are no longer active, so the list does not grow with
// every menu shown. The reference is to one static list.
std::vector<gtk::Source>& pending_cleanups() {
  static std::vector<gtk::Source> sources;
  std::erase_if(sources, [](const gtk::Source& source) { return !source.active(); });
  return sources;
}

gtk::Ref<GMenu> build_gmenu_from_json(const json::Array& items, int window, std::uint64_t key,
                                      MenuActions& actions) {
  auto menu = gtk::Ref<GMenu>::adopt(g_menu_new());
  auto section = gtk::Ref<GMenu>::adopt(g_menu_new());
  bool section_has_items = false;
  // Ends the current section at a separator or at the end of the array. For A, separator,
  // separator, B the second separator finds nothing added since the first, so the menu gets two
  // sections and no empty one between them.
  auto close_section = [&] {
    if (!section_has_items) return;
    g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
    section = gtk::Ref<GMenu>::adopt(g_menu_new());
    section_has_items = false;
  };
  for (const auto& element : items) {
    if (!element.is_object()) continue;
    const auto& item = element.as_object();
    auto* separator = member(item, "separator");
    if (separator != nullptr && separator->is_bool() && separator->as_bool()) {
      close_section();
      continue;
    }
    auto* submenu = member(item, "submenu");
    auto role = string_member(item, "role");
    // The order of the tests decides what an item is: a non-empty submenu wins over a role, and a
    // role over a plain label. An empty submenu array falls through to the later tests, and an
    // item that matches none is skipped.
    if (submenu != nullptr && submenu->is_array() && !submenu->as_array().empty()) {
      // The child adds to the same action list, so one clean-up covers every level.
      auto child = build_gmenu_from_json(submenu->as_array(), window, key, actions);
      std::string label(string_member(item, "label"));
      g_menu_append_submenu(section.get(), label.c_str(), G_MENU_MODEL(child.get()));
      section_has_items = true;
    } else if (!role.empty() && role != "custom") {
      add_role_item(section.get(), item, role, window, key, actions);
      section_has_items = true;
    } else if (auto* label = member(item, "label"); label != nullptr && label->is_string()) {
      add_custom_item(section.get(), item, window, key, actions);
      section_has_items = true;
    }
  }
  close_section();
  return menu;
}

// Stealing the record makes a second call for the same popover return at once. With
// `restore_focus` the web view also gets the keyboard back and the popover is unparented; without
// it neither is done.
void cleanup_context_menu(GtkPopover* popover, bool restore_focus) {
  std::unique_ptr<MenuRecord> record(
      static_cast<MenuRecord*>(g_object_steal_data(G_OBJECT(popover), record_key)));
  if (!record) return;
  auto* entry = find_window(record->window);
  // When a newer menu has replaced this one before the idle clean-up runs, the entry already
  // refers to the newer popover and must keep it.
  if (entry != nullptr && entry->context_menu.get() == popover) entry->context_menu.reset();
  ravu_on_context_menu_closed(record->window, record->key);
  if (auto* app = application()) {
    for (auto& [action, activation] : record->actions) {
      const char* name = g_action_get_name(G_ACTION(action.get()));
      // Leaves alone a name that now belongs to another action. If one menu held the same role
      // twice, the first action is skipped here and the second, which replaced it, is removed.
      if (g_action_map_lookup_action(G_ACTION_MAP(app), name) != G_ACTION(action.get())) continue;
      const char* none[] = {nullptr};
      auto detailed = std::format("app.{}", name);
      // An empty list clears the shortcut, which would otherwise stay registered for an action
      // that is gone. The name stays valid through the removal because the record still holds the
      // action.
      gtk_application_set_accels_for_action(host().application.get(), detailed.c_str(), none);
      g_action_map_remove_action(G_ACTION_MAP(app), name);
    }
  }
  // The record may hold the last reference to the popover, which is still used below, so that
  // reference is moved out before the record is destroyed.
  auto held = std::move(record->popover);
  record.reset();
  if (restore_focus) {
    if (entry != nullptr && entry->web_view)
      gtk_widget_grab_focus(GTK_WIDGET(entry->web_view.get()));
    if (gtk_widget_get_parent(GTK_WIDGET(popover)) != nullptr) {
      gtk_widget_unparent(GTK_WIDGET(popover));
    }
  }
}

}  // namespace ravu::native

using namespace ravu::native;

void GtkShowContextMenu(int id, std::uint64_t menu_key, const char* menu) {
  auto* entry = find_window(id);
  if (entry == nullptr) {
    g_warning("[ravu] Context menu: window %d not found", id);
    return;
  }
  if (!entry->web_view) {
    g_warning("[ravu] Context menu: window %d has no WebView", id);
    return;
  }
  if (menu == nullptr || *menu == '\0' || !host().application) return;
  auto parsed = ravu::json::parse_keeping_first(menu);
  if (!parsed || !parsed->is_array()) {
    g_warning("[ravu] Context menu JSON is not an array");
    return;
  }
  auto record = std::make_unique<MenuRecord>();
  record->window = id;
  record->key = menu_key;
  auto model = build_gmenu_from_json(parsed->as_array(), id, menu_key, record->actions);
  // Closing the previous menu only queues its clean-up, which runs after this function has stored
  // the new popover in the entry.
  if (entry->context_menu) gtk_popover_popdown(entry->context_menu.get());
  auto popover = ravu::gtk::Ref<GtkPopover>::share(
      GTK_POPOVER(gtk_popover_menu_new_from_model(G_MENU_MODEL(model.get()))));
  // The popover holds its own reference to the model.
  model.reset();
  // The popover carries the record and the record refers to the popover. This cycle keeps both
  // alive until `cleanup_context_menu` breaks it.
  record->popover = popover;
  auto* raw = record.release();
  g_object_set_data(G_OBJECT(popover.get()), record_key, raw);
  g_signal_connect(popover.get(), "closed", G_CALLBACK(+[](GtkPopover* popover, gpointer) {
                     ravu::gtk::guarded("context menu", [&] { on_closed(popover); });
                   }),
                   nullptr);
  gtk_widget_set_parent(GTK_WIDGET(popover.get()), GTK_WIDGET(entry->web_view.get()));
  entry->context_menu = popover;
  auto* surface = gtk_native_get_surface(GTK_NATIVE(entry->window));
  auto* seat = gdk_display_get_default_seat(gdk_display_get_default());
  if (surface != nullptr && seat != nullptr) {
    double x = 0, y = 0;
    if (auto* pointer = gdk_seat_get_pointer(seat)) {
      gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr);
    }
    GdkRectangle at{static_cast<int>(x), static_cast<int>(y), 1, 1};
    gtk_popover_set_pointing_to(popover.get(), &at);
  }
  gtk_popover_set_has_arrow(popover.get(), FALSE);
  gtk_popover_popup(popover.get());
}
