/*
 * Drives buttons, and a few other pressable controls, through JSON ops and simulated input, then
 * checks the GTK widgets, the emitted events and the accessible properties that result. Most tests
 * share one path: ops go to a WindowDriver, the test waits until the window is shown, looks nodes
 * up by their "id", acts on them and counts events. The badge and dot are reached through data
 * attached to the button widget, and the badge's geometry is checked as plain arithmetic without a
 * window. Event counts add up over a driver's life, so a test that needs a fresh count clears them
 * first.
 */
#include "ravu/native/linux/kinds/button.hpp"

#include <format>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/kit_buttons/ops.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// Reads the pointer stored on the button under "ravu-count". It is null when nothing is stored
// there, and the caller gets no reference of its own.
GtkWidget* badge_of(GtkWidget* button) {
  return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(button), "ravu-count"));
}
GtkWidget* dot_of(GtkWidget* button) {
  return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(button), "ravu-dot"));
}

TEST(CountBadge, OverhangsTheTopEndCornerByHalfItsHeight) {
  struct Case {
    int width, height;
    bool rtl;
    GdkRectangle want;
  };
  // The button is 100 wide. A badge of 10 by 16 is widened to 16 so that it is never narrower than
  // tall; half its height is 8, so x is 100 + 8 - 16 = 92 and y is -8. Right to left, x is simply
  // -8. With an odd height of 15 the half rounds down to 7, giving x = 100 + 7 - 30 = 77.
  for (auto [width, height, rtl, want] :
       {Case{10, 16, false, {92, -8, 16, 16}}, Case{10, 16, true, {-8, -8, 16, 16}},
        Case{30, 15, false, {77, -7, 30, 15}}}) {
    auto got = kinds::count_badge_rectangle(100, width, height, rtl);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
  }
}

TEST(ButtonKind, AToggleMadeUnpressedEchoesClicksAndStaysSilentWhenPropsSetIt) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(1, 0, "button", R"({"label":"Bold","pressed":false})",
                                            R"("id":"bold","events":["press"])")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* button = driver.find("bold")->inner.get();
    // The mere presence of "pressed", even as false, is what makes this a toggle button and not a
    // plain one.
    ASSERT_TRUE(GTK_IS_TOGGLE_BUTTON(button));
    EXPECT_EQ(driver.read("bold").pressed, false);
    EXPECT_EQ(driver.act("bold", "click"), std::nullopt);
    ASSERT_EQ(driver.events("press").size(), 1u);
    EXPECT_NE(nodes::member(driver.events("press")[0], "seq"), nullptr);
    EXPECT_EQ(driver.read("bold").pressed, true);
    // Drops the click's event, so that the empty check below speaks for the set op alone.
    driver.clear_events();
    // GTK emits "toggled" for a change made by code as well as for a click, so the kind has to
    // keep the two apart or each update from props would come back as a press.
    driver.apply(ops_of({set_op(1, R"({"pressed":false})", R"("seq":9)")}));
    EXPECT_EQ(driver.read("bold").pressed, false);
    EXPECT_TRUE(driver.events("press").empty());
  });
}

TEST(ButtonKind, ACopyButtonThatNobodyListensToCopiesAndEmitsNothing) {
  run_application([] {
    WindowDriver driver;
    // The Copy button has no "events" at all, while Send listens to "press". Send is the control:
    // its one event at the end shows that presses do get recorded, so the silence of Copy means
    // something.
    driver.apply(ops_of(
        {kRootOp, create_op(1, 0, "row", "{}"),
         create_op(2, 1, "button", R"({"label":"Copy","copy-text":"x-1"})", R"("id":"copy")"),
         create_op(3, 1, "button", R"({"label":"Send"})", R"("id":"send","events":["press"])",
                   1)}));
    ASSERT_TRUE(driver.wait_shown());
    EXPECT_EQ(driver.act("copy", "click"), std::nullopt);
    EXPECT_TRUE(driver.events("press").empty());
    auto* clipboard = gtk_widget_get_clipboard(driver.find("copy")->inner.get());
    // A clipboard is local when this process was the last to claim it. That shows that the copy
    // took place, but does not look at the text that was copied.
    EXPECT_TRUE(gdk_clipboard_is_local(clipboard));
    EXPECT_EQ(driver.act("send", "key", json::Object{{"key", "Enter"}}), std::nullopt);
    EXPECT_EQ(driver.events("press").size(), 1u);
  });
}

