/*
 * Shows text fields in a window and checks how user input, program updates and automation acts
 * meet in them: which text wins, where the caret stands, and which events go out. Updates arrive
 * as "set" ops with a "seq" that says how many of the field's changes the sender had seen, so an
 * answer to an old keystroke can be told from a current one. Keys are delivered through the main
 * loop, so tests wait for their effect, while the results of ops and acts are read straight away.
 * The later tests cover shortcuts, disabled fields and the height of multi-line fields.
 */
#include <format>
#include <string>

#include <gtest/gtest.h>

#include "ravu/native/linux/kinds/labelled.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// Gives "" for a missing value or one that is not a string, so tests check the number of events as
// well as their text.
std::string value_of(const json::Object& event) {
  const auto* value = nodes::member(event, "value");
  return value != nullptr && value->is_string() ? std::string(value->get_string()) : "";
}

// Position 0 is before the first character, so 3 is the end of "abc".
int caret(GtkWidget* entry) { return gtk_editable_get_position(GTK_EDITABLE(entry)); }

// Shows a field "name" holding "Old name", there to be replaced: it chooses its text as it takes
// the focus.
void show_name_field(WindowDriver& driver) {
  driver.apply(ops_of(
      {kRootOp, create_op(1, 0, "text-field", R"({"text":"Old name","select-on-focus":true})",
                          R"("id":"name","events":["change"])")}));
  // A failed ASSERT only returns from this helper, not from the test that called it. Callers
  // therefore wrap the call in ASSERT_NO_FATAL_FAILURE to stop there too.
  ASSERT_TRUE(driver.wait_shown());
}

TEST(TextField, TypingWhileTheRuntimeAnswersLateLosesNoCharacterAndKeepsTheCaret) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(1, 0, "text-field", R"({"text":""})",
                                            R"("id":"subject","events":["change"])")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* entry = driver.find("subject")->inner.get();
    gtk_widget_grab_focus(entry);
    ASSERT_TRUE(driver.press_keys("a b c"));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("change").size() == 3; }));
    EXPECT_EQ(value_of(driver.events("change").back()), "abc");
    // The runtime's answer to the first keystroke arrives after the third.
    driver.apply(R"([{"op":"set","node":1,"seq":1,"props":{"text":"a"}}])");
    // Three changes have gone out but the answer has seen only one, so its "a" is out of date.
    // Taking it would lose "b" and "c".
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "abc");
    EXPECT_EQ(caret(entry), 3);
    // The caret is moved off the end first, so that the up-to-date answer with seq 3 and the same
    // text would show if it threw the caret to either end.
    gtk_editable_set_position(GTK_EDITABLE(entry), 1);
    driver.apply(R"([{"op":"set","node":1,"seq":3,"props":{"text":"abc"}}])");
    EXPECT_EQ(caret(entry), 1);
    ASSERT_TRUE(driver.press_keys("x"));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("change").size() == 4; }));
    // "x" goes in at position 1 of "abc", giving "axbc" with the caret after it at 2.
    EXPECT_EQ(value_of(driver.events("change").back()), "axbc");
    EXPECT_EQ(caret(entry), 2);
  });
}

// A field whose text is there to be replaced chooses all of it as it takes the focus, before any
// key reaches it: keys already waiting replace the text, though the runtime set it again first.
// Once typed into, nothing chooses the text again.
TEST(TextField, KeysWaitingForASelectOnFocusFieldReplaceItsText) {
  run_application([] {
    WindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(show_name_field(driver));
    auto* entry = driver.find("name")->inner.get();
    auto* editable = GTK_EDITABLE(entry);
    gtk_widget_grab_focus(entry);
    driver.apply(R"([{"op":"set","node":1,"seq":0,"props":{"text":"Older name"}}])");
    // The keys queue while the main loop is busy, as they do behind a slow answer.
    ASSERT_TRUE(driver.press_keys("n e w"));
    // The condition also holds if the keys were added to the old text, as in "Older namenew". A
    // failure then shows up at once in the comparison below instead of after the full wait.
    driver.wait_for(
        [&] { return std::string_view(gtk_editable_get_text(editable)).ends_with("w"); });
    EXPECT_STREQ(gtk_editable_get_text(editable), "new");
    // The number of changes sent so far makes the answer below a current one, so it is not passed
    // over as late.
    auto seq = driver.events("change").size();
    driver.apply(
        std::format(R"([{{"op":"set","node":1,"seq":{},"props":{{"text":"new"}}}}])", seq));
    // Waits out 100 ms on a condition that is never true, giving a belated selection the time to
    // appear.
    driver.wait_for([] { return false; }, std::chrono::milliseconds(100));
    // GTK returns false here when the selection is empty, and it accepts null for bounds that are
    // not wanted.
    EXPECT_FALSE(gtk_editable_get_selection_bounds(editable, nullptr, nullptr));
    EXPECT_EQ(caret(entry), 3);
    // The focus leaves, as to a question, and comes back: the caret stays where it was.
    gtk_editable_set_position(editable, 1);
    gtk_root_set_focus(gtk_widget_get_root(entry), nullptr);
    gtk_widget_grab_focus(entry);
    // Shows both halves at once: had the text been chosen again, "x" would replace it all, and had
    // the caret moved to the end, the result would be "newx".
    ASSERT_TRUE(driver.press_keys("x"));
    driver.wait_for([&] { return std::string_view(gtk_editable_get_text(editable)) == "nxew"; });
    EXPECT_STREQ(gtk_editable_get_text(editable), "nxew");
  });
}

