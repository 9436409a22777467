#pragma once

#include <cstdint>
#include <vector>

#include <gtk/gtk.h>

#include "platform/src/json/value.hpp"
#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/gtk/source.hpp"

// Context menus built from the framework's JSON descriptions. Main thread only.
namespace ravu::native {

// One application action that a menu added, with its activation handler.
struct MenuAction {
  gtk::Ref<GSimpleAction> action;
  gtk::Connection activation;
};
using MenuActions = std::vector<MenuAction>;

// The menu of a description array; every action it makes is added to the application and to
// `actions`, whose holder removes them again when the menu closes.
gtk::Ref<GMenu> build_gmenu_from_json(const json::Array& items, int window, std::uint64_t key,
                                      MenuActions& actions);

// Clean-ups of closed menus still waiting for idle time.
std::vector<gtk::Source>& pending_cleanups();

}  // namespace ravu::native
