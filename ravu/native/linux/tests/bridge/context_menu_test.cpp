/*
 * Checks the way from a menu's JSON description to GTK menu items, actions and accelerators, and
 * back to the framework when an item is chosen or the menu closes. Action names are built from
 * window, key and item id, so that menus of different windows or requests can live in the one
 * action map of the application. The naming tests need no display, while the others run inside
 * run_application because actions and accelerators belong to the running application. Closing is
 * reported later from the main loop, so those tests wait for "menu-closed" before they look at
 * what was removed.
 */
#include "ravu/native/linux/bridge/context_menu.hpp"

#include <gtest/gtest.h>

#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/bridge/menu_names.hpp"
#include "ravu/native/linux/bridge/state.hpp"
#include "ravu/native/linux/gtk/owned.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/framework.hpp"

namespace ravu::native::testing {
namespace {

using namespace std::chrono_literals;

// Valid only while an application is loaded, as inside a run_application body. Names looked up
// here go without the "app." prefix that accels_for needs.
GActionMap* actions() { return G_ACTION_MAP(host().application.get()); }

// GTK returns a null-terminated array that the caller owns, so the strings are copied before it is
// freed. An action without accelerators gives an empty list.
std::vector<std::string> accels_for(const std::string& detailed) {
  gchar** accels =
      gtk_application_get_accels_for_action(host().application.get(), detailed.c_str());
  std::vector<std::string> list;
  for (auto** accel = accels; *accel != nullptr; ++accel) list.emplace_back(*accel);
  g_strfreev(accels);
  return list;
}

// The accelerator as GTK writes it back.
std::string normal(const char* accelerator) {
  // Both sides of a comparison must be in GTK's own spelling, since one accelerator can be written
  // in several ways, such as <Primary>c and <Control>c.
  guint key = 0;
  GdkModifierType mods{};
  EXPECT_TRUE(gtk_accelerator_parse(accelerator, &key, &mods)) << accelerator;
  gtk::Text name(gtk_accelerator_name(key, mods));
  return name.get();
}

// Creates a window with a web view, which GtkShowContextMenu requires; windows from
// GtkCreateNativeWindow are refused.
int web_window() {
  int id = GtkCreateWindow(0, 0, 300, 200, "menu", nullptr, true, false, true, true, false, 0,
                           false, false, false, nullptr);
  EXPECT_GT(id, 0);
  return id;
}

// Fills list with the items that became actions. Its size can be smaller than the number of menu
// items, because an item without an id is shown but has no action.
gtk::Ref<GMenu> build(std::string_view description, int window, std::uint64_t key,
                      MenuActions& list) {
  auto parsed = json::parse(description);
  EXPECT_TRUE(parsed && parsed->is_array());
  return build_gmenu_from_json(parsed->as_array(), window, key, list);
}

TEST(MenuNames, DifferentIdsNeverShareAnActionName) {
  struct Case {
    int window;
    std::uint64_t key;
    std::string id;
    std::optional<std::string> name;
  };
  // A character such as '.' becomes '-' and its hex code, 2e, while '-' itself is doubled. An id
  // that already contains "-2e" therefore yields "--2e" and cannot meet an escaped dot. Key 0
  // leaves out the key, window 0 leaves out the whole prefix, and an id of 120 characters gets no
  // name.
  std::vector<Case> cases{
      {3, 7, "open.file", "win-3-7-open-2efile"},  {3, 7, "open-file", "win-3-7-open--file"},
      {3, 0, "open_file", "win-3-open-5ffile"},    {0, 9, "a b", "a-20b"},
      {3, 7, std::string(120, 'x'), std::nullopt},
  };
  for (const auto& [window, key, id, name] : cases) {
    EXPECT_EQ(custom_action_name(window, key, id), name) << id;
  }
  EXPECT_EQ(role_action_name(3, 7, "copy"), "role-3-7-copy");
  EXPECT_EQ(role_action_name(3, 0, "copy"), "role-3-copy");
  // A negative window drops the key too, although 7 was passed.
  EXPECT_EQ(role_action_name(-1, 7, "copy"), "role-copy");
}

TEST(MenuNames, ShortcutsBecomeGtkAccelerators) {
  EXPECT_EQ(gtk_accelerator("Ctrl+Shift+K"), "<Control><Shift>K");
  EXPECT_EQ(gtk_accelerator("alt+super+F4"), "<Alt><Super>F4");
  // One unknown modifier leaves the whole text as it was instead of translating a part of it.
  EXPECT_EQ(gtk_accelerator("Meta+X"), "Meta+X");
}

TEST(ContextMenu, SeparatorsCloseSectionsButNeverAddAnEmptyOne) {
  run_application([] {
    MenuActions list;
    // The top level of the menu holds sections, so the expected 2 counts A's and B's sections. The
    // second separator finds nothing to close, and the number 5 and the role without a label or id
    // add no item.
    auto menu = build(R"([{"label":"A","id":"a"},{"separator":true},{"separator":true},
                          {"label":"B","id":"b"},5,{"role":"custom"}])",
                      2, 1, list);
    EXPECT_EQ(g_menu_model_get_n_items(G_MENU_MODEL(menu.get())), 2);
    EXPECT_EQ(list.size(), 2u);
  });
}

