#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ravu/native/linux/kinds/list.hpp"
#include "ravu/native/linux/kinds/menu.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/kit_lists/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"
#include "ravu/native/linux/tests/support/pointer.hpp"

namespace ravu::native::testing {
namespace {

using nodes::Node;

// A list whose items hold a subject, a row of tools that appears on hover and, straight in the
// item, a compact menu `more`.
std::string menu_rows(std::string_view list_props = "{}") {
  return ops_of(
      {kRootOp,
       inbox_of(
           R"({"node":2,"index":0,"kind":"item","props":{},"template":[{"node":3,"index":0,"kind":"text","props":{"text":{"field":"subject"}},"grow":1},{"node":4,"index":1,"kind":"row","id":"tools","props":{"appear":"hover"},"template":[{"node":5,"index":0,"kind":"button","props":{"label":"Archive"}}]},{"node":6,"index":2,"kind":"menu","id":"more","props":{"label":"Actions","icon":{"platform":"view-more-symbolic"},"entries":[{"key":"archive","label":"Archive"},{"key":"spam","label":"Spam"}]},"events":["choose"]}]})",
           list_props),
       insert_op(0, "a", subject_row("First")), insert_op(1, "b", subject_row("Second"))});
}

bool popover_mapped(Node& menu) {
  auto* popover = kinds::menu_popover(menu);
  return popover != nullptr && gtk_widget_get_mapped(GTK_WIDGET(popover));
}

GtkToggleButton* toggle_of(Node& menu) {
  return GTK_TOGGLE_BUTTON(gtk_widget_get_first_child(menu.inner.get()));
}

// What the toolkit's accessibility check says of the toggle's expanded state, empty when it holds
// `open`: closed, the toggle still says that it can expand.
std::string expanded_fault(Node& menu, bool open) {
  auto* toggle = GTK_ACCESSIBLE(toggle_of(menu));
  char* fault =
      gtk_test_accessible_check_state(toggle, GTK_ACCESSIBLE_STATE_EXPANDED, open ? TRUE : FALSE);
  std::string said = fault != nullptr ? fault : "";
  g_free(fault);
  return said;
}

TEST(RowMenu, AnIconMenuInAnItemIsARowMenuThatTheRowOpensAndThatKeepsTheRowsToolsShown) {
  run_application([] {
    WindowDriver driver(480, 300);
    driver.apply(menu_rows());
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(driver.wait_for([&] { return driver.find("inbox/a/more") != nullptr; }));
    auto* menu = driver.find("inbox/a/more");
    auto* widget = menu->outer.get();
    ASSERT_EQ(widget, menu->inner.get());
    EXPECT_STREQ(G_OBJECT_TYPE_NAME(widget), "RavuRowMenu");
    EXPECT_STREQ(gtk_widget_get_css_name(widget), "menubutton");
    // A screen reader reads the menu once: its toggle, a button that has a menu and goes by the
    // menu's label, in a plain container that is not read as a second button.
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget)),
              GTK_ACCESSIBLE_ROLE_GENERIC);
    auto* toggle = GTK_ACCESSIBLE(toggle_of(*menu));
    EXPECT_EQ(gtk_accessible_get_accessible_role(toggle), GTK_ACCESSIBLE_ROLE_BUTTON);
    EXPECT_TRUE(gtk_test_accessible_has_property(toggle, GTK_ACCESSIBLE_PROPERTY_HAS_POPUP));
    char* unnamed =
        gtk_test_accessible_check_property(toggle, GTK_ACCESSIBLE_PROPERTY_LABEL, "Actions");
    EXPECT_EQ(unnamed, nullptr) << unnamed;
    g_free(unnamed);
    EXPECT_EQ(expanded_fault(*menu, false), "");
    EXPECT_TRUE(gtk_widget_has_css_class(widget, "popup"));
    EXPECT_TRUE(gtk_widget_has_css_class(widget, "ravu-row-menu"));
    ASSERT_TRUE(GTK_IS_TOGGLE_BUTTON(toggle_of(*menu)));
    EXPECT_EQ(kinds::menu_popover(*menu), nullptr);

    // The row takes the focus itself and opens its menu by key, so the toggle is no stop of its
    // own: Tab leaves the row whole.
    EXPECT_FALSE(gtk_widget_get_focusable(GTK_WIDGET(toggle_of(*menu))));
    EXPECT_FALSE(gtk_widget_grab_focus(widget));

