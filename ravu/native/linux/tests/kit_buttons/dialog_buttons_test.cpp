/*
 * Checks how the keyboard works in dialogs: which button Enter triggers, where Escape goes, and
 * who holds the focus when dialogs or controls change. Each test opens its dialogs through JSON
 * ops, waits for the focus or mapping it depends on, sends real key presses and counts "confirm",
 * "cancel" and similar events. The dialogs here report the user's answer as an event and stay up
 * until a set op changes "open", which is why several tests can go on pressing keys after a
 * confirm or cancel. Waits come before key presses because a key goes to whatever has the focus at
 * that moment.
 */
#include <algorithm>
#include <vector>

#include <adwaita.h>
#include <gtest/gtest.h>

#include "ravu/native/linux/nodes/input.hpp"
#include "ravu/native/linux/tests/kit_buttons/ops.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

TEST(DialogButtons, EnterOnADangerDialogCancelsAndTheNextDialogShowsInTurn) {
  run_application([] {
    WindowDriver driver;
    // Both dialogs are open in the same batch, but one is presented at a time: "delete" comes
    // first and "schedule" waits for it.
    driver.apply(column_window(
        {create_op(2, 1, "button", R"({"label":"Inbox"})", R"("id":"inbox")"),
         create_op(
             3, 0, "dialog",
             R"({"open":true,"title":"Delete 3 conversations?","confirm-label":"Delete","confirm-tone":"danger"})",
             R"("id":"delete","events":["confirm","cancel"])", 1),
         create_op(4, 0, "dialog",
                   R"({"open":true,"title":"Send later?","confirm-label":"Schedule"})",
                   R"("id":"schedule","events":["confirm","cancel"])", 2)}));
    ASSERT_TRUE(driver.wait_shown());
    auto* state = driver.state();
    auto* danger = driver.find("delete");
    ASSERT_EQ(state->presented_dialog, danger);
    // With the danger tone the default widget is the cancel button, so an unthinking Enter deletes
    // nothing.
    auto* cancel = adw_dialog_get_default_widget(ADW_DIALOG(danger->inner.get()));
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_has_focus(cancel); }));
    ASSERT_TRUE(driver.press_keys("Return"));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("cancel").size() == 1; }));
    EXPECT_TRUE(driver.events("confirm").empty());

    // The cancel was just an event; closing the first dialog through its prop is what gives the
    // second its turn.
    driver.apply(ops_of({set_op(3, R"({"open":false})")}));
    ASSERT_TRUE(
        driver.wait_for([&] { return state->presented_dialog == driver.find("schedule"); }));
    auto* schedule = driver.find("schedule");
    EXPECT_TRUE(driver.wait_for([&] { return gtk_widget_get_mapped(schedule->inner.get()); }));
    EXPECT_TRUE(driver.wait_for([&] { return !gtk_widget_get_mapped(danger->inner.get()); }));
    // The next dialog, too, opens with the focus on its default button, and keeps it.
    auto* confirm = adw_dialog_get_default_widget(ADW_DIALOG(schedule->inner.get()));
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_has_focus(confirm); }));
    // Runs the main loop for 400 ms without a condition, so that a late focus change, as the first
    // dialog finishes closing, would show up in the check below.
    driver.wait_for([] { return false; }, std::chrono::milliseconds(400));
    EXPECT_TRUE(gtk_widget_has_focus(confirm));
    ASSERT_TRUE(driver.press_keys("Return"));
    EXPECT_TRUE(driver.wait_for([&] { return driver.events("confirm").size() == 1; }));
    // The count still stands at the one cancel from the first dialog: closing that dialog by its
    // prop added none, and neither did confirming the second.
    EXPECT_EQ(driver.events("cancel").size(), 1u);
  });
}

// In a dialog, Enter on a switch answers as in a field: it confirms and leaves the switch as it
// was; Space switches it. A dialog whose confirm cannot be used takes Enter and does nothing.
TEST(DialogButtons, EnterOnASwitchConfirmsTheDialogAndSpaceSwitchesIt) {
  run_application([] {
    WindowDriver driver;
    driver.apply(
        ops_of({kRootOp,
                create_op(1, 0, "dialog",
                          R"({"open":true,"title":"Edit identity","confirm-label":"Save"})",
                          R"("id":"identity","events":["confirm","cancel"])"),
                create_op(2, 1, "switch", R"({"label":"Default address","checked":false})",
                          R"("id":"default","events":["toggle"])")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* toggle = driver.find("default")->inner.get();
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_mapped(toggle); }));
    gtk_widget_grab_focus(toggle);
    // Space goes first, so that the switch has been turned on before Enter is pressed and an Enter
    // that wrongly switched it would add a second "toggle" event.
    ASSERT_TRUE(driver.press_keys("space"));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("toggle").size() == 1; }));
    EXPECT_TRUE(driver.read("default").checked);
    ASSERT_TRUE(driver.press_keys("Return"));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("confirm").size() == 1; }));
    EXPECT_TRUE(driver.read("default").checked);
    EXPECT_EQ(driver.events("toggle").size(), 1u);

    driver.apply(ops_of({set_op(1, R"({"confirm-enabled":false})")}));
    ASSERT_TRUE(driver.press_keys("Return"));
    // Nothing is expected to happen, so there is no event to wait for. The pause gives a wrong
    // confirm time to arrive before the counts are read.
    pump(std::chrono::milliseconds(200));
    EXPECT_EQ(driver.events("confirm").size(), 1u);
    EXPECT_TRUE(driver.read("default").checked);
  });
}

