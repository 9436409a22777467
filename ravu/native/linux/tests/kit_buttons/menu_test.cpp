/*
 * Checks menus from three sides: the GMenuModel built from the entries, the widgets and accessible
 * states that GTK shows, and the events that a choice sends back. A test applies a batch of ops
 * and finds a node by its id; those that need an open menu then open it by a click act or by
 * menu_popup. Opening and closing are waited for before the popover's content or state is relied
 * on.
 */
#include "ravu/native/linux/kinds/menu.hpp"

#include <format>
#include <string>

#include <gtest/gtest.h>

#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/kit_buttons/ops.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

std::optional<std::string> section_label(GMenuModel* model, int index) {
  // GLib hands out a newly allocated string when the attribute exists, so it is copied and then
  // freed here. An item with no label, or with one that is not a string, gives nullopt, which the
  // caller reads as a section without a heading.
  char* label = nullptr;
  if (!g_menu_model_get_item_attribute(model, index, G_MENU_ATTRIBUTE_LABEL, "s", &label)) {
    return std::nullopt;
  }
  std::string out = label;
  g_free(label);
  return out;
}

TEST(MenuKind, GroupsMakeSectionsAndChoosingAnEntryEmitsItsKey) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of(
        {kRootOp, create_op(1, 0, "row", "{}"),
         create_op(
             2, 1, "menu",
             R"({"label":"Actions","entries":[{"key":"reply","label":"Reply","group":"a"},{"key":"all","label":"Reply all","group":"a"},{"key":"fwd","label":"Forward"},{"key":"del","label":"Delete","group":"b","tone":"danger"}]})",
             R"("id":"actions","events":["choose"])")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* node = driver.find("actions");
    EXPECT_EQ(driver.act("actions", "click"), std::nullopt);
    EXPECT_EQ(driver.read("actions").expanded, true);
    auto* model = gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(kinds::menu_popover(*node)));
    // Four entries fall into three sections in the order they are given: "reply" and "all" under
    // "a", "fwd" in one without a label, and "del" under "b".
    ASSERT_EQ(g_menu_model_get_n_items(model), 3);
    EXPECT_EQ(section_label(model, 0), "a");
    EXPECT_EQ(section_label(model, 1), std::nullopt);
    EXPECT_EQ(section_label(model, 2), "b");

    std::string name, label, role;
    GtkWidget* del = nullptr;
    // Entries are counted across sections, so index 3 is "del", the fourth entry, although it is
    // the first in its section. The widget may not be there at once after opening, hence the wait
    // for a pointer that is not null.
    ASSERT_TRUE(driver.wait_for([&] {
      del = node->kind->agent_entry(*node, 3, name, label, role);
      return del != nullptr;
    }));
    EXPECT_EQ(name, "del");
    EXPECT_TRUE(gtk_widget_has_css_class(del, "ravu-danger"));
    ASSERT_NE(node->kind->agent_entry(*node, 0, name, label, role), nullptr);
    EXPECT_EQ(label, "Reply");
    // Activating the entry's widget takes the path of a user's choice. The event carries the key
    // "reply", not the label "Reply" that is shown.
    gtk_widget_activate(node->kind->agent_entry(*node, 0, name, label, role));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("choose").size() == 1; }));
    EXPECT_EQ(json::write(*nodes::member(driver.events("choose")[0], "value")), R"("reply")");
  });
}

// Whether the open state of the menu's toggle is what a screen reader hears: a button that can
// expand, expanded while open and not expanded while closed.
bool reads_open(GtkWidget* toggle, bool open) {
  // GTK answers null when the state has the expected value, and otherwise an allocated string
  // describing what it found. A null answer is thus the match.
  char* fault = gtk_test_accessible_check_state(GTK_ACCESSIBLE(toggle),
                                                GTK_ACCESSIBLE_STATE_EXPANDED, open ? TRUE : FALSE);
  g_free(fault);
  return fault == nullptr;
}

