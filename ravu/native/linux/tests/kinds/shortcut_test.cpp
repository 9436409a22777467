#include <format>
#include <utility>

#include <adwaita.h>
#include <gtest/gtest.h>

#include "ravu/native/linux/nodes/input.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/key_hold.hpp"
#include "ravu/native/linux/tests/kit_buttons/ops.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"
#include "ravu/native/linux/tests/support/framework.hpp"

namespace ravu::native::testing {
namespace {

// Answers the key hold with a batch that gives the node the focus, as the runtime does.
void answer_by_focusing(WindowDriver& driver, std::uint64_t hold, int node) {
  driver.send(std::format(
      R"({{"window":"main","generation":1,"batch":{},"ops":[{{"op":"focus","node":{}}}],)"
      R"("answered":{}}})",
      driver.state()->last_batch + 1, node, hold));
}

// Answers the press's key hold alike.
void answer_by_focusing(WindowDriver& driver, const json::Object& press, int node) {
  auto hold = nodes::as_whole(nodes::member(press, "hold"));
  ASSERT_TRUE(hold);
  answer_by_focusing(driver, *hold, node);
}

TEST(ShortcutKeys, ShortcutTextsNameModifierWordsAndOneKey) {
  struct Case {
    const char* keys;
    guint key;
    GdkModifierType modifiers;
  };
  const Case valid[] = {
      {"primary+shift+k", GDK_KEY_k, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)},
      {"K", GDK_KEY_K, GdkModifierType(0)},
      {"primary+slash", GDK_KEY_slash, GDK_CONTROL_MASK},
      {"alt+enter", GDK_KEY_Return, GDK_ALT_MASK},
      {"1", GDK_KEY_1, GdkModifierType(0)},
  };
  for (auto c : valid) {
    auto combo = nodes::parse_shortcut(c.keys);
    ASSERT_TRUE(combo) << c.keys;
    EXPECT_EQ(combo->key, c.key) << c.keys;
    EXPECT_EQ(combo->modifiers, c.modifiers) << c.keys;
  }
  for (const auto* invalid : {"ctrl+k", "primary+/", "", "primary+", "é", "primary+home"}) {
    EXPECT_FALSE(nodes::parse_shortcut(invalid)) << invalid;
    EXPECT_FALSE(nodes::accelerator_label(invalid, false)) << invalid;
  }
}

// Assistive technology reads a shortcut as key-shortcuts notation: modifier names and the key's
// value, as a keyboard event names it, joined by "+".
TEST(ShortcutKeys, TheAccessibleFormNamesModifiersAndKeyValues) {
  const std::pair<const char*, const char*> cases[] = {
      {"r", "r"},
      {"backspace", "Backspace"},
      {"primary+k", "Control+k"},
      {"primary+shift+enter", "Control+Shift+Enter"},
      {"alt+escape", "Alt+Escape"},
      {"space", "Space"},
      {"up", "ArrowUp"},
      {"primary+slash", "Control+/"},
      {"question", "?"},
      {"comma", ","},
      {"grave", "`"},
      {"1", "1"},
  };
  for (const auto& [keys, spoken] : cases) {
    EXPECT_EQ(nodes::accelerator_label(keys, true), spoken) << keys;
  }
  EXPECT_FALSE(nodes::accelerator_label("ctrl+k", true));
}

TEST(ShortcutKeys, AgentKeyNamesTakeNamedKeysOrOneCharacter) {
  auto tilde = nodes::agent_key("shift+grave");
  ASSERT_TRUE(tilde);
  EXPECT_EQ(tilde->key, GDK_KEY_asciitilde);
  EXPECT_EQ(tilde->modifiers, GDK_SHIFT_MASK);
  auto enter = nodes::agent_key("primary+Enter");
  ASSERT_TRUE(enter);
  EXPECT_EQ(enter->key, GDK_KEY_Return);
  EXPECT_EQ(enter->modifiers, GDK_CONTROL_MASK);
  EXPECT_EQ(nodes::agent_key("é")->key, gdk_unicode_to_keyval(0xe9));
  EXPECT_EQ(nodes::agent_key("+")->key, GDK_KEY_plus);
  for (const auto* invalid : {"ab", "", "meta+a", "\xff"}) {
    EXPECT_FALSE(nodes::agent_key(invalid)) << invalid;
  }
}

TEST(ShortcutKind, ARealKeyPressSendsPressForTheShortcutNode) {
  run_application([] {
    WindowDriver driver;
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "text", R"({"text":"Inbox"})"),
                create_op(2, 0, "shortcut", R"({"keys":"primary+k"})", "", 1),
                create_op(3, 0, "shortcut", R"({"keys":"primary+2"})", "", 2),
                create_op(4, 0, "shortcut", R"({"keys":"escape","before-focus":true})", "", 3)}));
    ASSERT_TRUE(driver.wait_shown());
    driver.clear_events();
    ASSERT_TRUE(driver.press_keys("ctrl+k ctrl+2 Escape"));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("press").size() == 3; }));
    std::vector<std::string> pressed;
    for (const auto& event : driver.events("press")) {
      pressed.push_back(json::write(*nodes::member(event, "node")));
    }
    EXPECT_EQ(pressed, (std::vector<std::string>{"2", "3", "4"}));
  });
}