TEST(ButtonKind, DisabledButtonsAreInsensitiveAndSizeClassesFollowTheProp) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(1, 0, "button", R"({"label":"Go","size":"compact"})",
                                            R"("id":"go")")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* button = driver.find("go")->inner.get();
    EXPECT_TRUE(gtk_widget_has_css_class(button, "ravu-compact"));
    driver.apply(ops_of({set_op(1, R"({"label":"Go","size":"small","enabled":false})")}));
    EXPECT_FALSE(gtk_widget_has_css_class(button, "ravu-compact"));
    EXPECT_TRUE(gtk_widget_has_css_class(button, "ravu-small"));
    EXPECT_FALSE(gtk_widget_is_sensitive(button));
    // A null removes the prop, so the size class must go with it and no other size is put in its
    // place. The button pointer taken at the start is still used here, so these updates must keep
    // the same widget.
    driver.apply(ops_of({set_op(1, R"({"size":null,"enabled":true})")}));
    EXPECT_FALSE(gtk_widget_has_css_class(button, "ravu-small"));
    EXPECT_TRUE(gtk_widget_is_sensitive(button));
  });
}

TEST(ButtonKind, ACountHidesTheDotAndTakesItsToneAndTheDotMovesWithTheFace) {
  run_application([] {
    WindowDriver driver;
    // A bare member without outer braces, spliced into the props by std::format. Braces in an
    // argument are copied as they are; those of the format string itself must be doubled.
    const char* icon = R"("icon":{"platform":"mail-unread-symbolic","codepoint":57344})";
    driver.apply(ops_of(
        {kRootOp, create_op(3, 0, "row", "{}"),
         create_op(1, 3, "button",
                   std::format(R"({{"label":"Inbox","count":"3","dot":"danger",{}}})", icon),
                   R"("id":"inbox")"),
         create_op(
             2, 3, "button",
             std::format(R"({{"label":"Later","presentation":"icon","dot":"accent",{}}})", icon),
             R"("id":"later")", 1)}));
    ASSERT_TRUE(driver.wait_shown());
    auto* inbox = driver.find("inbox")->inner.get();
    ASSERT_NE(badge_of(inbox), nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(badge_of(inbox)));
    // The button has both a count and a dot. The badge wins the space, and the dot's "danger"
    // lives on as the badge's tone.
    EXPECT_TRUE(gtk_widget_has_css_class(badge_of(inbox), "ravu-tone-danger"));
    EXPECT_FALSE(gtk_widget_get_visible(dot_of(inbox)));

    auto* later = driver.find("later")->inner.get();
    auto* dot = dot_of(later);
    EXPECT_TRUE(GTK_IS_OVERLAY(gtk_widget_get_parent(dot)));
    // A button shown as an icon has no visible text, so its label is kept as the tooltip.
    EXPECT_STREQ(static_cast<const char*>(g_object_get_data(G_OBJECT(later), "ravu-tooltip")),
                 "Later");
    driver.apply(ops_of({set_op(2, R"({"presentation":null})")}));
    // The same pointer is expected after the face changes: the dot is moved from the overlay to
    // the box of the labelled face, not built anew.
    EXPECT_EQ(dot_of(later), dot);
    EXPECT_TRUE(GTK_IS_BOX(gtk_widget_get_parent(dot)));
    driver.apply(ops_of({set_op(2, R"({"dot":""})")}));
    EXPECT_FALSE(gtk_widget_get_visible(dot));
  });
}

// A button that passes letters on, reached on the way to a field: the first letter typed on it
// goes past the next button into the field, with every key after it, the space too; a space typed
// first still presses it. A button that does not pass them on keeps the focus, and so does one
// whose next field already holds words.
TEST(ButtonKind, LettersTypedOnAButtonThatPassesThemOnGoIntoTheNextField) {
  struct Case {
    const char* typing;
    const char* written;
    const char* keys;
    const char* field;
    std::size_t presses;
  };
  // In the keys column, spaces separate key names and the word "space" is the key itself, so "H i
  // space t o o" types "Hi too". The other three rows leave the field as it was written, for three
  // reasons: a space came first, the button does not pass letters on, or the field already holds
  // "Plans".
  for (const auto& [typing, written, keys, field, presses] :
       {Case{"onward", "", "H i space t o o", "Hi too", 0}, Case{"onward", "", "space", "", 1},
        Case{"none", "", "H i", "", 0}, Case{"onward", "Plans", "x y z", "Plans", 0}}) {
    SCOPED_TRACE(std::string(typing) + ": " + keys);
    // Each row gets its own application and window, so focus, text and event counts start afresh.
    // An ASSERT that fails inside the lambda leaves the lambda alone, and the loop goes on to the
    // next row.
    run_application([&] {
      WindowDriver driver;
      driver.apply(ops_of(
          {kRootOp, create_op(1, 0, "column", "{}"),
           create_op(2, 1, "button", std::format(R"({{"label":"Cc/Bcc","typing":"{}"}})", typing),
                     R"("id":"extra","events":["press"])", 0),
           create_op(3, 1, "button", R"({"label":"From"})", R"("id":"from")", 1),
           create_op(4, 1, "text-field",
                     std::format(R"({{"text":"{}","label":"Subject"}})", written),
                     R"("id":"subject","events":["change"])", 2)}));
      ASSERT_TRUE(driver.wait_shown());
      auto* extra = driver.find("extra")->inner.get();
      gtk_widget_grab_focus(extra);
      ASSERT_TRUE(driver.press_keys(keys));
      // The predicate never holds, so this just runs the main loop for 300 ms. Rows that expect
      // nothing to happen have no event to wait for, and a late change would otherwise be missed.
      driver.wait_for([] { return false; }, std::chrono::milliseconds(300));
      auto* subject = driver.find("subject")->inner.get();
      EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(subject)), field);
      EXPECT_EQ(driver.events("press").size(), presses);
      // An unchanged field means that the letters did not move on, and then the focus must not
      // have moved either.
      if (std::string_view(field) == written) {
        EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(driver.window())), extra);
      }
    });
  }
}