    // A secondary click on the row opens it; the open menu keeps the row's tools in view.
    auto* tools = driver.find("inbox/a/tools")->outer.get();
    auto* row = driver.find("inbox/a")->outer.get();
    gtk_root_set_focus(GTK_ROOT(driver.window()), nullptr);
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_opacity(tools) == 0; }));
    ASSERT_EQ(driver.act("inbox/a", "context-click"), std::nullopt);
    ASSERT_TRUE(driver.wait_for([&] { return popover_mapped(*menu); }));
    EXPECT_TRUE(gtk_toggle_button_get_active(toggle_of(*menu)));
    EXPECT_EQ(driver.read("inbox/a/more").expanded, true);
    EXPECT_EQ(expanded_fault(*menu, true), "");
    EXPECT_FALSE(gtk_test_accessible_has_state(toggle, GTK_ACCESSIBLE_STATE_PRESSED));
    EXPECT_TRUE(gtk_widget_has_css_class(row, "ravu-menu-open"));
    EXPECT_TRUE(driver.wait_for([&] { return gtk_widget_get_opacity(tools) == 1; }));

    // Choosing an entry reports its key for the row, and the menu closes.
    std::string name, label, role;
    GtkWidget* spam = nullptr;
    ASSERT_TRUE(driver.wait_for([&] {
      spam = menu->kind->agent_entry(*menu, 1, name, label, role);
      return spam != nullptr;
    }));
    EXPECT_EQ(name, "spam");
    gtk_widget_activate(spam);
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("choose").size() == 1; }));
    auto chosen = driver.events("choose")[0];
    EXPECT_EQ(nodes::get_string(chosen, "key"), "a");
    EXPECT_EQ(json::write(*nodes::member(chosen, "value")), R"("spam")");
    ASSERT_TRUE(driver.wait_for([&] { return !popover_mapped(*menu); }));
    EXPECT_FALSE(gtk_toggle_button_get_active(toggle_of(*menu)));
    EXPECT_EQ(expanded_fault(*menu, false), "");
    EXPECT_FALSE(gtk_widget_has_css_class(row, "ravu-menu-open"));
  });
}

TEST(RowMenu, AnOpenRowMenuClosesWhenItIsDisabledAndTheMenuKeyOpensItFromTheRow) {
  run_application([] {
    WindowDriver driver(480, 300);
    driver.apply(menu_rows());
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(driver.wait_for([&] { return driver.find("inbox/b/more") != nullptr; }));
    auto* menu = driver.find("inbox/b/more");
    kinds::menu_popup(*menu);
    ASSERT_TRUE(driver.wait_for([&] { return popover_mapped(*menu); }));
    gtk_widget_set_sensitive(menu->outer.get(), false);
    ASSERT_TRUE(driver.wait_for([&] { return !popover_mapped(*menu); }));
    EXPECT_FALSE(gtk_toggle_button_get_active(toggle_of(*menu)));
    gtk_widget_set_sensitive(menu->outer.get(), true);

    // The menu key on a focused row opens that row's menu.
    ASSERT_TRUE(gtk_widget_grab_focus(gtk_widget_get_parent(driver.find("inbox/b")->outer.get())));
    ASSERT_TRUE(driver.press_keys("Menu"));
    ASSERT_TRUE(driver.wait_for([&] { return popover_mapped(*menu); }));
    EXPECT_EQ(kinds::menu_popover(*driver.find("inbox/a/more")), nullptr);
  });
}

TEST(RowMenu, AMenuWithATextFaceOrDeeperInTheRowIsNotTheRowsOwn) {
  run_application([] {
    WindowDriver driver(480, 300);
    driver.apply(ops_of(
        {kRootOp,
         inbox_of(
             R"({"node":2,"index":0,"kind":"item","props":{},"template":[{"node":3,"index":0,"kind":"menu","id":"worded","props":{"label":"Move","presentation":"line","entries":[{"key":"x","label":"X"}]}},{"node":4,"index":1,"kind":"row","props":{},"template":[{"node":5,"index":0,"kind":"menu","id":"nested","props":{"label":"More","entries":[{"key":"x","label":"X"}]}}]}]})"),
         insert_op(0, "a", subject_row("First"))}));
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(driver.wait_for([&] { return driver.find("inbox/a/nested") != nullptr; }));
    for (const char* ref : {"inbox/a/worded", "inbox/a/nested"}) {
      SCOPED_TRACE(ref);
      // It stands in the node's own wrapper, as a menu elsewhere does.
      auto* menu = driver.find(ref);
      EXPECT_NE(menu->outer.get(), menu->inner.get());
    }
  });
}