// With Shift held the digit key types "#", yet a digit shortcut matches the key itself.
TEST(ShortcutKind, ADigitShortcutMatchesThePhysicalKeyWhateverItTypes) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(1, 0, "text", R"({"text":"Inbox"})"),
                         create_op(2, 0, "shortcut", R"({"keys":"primary+shift+3"})", "", 1)}));
    ASSERT_TRUE(driver.wait_shown());
    driver.clear_events();
    ASSERT_TRUE(driver.press_keys("ctrl+shift+3"));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("press").size() == 1; }));
    EXPECT_EQ(json::write(*nodes::member(driver.events("press")[0], "node")), "2");
  });
}

TEST(ShortcutKind, AnOpenPopoverTakesEscapeAndSpaceOnAButtonRunsTheSpaceShortcut) {
  run_application([] {
    WindowDriver driver;
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "shortcut", R"({"keys":"escape","before-focus":true})"),
                create_op(2, 0, "shortcut", R"({"keys":"space"})", "", 1)}));
    auto* overlay = GTK_OVERLAY(driver.state()->overlay);
    auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    auto* button = gtk_button_new_with_label("Reply");
    gtk_box_append(GTK_BOX(box), button);
    gtk_overlay_set_child(overlay, box);
    ASSERT_TRUE(driver.wait_shown());
    auto pressed_nodes = [&] {
      std::vector<std::string> out;
      for (const auto& event : driver.events("press")) {
        out.push_back(json::write(*nodes::member(event, "node")));
      }
      return out;
    };

    gtk_widget_grab_focus(button);
    int clicks = 0;
    auto clicked = gtk::Connection::connect(button, "clicked", [&clicks](GtkButton*) { ++clicks; });
    driver.clear_events();
    ASSERT_TRUE(driver.press_keys("space"));
    ASSERT_TRUE(driver.wait_for([&] { return !pressed_nodes().empty(); }));
    EXPECT_EQ(pressed_nodes(), std::vector<std::string>{"2"});
    EXPECT_EQ(clicks, 0);

    auto* popover = gtk_popover_new();
    gtk_popover_set_child(GTK_POPOVER(popover), gtk_label_new("menu"));
    gtk_widget_set_parent(popover, box);
    gtk_popover_popup(GTK_POPOVER(popover));
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_mapped(popover); }));
    driver.clear_events();
    ASSERT_TRUE(driver.press_keys("Escape"));
    ASSERT_TRUE(driver.wait_for([&] { return !gtk_widget_get_mapped(popover); }));
    pump(std::chrono::milliseconds(100));
    EXPECT_TRUE(pressed_nodes().empty());
    ASSERT_TRUE(driver.press_keys("Escape"));
    ASSERT_TRUE(driver.wait_for([&] { return !pressed_nodes().empty(); }));
    EXPECT_EQ(pressed_nodes(), std::vector<std::string>{"1"});
    gtk_widget_unparent(popover);
  });
}

TEST(ShortcutKind, NoShortcutActsWhileADialogIsOpen) {
  run_application([] {
    WindowDriver driver;
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "shortcut", R"({"keys":"j"})"),
                create_op(2, 0, "shortcut", R"({"keys":"question"})", "", 1),
                create_op(3, 0, "dialog",
                          R"({"open":true,"title":"Move to Later","confirm-label":"Move"})",
                          R"("id":"hold","events":["confirm","cancel"])", 2)}));
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(driver.wait_for([&] { return driver.state()->presented_dialog != nullptr; }));
    driver.clear_events();
    ASSERT_TRUE(driver.press_keys("j shift+question"));
    pump(std::chrono::milliseconds(100));
    EXPECT_TRUE(driver.events("press").empty());

    driver.apply(ops_of({set_op(3, R"({"open":false})")}));
    auto* dialog = driver.find("hold");
    ASSERT_TRUE(driver.wait_for([&] {
      return driver.state()->presented_dialog == nullptr &&
             !gtk_widget_get_mapped(dialog->inner.get());
    }));
    pump(std::chrono::milliseconds(300));
    ASSERT_TRUE(driver.press_keys("j"));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("press").size() == 1; }));
  });
}