// A screen reader reads a menu once, worded or an icon: one button, named by the menu, that has a
// menu and says whether it is open, in a container that is not read as a button around it.
TEST(MenuKind, AScreenReaderReadsAMenuOnceAsAButtonThatOpensIt) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of(
        {kRootOp, create_op(1, 0, "row", "{}"),
         create_op(2, 1, "menu", R"({"label":"Move to…","entries":[{"key":"a","label":"A"}]})",
                   R"("id":"worded","events":["choose"])"),
         create_op(
             3, 1, "menu",
             R"({"label":"Sort","presentation":"icon","icon":{"platform":"view-list-symbolic"},"entries":[{"key":"a","label":"A"}]})",
             R"("id":"icon","events":["choose"])")}));
    ASSERT_TRUE(driver.wait_shown());
    // Both menus pass through the same steps, so the one with a worded label and the one with an
    // icon must read alike. The trace names the menu in a failure.
    for (const auto& [ref, label] : {std::pair{"worded", "Move to…"}, std::pair{"icon", "Sort"}}) {
      SCOPED_TRACE(ref);
      auto* menu = driver.find(ref);
      ASSERT_NE(menu, nullptr);
      EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(menu->inner.get())),
                GTK_ACCESSIBLE_ROLE_GENERIC);
      // The button is the first child of the node's inner widget. The role, name and states belong
      // on it, while the widget around it stays generic.
      auto* toggle = gtk_widget_get_first_child(menu->inner.get());
      EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(toggle)),
                GTK_ACCESSIBLE_ROLE_BUTTON);
      EXPECT_TRUE(gtk_test_accessible_has_property(GTK_ACCESSIBLE(toggle),
                                                   GTK_ACCESSIBLE_PROPERTY_HAS_POPUP));
      // As with the state check, null means that the name matches; any other answer is text to
      // print and free.
      char* unnamed = gtk_test_accessible_check_property(GTK_ACCESSIBLE(toggle),
                                                         GTK_ACCESSIBLE_PROPERTY_LABEL, label);
      EXPECT_EQ(unnamed, nullptr) << unnamed;
      g_free(unnamed);
      EXPECT_TRUE(reads_open(toggle, false));
      EXPECT_EQ(driver.act(ref, "click"), std::nullopt);
      ASSERT_TRUE(driver.wait_for([&] { return driver.read(ref).expanded == true; }));
      EXPECT_TRUE(reads_open(toggle, true));
      // A pressed state would make a screen reader announce a toggle button, besides the expanded
      // state that already tells whether the menu is open.
      EXPECT_FALSE(
          gtk_test_accessible_has_state(GTK_ACCESSIBLE(toggle), GTK_ACCESSIBLE_STATE_PRESSED));
      // Closing through the popover itself, not through the button, must still bring the button's
      // expanded state back to false.
      gtk_popover_popdown(kinds::menu_popover(*menu));
      ASSERT_TRUE(driver.wait_for([&] { return driver.read(ref).expanded == false; }));
      EXPECT_TRUE(reads_open(toggle, false));
    }
  });
}

// A menu named for a long choice, such as a workspace, lets its bar narrow: the label gives way
// with an ellipsis, in the platform's look and in a custom one.
TEST(MenuKind, ALongLabelGivesWayInEitherLook) {
  constexpr std::string_view kLabel = "The Lindqvist and Okafor family household workspace";
  const std::string custom =
      R"({"op":"design","mode":"custom","appearance":{"scheme":"light","light":{},"dark":{},"style":{}},"metrics":{"scale":1,"values":{}}})";
  run_application([&] {
    // An empty string stands for the platform's look: no design op is sent at all. Otherwise the
    // design goes first in the batch, ahead of the nodes it applies to.
    for (const std::string& design : {std::string(), custom}) {
      SCOPED_TRACE(design.empty() ? "platform" : "custom");
      WindowDriver driver;
      const auto row = create_op(1, 0, "row", "{}");
      const auto menu = create_op(
          2, 1, "menu",
          std::format(R"({{"label":"{}","entries":[{{"key":"w1","label":"Home"}}]}})", kLabel),
          R"("id":"switcher","events":["choose"])");
      driver.apply(design.empty() ? ops_of({kRootOp, row, menu})
                                  : ops_of({design, kRootOp, row, menu}));
      ASSERT_TRUE(driver.wait_shown());
      auto* outer = driver.find("switcher")->outer.get();
      int minimum = 0, natural = 0;
      // The -1 asks for the width with no height given. A label that could not shorten would have
      // a minimum close to its natural width; here a natural width of 300 asks for a minimum below
      // 100.
      gtk_widget_measure(outer, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr,
                         nullptr);
      EXPECT_LT(minimum, natural / 3);
    }
  });
}