// In a dialog, Enter on a date field with no day opens its calendar, where Enter picks the day.
// Enter on the field that holds the day then confirms, once the confirm can be used; until then,
// and always for Space, it opens the calendar again.
TEST(DialogButtons, EnterOnADateFieldThatHoldsADayConfirmsTheDialog) {
  run_application([] {
    WindowDriver driver;
    driver.apply(
        ops_of({kRootOp,
                create_op(1, 0, "dialog",
                          R"({"open":true,"title":"Move to Later","confirm-enabled":false})",
                          R"("id":"later","events":["confirm","cancel"])"),
                create_op(2, 1, "date-field", R"({"label":"Date","min":"2024-05-10"})",
                          R"("id":"day","events":["change"])")}));
    ASSERT_TRUE(driver.wait_shown());
    // The part of the date field that takes the focus and the keys is the first child of its inner
    // widget.
    auto* toggle = gtk_widget_get_first_child(driver.find("day")->inner.get());
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_mapped(toggle); }));
    const auto expanded = [&] { return driver.read("day").expanded == true; };
    // Grabs the focus anew for each key, because the calendar takes the keyboard while it is open.
    const auto press_in_field = [&](const char* key) {
      gtk_widget_grab_focus(toggle);
      return driver.press_keys(key);
    };
    ASSERT_TRUE(press_in_field("Return"));
    ASSERT_TRUE(driver.wait_for(expanded));
    // This Enter lands in the open calendar, not in the field: it picks a day, which gives one
    // "change" and closes the calendar.
    ASSERT_TRUE(driver.press_keys("Return"));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("change").size() == 1; }));
    ASSERT_TRUE(driver.wait_for([&] { return !expanded(); }));

    // The field now holds a day, but the confirm is still disabled, so Enter must fall back to
    // opening the calendar.
    ASSERT_TRUE(press_in_field("Return"));
    ASSERT_TRUE(driver.wait_for(expanded)) << "a confirm that cannot be used takes no Enter";
    // Closes the calendar again, so that the next Enter starts from the field and its effect can
    // be told apart.
    ASSERT_TRUE(driver.press_keys("Escape"));
    ASSERT_TRUE(driver.wait_for([&] { return !expanded(); }));

    driver.apply(ops_of({set_op(1, R"({"confirm-enabled":true})")}));
    ASSERT_TRUE(press_in_field("Return"));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("confirm").size() == 1; }));
    // Enter does one thing or the other: having confirmed, it must not open the calendar as well.
    EXPECT_FALSE(expanded());
    ASSERT_TRUE(press_in_field("space"));
    EXPECT_TRUE(driver.wait_for(expanded));
    EXPECT_EQ(driver.events("confirm").size(), 1u);
  });
}