TEST(ShortcutKind, AShortcutWithoutValidKeysIsNotCreated) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp}));
    EXPECT_EQ(driver.apply_failing(ops_of({create_op(1, 0, "shortcut", R"({"keys":"ctrl+k"})")})),
              "could not create node");
  });
}

// Presses `keys`, the first of them the slash shortcut (node 2), which the runtime answers only
// after `late`: until then the slash is the one press and the search field (node 1) has nothing;
// once the answer focuses the field, the keys after the slash land in it as `typed`, and none of
// them ran a shortcut of its own.
void held_until_focused(WindowDriver& driver, const char* keys, std::chrono::milliseconds late,
                        std::string_view typed) {
  ASSERT_TRUE(driver.press_keys(keys));
  ASSERT_TRUE(driver.wait_for([&] { return !driver.events("press").empty(); }));
  pump(late);
  auto pressed = driver.events("press");
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_EQ(json::write(*nodes::member(pressed[0], "node")), "2");
  EXPECT_TRUE(driver.events("change").empty());
  answer_by_focusing(driver, pressed[0], 1);
  ASSERT_TRUE(driver.wait_for([&] { return driver.read("search").value == typed; }))
      << driver.read("search").value.value_or("");
  EXPECT_EQ(driver.events("press").size(), 1u);
}

// Shows a search field (node 1) above `below` (node 5) in a column, with a slash shortcut (node 2)
// and a shortcut of `keys` (node 3); the runtime answers no key hold until the test does.
void show_search_window(WindowDriver& driver, const std::string& below, const char* keys) {
  framework().answer_holds = false;
  driver.apply(ops_of(
      {kRootOp, create_op(4, 0, "column", "{}"),
       create_op(1, 4, "text-field", R"({"text":""})", R"("id":"search","events":["change"])"),
       below, create_op(2, 0, "shortcut", R"({"keys":"slash"})", "", 1),
       create_op(3, 0, "shortcut", std::format(R"({{"keys":"{}"}})", keys), "", 2)}));
  ASSERT_TRUE(driver.wait_shown());
}

// The letters typed right after the key that opens a field belong to that field, however late the
// runtime answers that key with the focus (seconds, when the machine is busy): until its answer
// they reach neither the window's shortcuts nor the old focus, and then they go, in order, where
// the answer put the focus.
TEST(ShortcutKind, KeysAfterAShortcutWaitForItsAnswerAndGoWhereItLeftTheFocus) {
  run_application([] {
    WindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(
        show_search_window(driver, create_op(5, 4, "text", R"({"text":"Inbox"})", "", 1), "l"));
    gtk_window_set_focus(driver.window(), nullptr);
    driver.clear_events();
    ASSERT_NO_FATAL_FAILURE(
        held_until_focused(driver, "slash l s l", std::chrono::milliseconds(3000), "lsl"));
  });
}

// The search window over a focused button (node 5), with a Space shortcut (node 3).
void show_search_over_focused_button(WindowDriver& driver) {
  ASSERT_NO_FATAL_FAILURE(show_search_window(
      driver, create_op(5, 4, "button", R"({"label":"Reply"})", R"("id":"reply")", 1), "space"));
  gtk_widget_grab_focus(driver.find("reply")->inner.get());
  driver.clear_events();
}

// A space typed while the keys wait, with a button focused, waits with them: the window's Space
// shortcut, which a focused button hands on, does not run ahead of the keys typed before it.
TEST(ShortcutKind, ASpaceTypedWhileTheKeysWaitOnAFocusedButtonWaitsWithThem) {
  run_application([] {
    WindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(show_search_over_focused_button(driver));
    ASSERT_NO_FATAL_FAILURE(
        held_until_focused(driver, "slash a space b", std::chrono::milliseconds(1000), "a b"));
  });
}