// Whether the text is there to be replaced is read as the field takes the focus: words set to be
// carried on are not chosen, and the caret stands at their end.
TEST(TextField, AFieldNoLongerSelectOnFocusTakesTheFocusWithTheCaretAtTheEnd) {
  run_application([] {
    WindowDriver driver;
    ASSERT_NO_FATAL_FAILURE(show_name_field(driver));
    driver.apply(
        R"([{"op":"set","node":1,"seq":0,"props":{"text":"Kept words","select-on-focus":false}}])");
    auto* entry = driver.find("name")->inner.get();
    gtk_widget_grab_focus(entry);
    EXPECT_FALSE(gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), nullptr, nullptr));
    // "Kept words" has ten characters, so 10 is the end of the text.
    EXPECT_EQ(caret(entry), 10);
  });
}

TEST(TextField, PropsEmitNothingWhileTypeAndInsertTextEmitOneChangeEach) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp,
                         create_op(1, 0, "text-field", R"({"text":"draft","label":"Subject"})",
                                   R"("id":"subject","events":["change"])"),
                         create_op(2, 0, "text-field", R"({"text":"hunter2","secure":true})",
                                   R"("id":"secret")", 1),
                         create_op(3, 0, "text-field", R"({"text":"one","multiline":true})",
                                   R"("id":"body","events":["change"])", 2)}));
    driver.apply(R"([{"op":"set","node":1,"seq":0,"props":{"text":"other","placeholder":"Say"}},
                     {"op":"set","node":3,"seq":0,"props":{"text":"two"}}])");
    // Neither the single-line nor the multi-line field reports a text set by the program; an event
    // here would send the program's own words back to it as if the user had typed them.
    EXPECT_TRUE(driver.events("change").empty());
    EXPECT_EQ(driver.read("subject").value, "other");
    // A secure field is read as having no value at all, not as an empty or masked one.
    EXPECT_FALSE(driver.read("secret").value);
    EXPECT_EQ(kinds::field_text(driver.find("body")->inner.get()), "two");

    // The act replaces the text instead of adding to it: "other" becomes "typed". It counts as
    // user input, so it sends a change where the set op did not.
    EXPECT_EQ(driver.act("subject", "type", json::Object{{"text", "typed"}}), std::nullopt);
    EXPECT_EQ(driver.act("body", "type", json::Object{{"text", "lines\nmore"}}), std::nullopt);
    EXPECT_EQ(driver.act("body", "type"), "type requires text");
    auto changes = driver.events("change");
    // Still two, so the refused act without text sent nothing.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(value_of(changes[0]), "typed");
    EXPECT_EQ(value_of(changes[1]), "lines\nmore");

    driver.clear_events();
    driver.apply(R"([{"op":"insert-text","node":1,"text":"!"}])");
    // Unlike "set", "insert-text" reports a change. The "!" joins the existing text at its end,
    // where the caret was left by the typing act.
    ASSERT_EQ(driver.events("change").size(), 1u);
    EXPECT_EQ(value_of(driver.events("change")[0]), "typed!");
  });
}

TEST(TextField, JTypesALetterInAFieldAndElsewhereFiresItsShortcut) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of(
        {kRootOp, create_op(4, 0, "column", "{}"),
         create_op(1, 4, "text-field", R"({"text":""})", R"("id":"search","events":["change"])"),
         create_op(2, 0, "shortcut", R"({"keys":"j"})", "", 1),
         create_op(3, 4, "text", R"({"text":"Inbox"})", "", 1)}));
    ASSERT_TRUE(driver.wait_shown());
    auto* entry = driver.find("search")->inner.get();
    gtk_widget_grab_focus(entry);
    ASSERT_TRUE(driver.press_keys("j"));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("change").size() == 1; }));
    EXPECT_EQ(value_of(driver.events("change")[0]), "j");
    // The letter was used up by the focused field, so the shortcut on the same key must not have
    // fired as well.
    EXPECT_TRUE(driver.events("press").empty());
    // With no focused widget in the window there is no field to take the letter, and the same key
    // reaches the shortcut.
    gtk_window_set_focus(driver.window(), nullptr);
    ASSERT_TRUE(driver.press_keys("j"));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("press").size() == 1; }));
    EXPECT_EQ(driver.events("change").size(), 1u);
  });
}