TEST(RowMenu, AListThatAnchorsMenusAtThePointerOpensThemWhereTheRowWasClicked) {
  run_application([] {
    WindowDriver driver(480, 300);
    driver.apply(menu_rows(R"({"menu-anchor":"pointer"})"));
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(driver.wait_for([&] { return driver.find("inbox/a/more") != nullptr; }));
    auto* menu = driver.find("inbox/a/more");
    auto* row = driver.find("inbox/a")->outer.get();
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_width(menu->outer.get()) > 0; }));
    ASSERT_TRUE(click_at(driver, row, 30.5, 6.5, 3));
    ASSERT_TRUE(driver.wait_for([&] { return popover_mapped(*menu); }));
    graphene_point_t from = GRAPHENE_POINT_INIT(30.5, 6.5), at;
    ASSERT_TRUE(gtk_widget_compute_point(row, menu->inner.get(), &from, &at));
    GdkRectangle spot;
    ASSERT_TRUE(gtk_popover_get_pointing_to(kinds::menu_popover(*menu), &spot));
    EXPECT_EQ(spot.x, static_cast<int>(std::floor(at.x)));
    EXPECT_EQ(spot.y, static_cast<int>(std::floor(at.y)));
    EXPECT_EQ(spot.width, 1);
    EXPECT_EQ(spot.height, 1);

    // Closed, it points at nothing, so that the next opening by key hangs from the button.
    gtk_popover_popdown(kinds::menu_popover(*menu));
    ASSERT_TRUE(driver.wait_for([&] { return !popover_mapped(*menu); }));
    EXPECT_FALSE(gtk_popover_get_pointing_to(kinds::menu_popover(*menu), &spot));
  });
}

// The names a row menu offers once opened; the menu is closed again.
std::vector<std::string> offered(WindowDriver& driver, Node& menu) {
  kinds::menu_popup(menu);
  std::vector<std::string> names;
  if (!driver.wait_for([&] { return popover_mapped(menu); })) return names;
  std::string name, label, role;
  driver.wait_for([&] { return menu.kind->agent_entry(menu, 0, name, label, role) != nullptr; });
  for (int i = 0; menu.kind->agent_entry(menu, i, name, label, role) != nullptr; ++i) {
    names.push_back(name);
  }
  gtk_popover_popdown(kinds::menu_popover(menu));
  driver.wait_for([&] { return !popover_mapped(menu); });
  return names;
}

// Rows of a multiple selection whose menus offer their own items, or the selected rows' shared
// ones while the row is selected.
TEST(RowMenu, ASelectedRowOffersTheMarkedItemsAndTheOthersTheirOwn) {
  run_application([] {
    WindowDriver driver(480, 300);
    driver.apply(ops_of(
        {kRootOp,
         inbox_of(
             R"({"node":2,"index":0,"kind":"item","props":{},"template":[{"node":3,"index":0,"kind":"text","props":{"text":{"field":"subject"}},"grow":1},{"node":6,"index":1,"kind":"menu","id":"more","props":{"label":"Actions","icon":{"platform":"view-more-symbolic"},"items":{"field":"own"},"marked-items":["archive"]},"events":["choose"],"choices":[{"case":"open","label":"Open"},{"case":"archive","label":"Archive"}]}]})",
             R"({"select":"multiple","selection":["b","c"]})"),
         insert_op(0, "a", R"({"subject":"First","own":["open","archive"]})"),
         insert_op(1, "b", R"({"subject":"Second","own":["open","archive"]})"),
         insert_op(2, "c", R"({"subject":"Third","own":["open","archive"]})")}));
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(driver.wait_for([&] { return driver.find("inbox/c/more") != nullptr; }));
    const std::vector<std::string> own{"open", "archive"}, marked{"archive"};
    EXPECT_EQ(offered(driver, *driver.find("inbox/a/more")), own);
    EXPECT_EQ(offered(driver, *driver.find("inbox/b/more")), marked);

    // A row that leaves the selection offers its own again, and so does every row once no
    // marked items are given.
    driver.apply(ops_of({R"({"op":"set","node":1,"props":{"selection":["c"]},"seq":100})"}));
    ASSERT_TRUE(driver.wait_for([&] {
      auto* item = kinds::bound_list_item(*driver.find("inbox/b"));
      return item != nullptr && !gtk_list_item_get_selected(item);
    }));
    EXPECT_EQ(offered(driver, *driver.find("inbox/b/more")), own);
    EXPECT_EQ(offered(driver, *driver.find("inbox/c/more")), marked);
    driver.apply(ops_of({R"({"op":"set","node":6,"props":{"marked-items":[]}})"}));
    EXPECT_EQ(offered(driver, *driver.find("inbox/c/more")), own);
  });
}

TEST(RowMenu, RowsWithRowMenusDrawInLightAndDark) {
  run_application([] {
    expect_light_and_dark("row-menus", 420, 160, menu_rows(), [](WindowDriver& driver) {
      return driver.wait_for([&] {
        auto* menu = driver.find("inbox/b/more");
        return menu != nullptr && gtk_widget_get_mapped(menu->outer.get());
      });
    });
  });
}

}  // namespace
}  // namespace ravu::native::testing