// Enter on a pressable row holds the keys as Space and a click on it do: a row that opens a list
// of choices may answer late, and the Tab and the words typed after the Enter go where the answer
// puts the focus, not on past the row ahead of it.
TEST(ShortcutKind, KeysTypedAfterEnterOnAPressableRowWaitForItsAnswer) {
  run_application([] {
    WindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(show_search_window(
        driver,
        create_op(5, 4, "row", R"({"label":"From"})", R"("id":"from","events":["press"])", 1),
        "l"));
    gtk_widget_grab_focus(driver.find("from")->outer.get());
    driver.clear_events();
    ASSERT_TRUE(driver.press_keys("Return a b"));
    ASSERT_TRUE(driver.wait_for([&] { return !driver.events("press").empty(); }));
    pump(std::chrono::milliseconds(500));
    EXPECT_TRUE(driver.events("change").empty());
    answer_by_focusing(driver, driver.events("press").front(), 1);
    ASSERT_TRUE(driver.wait_for([&] { return driver.read("search").value == "ab"; }))
        << driver.read("search").value.value_or("");
  });
}

// A click that opens something holds the keys as a shortcut does, though no key started it: a
// space typed first after it, with a button focused, waits with the keys after it, ahead of the
// window's Space shortcut, which took it before the hold had seen any key.
TEST(ShortcutKind, ASpaceTypedFirstAfterAClickWaitsWithTheKeysAfterIt) {
  run_application([] {
    WindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(show_search_over_focused_button(driver));
    const auto hold = nodes::hold_keys(*driver.state());
    ASSERT_TRUE(driver.press_keys("space b"));
    pump(std::chrono::milliseconds(500));
    EXPECT_TRUE(driver.events("press").empty());
    answer_by_focusing(driver, hold, 1);
    ASSERT_TRUE(driver.wait_for([&] { return driver.read("search").value == " b"; }))
        << driver.read("search").value.value_or("");
    EXPECT_TRUE(driver.events("press").empty());
  });
}

// Keys typed after a shortcut whose answer passes them on to another window on its way (a message
// being written) reach that window's focus once it has the keyboard, also while this window holds
// keys of its own again: its hold lets each key it hands on go by, to the forwarder that hands it
// over, and keeps none of them.
TEST(ShortcutKind, KeysPassedToAnotherWindowReachItWhileThisWindowHoldsKeysAgain) {
  run_application([] {
    WindowDriver compose(480, 320, 1, false, "compose");
    compose.apply(
        ops_of({kRootOp, create_op(1, 0, "text-field", R"({"text":""})", R"("id":"body")")}));
    WindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(
        show_search_window(driver, create_op(5, 4, "text", R"({"text":"Inbox"})", "", 1), "c"));
    gtk_window_set_focus(driver.window(), nullptr);
    driver.clear_events();
    ASSERT_TRUE(driver.press_keys("c h i"));
    ASSERT_TRUE(driver.wait_for([&] { return !driver.events("press").empty(); }));
    pump(std::chrono::milliseconds(300));
    const auto pressed = driver.events("press");
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(json::write(*nodes::member(pressed[0], "node")), "3");
    const auto hold = nodes::as_whole(nodes::member(pressed[0], "hold"));
    ASSERT_TRUE(hold);
    driver.send(std::format(
        R"({{"window":"main","generation":1,"batch":{},"ops":[],"answered":{},"keys-to":"compose"}})",
        driver.state()->last_batch + 1, *hold));
    nodes::hold_keys(*driver.state());
    ASSERT_TRUE(compose.wait_shown());
    gtk_widget_grab_focus(compose.find("body")->inner.get());
    ASSERT_TRUE(compose.wait_for([&] { return compose.read("body").value == "hi"; }))
        << compose.read("body").value.value_or("");
    EXPECT_EQ(driver.read("search").value, "");
    EXPECT_TRUE(driver.state()->key_hold.held.empty());
  });
}

// A shortcut whose answer changes nothing lets the next key go at once: keys typed fast, each
// answered, each run their own shortcut.
TEST(ShortcutKind, ShortcutsTypedFastEachRunWhenEachIsAnswered) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(1, 0, "text", R"({"text":"Inbox"})"),
                         create_op(2, 0, "shortcut", R"({"keys":"j"})", "", 1)}));
    ASSERT_TRUE(driver.wait_shown());
    driver.clear_events();
    ASSERT_TRUE(driver.press_keys("j j j j j j j j j j"));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("press").size() == 10; },
                                std::chrono::milliseconds(1500)))
        << driver.events("press").size();
  });
}

}  // namespace
}  // namespace ravu::native::testing