TEST(TextField, ADisabledFieldIsInsensitiveAndSilent) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(1, 0, "text-field", R"({"text":"","enabled":false})",
                                            R"("id":"subject","events":["change","submit"])")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* node = driver.find("subject");
    EXPECT_FALSE(gtk_widget_is_sensitive(node->inner.get()));
    EXPECT_EQ(driver.act("subject", "type", json::Object{{"text", "x"}}),
              "ref 'subject' is disabled");
    // Emits the signal directly, which insensitivity does not prevent, so the field itself has to
    // hold back the submit event.
    g_signal_emit_by_name(node->inner.get(), "activate");
    EXPECT_TRUE(driver.events("change").empty());
    EXPECT_TRUE(driver.events("submit").empty());
    // Enabling works on the same node without creating it again, and the act refused above now
    // goes through.
    driver.apply(R"([{"op":"set","node":1,"props":{"enabled":true}}])");
    EXPECT_TRUE(gtk_widget_is_sensitive(node->inner.get()));
    EXPECT_EQ(driver.act("subject", "type", json::Object{{"text", "x"}}), std::nullopt);
    EXPECT_EQ(driver.events("change").size(), 1u);
  });
}

TEST(TextField, AMultiLineFieldGrowsBetweenItsLineLimitsAndSubmitsAsAsked) {
  run_application([] {
    WindowDriver driver(480, 600);
    driver.apply(
        ops_of({kRootOp, create_op(3, 0, "column", "{}"),
                create_op(1, 3, "text-field",
                          R"({"multiline":true,"min-lines":2,"max-lines":6,"submit":"enter"})",
                          R"("id":"body","events":["change","submit"])"),
                create_op(2, 3, "text-field", R"({"multiline":true})",
                          R"("id":"notes","events":["submit"])", 1)}));
    ASSERT_TRUE(driver.wait_shown());
    auto* input = driver.find("body")->inner.get();
    // The limits apply to the scrolled window around the input, so its height is the one to
    // measure; the text inside can be taller and scroll.
    auto* scroller = gtk_widget_get_ancestor(input, GTK_TYPE_SCROLLED_WINDOW);
    auto height = [&] { return gtk_widget_get_height(scroller); };
    // Replaces the text with `count` lines and returns the height this leads to. The first line is
    // there from the start, so the loop adds count - 1 more. The 100 ms wait lets the new layout
    // settle before it is measured.
    auto lines = [&](int count) {
      std::string text = "line";
      for (int i = 1; i < count; ++i) text += "\nline";
      EXPECT_EQ(driver.act("body", "type", json::Object{{"text", text}}), std::nullopt);
      driver.wait_for([] { return false; }, std::chrono::milliseconds(100));
      return height();
    };
    // One line is typed but the minimum is 2, so this is already the height of two lines, and
    // typing a second must not change it.
    int two = lines(1);
    EXPECT_EQ(lines(2), two);
    int three = lines(3);
    EXPECT_GT(three, two);
    int six = lines(6);
    EXPECT_GT(six, three);
    // Nine lines are over the maximum of 6, so the height stays that of six.
    EXPECT_EQ(lines(9), six);

    gtk_widget_grab_focus(input);
    // Each call of lines() typed into the field, so those change events have to go before the
    // count below can mean the Shift+Return alone.
    driver.clear_events();
    ASSERT_TRUE(driver.press_keys("shift+Return"));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("change").size() == 1; }));
    EXPECT_TRUE(driver.events("submit").empty());
    ASSERT_TRUE(driver.press_keys("Return"));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("submit").size() == 1; }));

    gtk_widget_grab_focus(driver.find("notes")->inner.get());
    // Without a "submit" prop the roles change: Return adds a line and Ctrl+Return submits. The
    // total of 2 includes the submit from "body", and the single "\n" shows that Ctrl+Return added
    // no line.
    ASSERT_TRUE(driver.press_keys("Return ctrl+Return"));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("submit").size() == 2; }));
    EXPECT_EQ(kinds::field_text(driver.find("notes")->inner.get()), "\n");
  });
}

}  // namespace
}  // namespace ravu::native::testing