// The control that a screen reader reads for a node: the one acts go to, else its widget.
GtkAccessible* read_control(nodes::Node& node) {
  // A kind without an agent_widget function falls back to the node's inner widget. Reading the
  // wrong one of the two would miss a property that is set on the other.
  auto* widget =
      node.kind->agent_widget != nullptr ? node.kind->agent_widget(node) : node.inner.get();
  return GTK_ACCESSIBLE(widget);
}

// What a screen reader hears of the control's key: its key-shortcuts, or none. A label that names
// the control as its mnemonic target is heard as a key too, an empty one when it has no mnemonic.
std::optional<std::string> heard_key(nodes::Node& node) {
  auto* control = read_control(node);
  // The list belongs to the caller but the labels in it do not, so g_list_free releases the links
  // alone. Whether there was a label is noted before that.
  GList* mnemonic = gtk_widget_list_mnemonic_labels(GTK_WIDGET(control));
  const bool named = mnemonic != nullptr;
  g_list_free(mnemonic);
  if (!gtk_test_accessible_has_property(control, GTK_ACCESSIBLE_PROPERTY_KEY_SHORTCUTS)) {
    return named ? std::optional<std::string>("") : std::nullopt;
  }
  // GTK's test call can compare a property with an expected value but not hand the value back, so
  // the known keys are tried in turn. A test that uses a new accelerator has to add its spoken
  // form here, or it gets "another key".
  for (const char* key : {"r", "Backspace", "Control+m"}) {
    // Returns null on a match, and otherwise a newly allocated description of the mismatch that
    // the caller must free.
    char* fault =
        gtk_test_accessible_check_property(control, GTK_ACCESSIBLE_PROPERTY_KEY_SHORTCUTS, key);
    g_free(fault);
    if (fault == nullptr) return key;
  }
  return "another key";
}

TEST(KeyShortcuts, TheControlAScreenReaderReadsCarriesItsKeyAndAControlWithoutOneNone) {
  constexpr const char* kIcon = R"("icon":{"platform":"mail-reply-sender-symbolic"})";
  constexpr const char* kEntries = R"("entries":[{"key":"a","label":"A"}])";
  run_application([&] {
    WindowDriver driver;
    driver.apply(column_window({
        create_op(2, 1, "button", std::format(R"({{"label":"Reply","accelerator":"r",{}}})", kIcon),
                  R"("id":"reply","events":["press"])"),
        create_op(3, 1, "button", std::format(R"({{"label":"Forward",{}}})", kIcon),
                  R"("id":"forward","events":["press"])", 1),
        create_op(4, 1, "button", R"({"label":"Reply All"})", R"("id":"all","events":["press"])",
                  2),
        create_op(5, 1, "menu", std::format(R"({{"label":"Sort",{},{}}})", kIcon, kEntries),
                  R"("id":"sort","events":["choose"])", 3),
        create_op(6, 1, "menu",
                  std::format(R"({{"label":"Move to","accelerator":"primary+m",{}}})", kEntries),
                  R"("id":"move","events":["choose"])", 4),
        create_op(7, 1, "row", R"({"label":"Trash","press":true,"accelerator":"backspace"})",
                  R"("id":"trash","events":["press"])", 5),
    }));
    ASSERT_TRUE(driver.wait_shown());
    // The spoken form differs from the prop: "primary+m" is heard as "Control+m" and "backspace"
    // as "Backspace". A nullopt is stricter than an empty key: a control that is a label's
    // mnemonic target gives "" and fails its row.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"reply", "r"},         {"forward", std::nullopt}, {"all", std::nullopt},
        {"sort", std::nullopt}, {"move", "Control+m"},     {"trash", "Backspace"},
    };
    for (const auto& [ref, key] : cases) {
      auto* node = driver.find(ref);
      ASSERT_NE(node, nullptr) << ref;
      EXPECT_EQ(heard_key(*node), key) << ref;
    }
    // A control that loses its key stops saying it.
    driver.apply(ops_of({set_op(2, R"({"accelerator":null})")}));
    EXPECT_EQ(heard_key(*driver.find("reply")), std::nullopt);
  });
}

}  // namespace
}  // namespace ravu::native::testing