TEST(ContextMenu, ItemsBecomeActionsOfTheirKind) {
  run_application([] {
    clear_log();
    MenuActions list;
    // Seven entries go in and the two roles "zoom" and "fly" are dropped, which leaves five items.
    // "Plain" has no id, so just four of them become actions.
    auto menu = build(R"([{"role":"copy"},{"role":"zoom"},{"role":"fly"},
                          {"label":"Check","id":"c","checked":false},
                          {"label":"Odd","id":"d","checked":"yes","enabled":false},
                          {"label":"Plain"},
                          {"label":"Key","id":"k","accelerator":"Ctrl+Shift+K"}])",
                      3, 7, list);
    EXPECT_TRUE(logged_contains("[ravu] Menu role 'zoom' is macOS-only; dropping on GTK"));
    EXPECT_TRUE(logged_contains("[ravu] Unknown menu role 'fly'; dropping"));
    // The items hang below the section, not in the menu itself. The link comes with a reference of
    // its own, which adopt takes over.
    auto section = gtk::Ref<GMenuModel>::adopt(
        g_menu_model_get_item_link(G_MENU_MODEL(menu.get()), 0, G_MENU_LINK_SECTION));
    ASSERT_TRUE(section);
    EXPECT_EQ(g_menu_model_get_n_items(section.get()), 5);
    gtk::Variant label(
        g_menu_model_get_item_attribute_value(section.get(), 0, G_MENU_ATTRIBUTE_LABEL, nullptr));
    // The description gave no label, so the text comes from the role.
    EXPECT_STREQ(g_variant_get_string(label.get(), nullptr), "Copy");
    EXPECT_EQ(accels_for("app.role-3-7-copy"), std::vector<std::string>{normal("<Primary>c")});
    EXPECT_EQ(accels_for("app.win-3-7-k"), std::vector<std::string>{normal("<Control><Shift>K")});

    auto* checked = g_action_map_lookup_action(actions(), "win-3-7-c");
    ASSERT_NE(checked, nullptr);
    // A boolean "checked" makes the action stateful, even when it is false.
    gtk::Variant state(g_action_get_state(checked));
    ASSERT_TRUE(state);
    EXPECT_FALSE(g_variant_get_boolean(state.get()));
    auto* odd = g_action_map_lookup_action(actions(), "win-3-7-d");
    ASSERT_NE(odd, nullptr);
    // A "checked" that is not a boolean is ignored: the action is a plain one without state.
    EXPECT_EQ(g_action_get_state_type(odd), nullptr);
    EXPECT_FALSE(g_action_get_enabled(odd));
    EXPECT_EQ(list.size(), 4u);
  });
}

TEST(WebViewContextMenu, ActivatingAnItemReportsItsIdAndClosingRemovesItsActions) {
  run_application([] {
    int id = web_window();
    GtkShowContextMenu(id, 7, R"([{"role":"copy"},{"label":"Open","id":"open.file"}])");
    auto* popover = find_window(id)->context_menu.get();
    ASSERT_NE(popover, nullptr);
    auto name = std::format("win-{}-7-open-2efile", id);
    auto* action = g_action_map_lookup_action(actions(), name.c_str());
    ASSERT_NE(action, nullptr);
    g_action_activate(action, nullptr);
    // The framework gets the id as the page wrote it, not the escaped form in the action name.
    EXPECT_EQ(framework().of("menu"), (std::vector<Call>{{"menu", id, "open.file", ""}}));
    auto copy = std::format("app.role-{}-7-copy", id);
    EXPECT_EQ(accels_for(copy).size(), 1u);

    gtk_popover_popdown(popover);
    // The popover's clean-up runs from the main loop after popdown, so the actions may still be
    // there until this report arrives.
    EXPECT_TRUE(wait_until([] { return !framework().of("menu-closed").empty(); }));
    EXPECT_EQ(framework().of("menu-closed"), (std::vector<Call>{{"menu-closed", id, "7", ""}}));
    EXPECT_EQ(g_action_map_lookup_action(actions(), name.c_str()), nullptr);
    EXPECT_TRUE(accels_for(copy).empty());
    EXPECT_EQ(find_window(id)->context_menu.get(), nullptr);
  });
}

TEST(WebViewContextMenu, ASecondMenuReplacesTheFirstWhoseCleanUpLeavesItAlone) {
  run_application([] {
    int id = web_window();
    GtkShowContextMenu(id, 1, R"([{"label":"First","id":"first"}])");
    auto* first = find_window(id)->context_menu.get();
    GtkShowContextMenu(id, 2, R"([{"label":"Second","id":"second"}])");
    auto* second = find_window(id)->context_menu.get();
    EXPECT_NE(first, second);
    // The first menu's clean-up comes when the second is already in place. It must remove only
    // what carries key 1 and must not clear the window's new popover.
    EXPECT_TRUE(wait_until([] { return framework().of("menu-closed").size() == 1; }));
    EXPECT_EQ(framework().of("menu-closed")[0].name, "1");
    EXPECT_EQ(find_window(id)->context_menu.get(), second);
    auto name = std::format("win-{}-2-second", id);
    EXPECT_NE(g_action_map_lookup_action(actions(), name.c_str()), nullptr);
  });
}

TEST(WebViewContextMenu, BadRequestsShowNothing) {
  run_application([] {
    int native = GtkCreateNativeWindow(0, 0, 100, 100, "n", true, true, false, nullptr, "", 1);
    int web = web_window();
    clear_log();
    // The window is looked up before the menu is built, so even an empty array gets the "not
    // found" message.
    GtkShowContextMenu(999, 0, "[]");
    GtkShowContextMenu(native, 0, "[]");
    GtkShowContextMenu(web, 0, R"({"label":"x"})");
    EXPECT_TRUE(logged_contains("[ravu] Context menu: window 999 not found"));
    EXPECT_TRUE(
        logged_contains(std::format("[ravu] Context menu: window {} has no WebView", native)));
    EXPECT_TRUE(logged_contains("[ravu] Context menu JSON is not an array"));
    EXPECT_EQ(find_window(web)->context_menu.get(), nullptr);
  });
}

}  // namespace
}  // namespace ravu::native::testing