// A control that goes insensitive with the keyboard on it hands the keyboard to the dialog's first
// control at once, the dialog's own confirm button as much as a button of its content: not to
// nothing, and not to the window behind.
TEST(DialogButtons, AFocusedButtonThatGoesDisabledLeavesTheKeyboardInTheDialog) {
  run_application([] {
    WindowDriver driver;
    // The "Back" button sits in the window behind the dialog. It gives the focus a wrong place to
    // go, which the checks on the day field would catch.
    driver.apply(column_window(
        {create_op(2, 1, "button", R"({"label":"Back"})", R"("id":"back","events":["press"])"),
         create_op(3, 0, "dialog",
                   R"({"open":true,"title":"Move to Later","confirm-label":"Move"})",
                   R"("id":"later","events":["confirm","cancel"])", 1),
         create_op(4, 3, "text-field", R"({"text":"","label":"Day"})",
                   R"("id":"day","events":["change"])"),
         create_op(5, 3, "button", R"({"label":"Pick a date"})",
                   R"("id":"pick","events":["press"])", 1)}));
    ASSERT_TRUE(driver.wait_shown());
    auto* root = GTK_ROOT(driver.window());
    auto* dialog = ADW_DIALOG(driver.find("later")->inner.get());
    auto* confirm = adw_dialog_get_default_widget(dialog);
    auto* day = driver.find("day")->inner.get();
    // In GTK the focus of a text entry sits on a text widget inside it, so asking the entry itself
    // with gtk_widget_has_focus would say no. This helper is used in its place.
    const auto on_day = [&] { return nodes::holds_keyboard(day); };
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_has_focus(confirm); }));
    driver.apply(ops_of({set_op(3, R"({"confirm-enabled":false})")}));
    // Checked without a wait, on purpose: the focus must have moved by the time apply returns, or
    // keys typed in between would be lost.
    EXPECT_TRUE(on_day()) << gtk_root_get_focus(root);

    auto* pick = driver.find("pick")->inner.get();
    ASSERT_TRUE(gtk_widget_grab_focus(pick));
    driver.apply(ops_of({set_op(5, R"({"enabled":false})")}));
    EXPECT_TRUE(on_day()) << gtk_root_get_focus(root);
    // A real key proves more than the focus state: the letter has to arrive in the day field and
    // change its text.
    ASSERT_TRUE(driver.press_keys("x"));
    EXPECT_TRUE(driver.wait_for([&] { return !driver.events("change").empty(); }));
  });
}

// Escape on a dialog's buttons or switch is heard as Escape in its field is, when the dialog takes
// Escape so; a dialog that does not is cancelled by it.
TEST(DialogButtons, EscapeOnTheButtonsOfADialogIsTheEscapeOfItsFields) {
  for (bool takes_escape : {true, false}) {
    SCOPED_TRACE(takes_escape);
    run_application([takes_escape] {
      WindowDriver driver;
      // Listing "escape" among its events is how the dialog takes Escape. The name field listens
      // to it in both rounds, so the first Escape below gives one "escape" either way.
      auto events = takes_escape ? R"("id":"identity","events":["confirm","cancel","escape"])"
                                 : R"("id":"identity","events":["confirm","cancel"])";
      driver.apply(ops_of(
          {kRootOp,
           create_op(1, 0, "dialog",
                     R"({"open":true,"title":"Add identity","confirm-label":"Save"})", events),
           create_op(2, 1, "text-field", R"({"text":"Sam","label":"Name"})",
                     R"("id":"name","events":["change","escape"])"),
           create_op(3, 1, "switch", R"({"label":"Default address","checked":false})",
                     R"("id":"default","events":["toggle"])", 1)}));
      ASSERT_TRUE(driver.wait_shown());
      auto* dialog = ADW_DIALOG(driver.find("identity")->inner.get());
      auto* name = driver.find("name")->inner.get();
      ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_mapped(name); }));
      // The grab itself is the condition, so it is tried again until the field accepts the focus.
      ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_grab_focus(name); }));
      ASSERT_TRUE(driver.press_keys("Escape"));
      ASSERT_TRUE(driver.wait_for([&] { return driver.events("escape").size() == 1; }));

      // Tab to the switch, then to each button of the dialog: Escape on each.
      std::vector<GtkWidget*> stops{driver.find("default")->inner.get()};
      // Starts at the default button and walks back through its siblings, so the buttons are
      // gathered last to first. It relies on the default button being the last of them; one placed
      // after it would not be visited.
      for (auto* button = adw_dialog_get_default_widget(dialog); button != nullptr;
           button = gtk_widget_get_prev_sibling(button)) {
        stops.push_back(button);
      }
      // Puts the buttons in Tab order and leaves the switch in front: a switch followed by B and A
      // becomes the switch, A, B.
      std::ranges::reverse(stops.begin() + 1, stops.end());
      for (std::size_t at = 0; at < stops.size(); ++at) {
        ASSERT_TRUE(driver.press_keys("Tab"));
        ASSERT_TRUE(driver.wait_for([&] { return nodes::holds_keyboard(stops[at]); })) << at;
        ASSERT_TRUE(driver.press_keys("Escape"));
        ASSERT_TRUE(driver.wait_for([&] {
          // With "escape" taken, the name field has already added one, so stop 0 brings the count
          // to 2. Without it, "cancel" starts from nothing and stop 0 brings it to 1.
          return driver.events(takes_escape ? "escape" : "cancel").size() ==
                 (takes_escape ? at + 2 : at + 1);
        })) << at;
        // The other event must not move: no cancel at all when the dialog takes Escape, and
        // otherwise just the one "escape" that came from the name field.
        EXPECT_EQ(driver.events(takes_escape ? "cancel" : "escape").size(), takes_escape ? 0u : 1u);
      }
    });
  }
}

}  // namespace
}  // namespace ravu::native::testing