TEST(MenuKind, AnEmptyEntriesListHidesTheMenu) {
  run_application([] {
    WindowDriver driver;
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "row", "{}"),
                create_op(2, 1, "menu", R"({"label":"More","entries":[]})", R"("id":"more")"),
                create_op(3, 1, "menu", R"({"label":"Other"})", R"("id":"other")", 1)}));
    // An empty list and a missing one differ: "entries":[] hides the menu, while a menu without
    // the member stays visible.
    EXPECT_FALSE(gtk_widget_get_visible(driver.find("more")->outer.get()));
    EXPECT_TRUE(gtk_widget_get_visible(driver.find("other")->outer.get()));
  });
}

TEST(MenuKind, ASubmenuEntryEmitsItsOwnKeyFromTheSubmenuNode) {
  run_application([] {
    WindowDriver driver;
    // The menu's "items" name its cases and "choices" give them labels. Node 3 takes the case
    // "forward", so that entry opens the submenu, while "archive" remains a plain entry.
    driver.apply(ops_of(
        {kRootOp, create_op(1, 0, "row", "{}"),
         create_op(
             2, 1, "menu", R"({"label":"Move","items":["forward","archive"]})",
             R"("id":"move","events":["choose"],"choices":[{"case":"forward","label":"Forward"},{"case":"archive","label":"Archive"}])"),
         create_op(3, 2, "submenu",
                   R"({"case":"forward","entries":[{"key":"reply","label":"As reply"}]})",
                   R"("events":["choose"])")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* node = driver.find("move");
    // This menu has no popover until it is first opened, so the pointer has to be fetched again
    // after menu_popup and tested for null.
    EXPECT_EQ(kinds::menu_popover(*node), nullptr);
    kinds::menu_popup(*node);
    ASSERT_TRUE(driver.wait_for([&] {
      auto* popover = kinds::menu_popover(*node);
      return popover != nullptr && gtk_widget_get_mapped(GTK_WIDGET(popover));
    }));
    // Entries: forward (the submenu), forward/reply, archive; the action of forward/reply is
    // the first one made.
    ASSERT_TRUE(gtk_widget_activate_action(node->inner.get(), "native-ui.entry0", nullptr));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("choose").size() == 1; }));
    auto event = driver.events("choose")[0];
    EXPECT_EQ(json::write(*nodes::member(event, "value")), R"("reply")");
    // The event comes from node 3, the submenu, and not from node 2, the menu that was opened.
    EXPECT_EQ(nodes::as_u32(nodes::member(event, "node")), 3u);
  });
}

// Without a compositor the room a popover keeps for its shadow would be drawn as an opaque box
// around it: the popover of a menu, and the list of a drop-down, are drawn with an edge alone
// then, and with no arrow.
TEST(MenuKind, WithoutACompositorAMenuAndADropDownAreDrawnWithAnEdgeAlone) {
  run_application([] {
    WindowDriver driver;
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "row", "{}"),
                create_op(2, 1, "menu",
                          R"({"label":"Actions","entries":[{"key":"reply","label":"Reply"}]})",
                          R"("id":"actions","events":["choose"])"),
                create_op(3, 1, "dropdown",
                          R"({"entries":[{"key":"a","label":"Work"},{"key":"b","label":"Home"}]})",
                          R"("id":"account","events":["select"])", 1)}));
    ASSERT_TRUE(driver.wait_shown());
    // The expectation follows the display the test runs on, so the test holds with or without a
    // compositor.
    const bool composited = gdk_display_is_composited(gdk_display_get_default());
    auto* menu = driver.find("actions");
    kinds::menu_popup(*menu);
    ASSERT_TRUE(driver.wait_for([&] {
      auto* popover = kinds::menu_popover(*menu);
      return popover != nullptr && gtk_widget_get_mapped(GTK_WIDGET(popover));
    }));
    GtkWidget* list = nullptr;
    // The drop-down's list is a popover among the direct children of the GTK widget, so it is
    // found by type.
    for (auto* child = gtk_widget_get_first_child(driver.find("account")->inner.get());
         child != nullptr; child = gtk_widget_get_next_sibling(child)) {
      if (GTK_IS_POPOVER(child)) list = child;
    }
    ASSERT_NE(list, nullptr);
    for (auto* popover : {GTK_WIDGET(kinds::menu_popover(*menu)), list}) {
      // Comparing for equality checks both directions: the class must be there without a
      // compositor and must be absent with one.
      EXPECT_EQ(gtk_widget_has_css_class(popover, "ravu-uncomposited"), !composited)
          << G_OBJECT_TYPE_NAME(popover);
      if (!composited) EXPECT_FALSE(gtk_popover_get_has_arrow(GTK_POPOVER(popover)));
    }
  });
}

}  // namespace
}  // namespace ravu::native::testing
