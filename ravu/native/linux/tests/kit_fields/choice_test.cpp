/*
 * Checks the checkbox, radio group and switch kinds on one shared rule: a value set through props
 * changes the widget silently, while a value changed through an act sends one event. Each test
 * creates its control as node 1, drives it with acts by id and with set ops by node number, and
 * counts the events the driver has gathered. Those counts run on through a test unless
 * clear_events is called, so a later check may expect 1 to mean that nothing new was sent.
 */
#include <string>

#include <gtest/gtest.h>

#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// Gives the value as JSON text, so a string keeps its quotes and a boolean reads true or false. An
// event without a value gives empty text, which differs from the two quotes of an empty JSON
// string.
std::string value_of(const json::Object& event) {
  const auto* value = nodes::member(event, "value");
  return value != nullptr ? json::write(*value) : "";
}

TEST(Checkbox, PropsSetItSilentlyAndAClickEchoesTheNewValue) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(1, 0, "checkbox",
                                            R"({"label":"Remote images","detail":"Load them",
                                                "badge":"New","checked":false})",
                                            R"("id":"images")")}));
    ASSERT_TRUE(driver.wait_shown());
    driver.apply(R"([{"op":"set","node":1,"seq":0,"props":{"checked":true}}])");
    EXPECT_EQ(driver.read("images").checked, true);
    // The box went from unchecked to checked here, so a handler that also answered changes made by
    // props would have sent an event.
    EXPECT_TRUE(driver.events("change").empty());
    EXPECT_EQ(driver.act("images", "click"), std::nullopt);
    auto changes = driver.events("change");
    ASSERT_EQ(changes.size(), 1u);
    // The event carries the state after the click: props had set true, so the click reports false.
    // It is the first event of this control and has seq 1.
    EXPECT_EQ(value_of(changes[0]), "false");
    EXPECT_EQ(json::write(*nodes::member(changes[0], "seq")), "1");
    EXPECT_EQ(driver.act("images", "key", json::Object{{"key", "a"}}),
              "images does not know the act key");

    driver.apply(R"([{"op":"set","node":1,"props":{"enabled":false}}])");
    EXPECT_FALSE(gtk_widget_is_sensitive(driver.find("images")->inner.get()));
    EXPECT_EQ(driver.act("images", "click"), "ref 'images' is disabled");
    // Still the one event from the first click; neither disabling the box nor the refused click
    // added another.
    EXPECT_EQ(driver.events("change").size(), 1u);
  });
}

TEST(RadioGroup, NoRadioIsActiveUntilOneIsChosenAndChoosingEmitsOneSelect) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(1, 0, "radio-group",
                                            R"({"label":"Density","entries":[
                                                {"key":"cosy","label":"Cosy"},
                                                {"key":"a/b","label":"Compact"}],
                                                "details":[{"key":"cosy","label":"Roomy"}]})",
                                            R"("id":"density")")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* node = driver.find("density");
    auto* first = gtk_widget_get_first_child(node->inner.get());
    auto* second = gtk_widget_get_next_sibling(first);
    EXPECT_FALSE(gtk_check_button_get_active(GTK_CHECK_BUTTON(first)));
    EXPECT_FALSE(gtk_check_button_get_active(GTK_CHECK_BUTTON(second)));
    std::string name, label, role;
    // Entry numbers start at 0, so 1 is the second radio. Its name has the slash of the key
    // written as %2F, while the select event further down carries the key unchanged.
    ASSERT_EQ(node->kind->agent_entry(*node, 1, name, label, role), second);
    EXPECT_EQ(name, "a%2Fb");
    EXPECT_EQ(label, "Compact");

    EXPECT_EQ(driver.act("density", "select", json::Object{{"values", json::Array{"cosy"}}}),
              std::nullopt);
    EXPECT_EQ(driver.act("density", "select", json::Object{{"values", json::Array{"a/b"}}}),
              std::nullopt);
    auto selects = driver.events("select");
    // Two choices, two events. Choosing a/b takes the mark from cosy, and a select sent for that
    // loss as well would make three.
    ASSERT_EQ(selects.size(), 2u);
    EXPECT_EQ(value_of(selects[0]), R"("cosy")");
    EXPECT_EQ(value_of(selects[1]), R"("a/b")");
    EXPECT_EQ(driver.act("density", "select", json::Object{{"values", json::Array{"big"}}}),
              "select has no option with value 'big'");
    EXPECT_EQ(driver.act("density", "select"), "select takes one value");

    // New props keep the radios and apply the selection silently.
    driver.clear_events();
    driver.apply(R"([{"op":"set","node":1,"seq":5,"props":{"selected":"cosy"}}])");
    // The same pointer shows that the radio was updated in place and not built anew, which would
    // also have left the pointers first and second dangling.
    EXPECT_EQ(gtk_widget_get_first_child(node->inner.get()), first);
    EXPECT_TRUE(gtk_check_button_get_active(GTK_CHECK_BUTTON(first)));
    EXPECT_TRUE(driver.events("select").empty());
  });
}

TEST(Switch, EnterTogglesItAndSpaceIsNotTaken) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(1, 0, "switch", R"({"label":"Notify","checked":true})",
                                            R"("id":"notify")")}));
    ASSERT_TRUE(driver.wait_shown());
    EXPECT_EQ(driver.act("notify", "key", json::Object{{"key", " "}}),
              "notify does not know the act key");
    EXPECT_EQ(driver.act("notify", "key", json::Object{{"key", "Enter"}}), std::nullopt);
    // The switch started on, so one Enter turns it off. The refused space before it must not have
    // toggled it, or Enter would have brought it back to true.
    EXPECT_EQ(driver.read("notify").checked, false);
    auto toggles = driver.events("toggle");
    ASSERT_EQ(toggles.size(), 1u);
    EXPECT_EQ(value_of(toggles[0]), "false");
    driver.apply(R"([{"op":"set","node":1,"seq":1,"props":{"checked":true}}])");
    EXPECT_EQ(driver.read("notify").checked, true);
    // Setting it back to true through props changes the state but leaves the count at the one
    // toggle from Enter.
    EXPECT_EQ(driver.events("toggle").size(), 1u);
  });
}

}  // namespace
}  // namespace ravu::native::testing
