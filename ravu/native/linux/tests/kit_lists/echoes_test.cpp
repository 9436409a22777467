/*
 * Types into a reply field of a long list and then plays the runtime's part by hand, sending its
 * answers late. Between the typing and the answers the row is scrolled away and back, so the text
 * must outlive the row's widgets. An answer carries in "seq" the number of the change it replies
 * to, which decides whether its text replaces what was typed.
 */
#include <gtest/gtest.h>

#include "ravu/native/linux/kinds/list_state.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/tree.hpp"
#include "ravu/native/linux/tests/kit_lists/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// A list of rows that each hold a reply field bound to the row's "draft".
std::string replies_view(int rows) {
  std::string ops =
      "[" + std::string(kRootOp) + "," +
      create_op(
          1, 0, "list", "{}",
          R"("id":"threads","template":[{"node":2,"index":0,"kind":"item","props":{},"template":[{"node":3,"index":0,"kind":"text-field","id":"reply","props":{"text":{"field":"draft"}},"events":["change"]}]}])");
  // Keys and indexes run together, k0 at 0, k1 at 1 and so on, and each draft starts empty.
  for (int i = 0; i < rows; ++i) {
    ops +=
        "," + std::format(
                  R"({{"op":"insert","node":1,"index":{0},"key":"k{0}","row":{{"draft":""}}}})", i);
  }
  return ops + "]";
}

// The text belongs to the widget, so compare it before the field changes again.
const char* text_of(nodes::Node* field) {
  return gtk_editable_get_text(GTK_EDITABLE(field->inner.get()));
}

TEST(RowEchoes, TypingInARowWhileTheRuntimeAnswersLateLosesNoCharacterAlsoAcrossScrolling) {
  run_application([] {
    WindowDriver driver(480, 300);
    driver.apply(replies_view(200));
    ASSERT_TRUE(driver.wait_shown());
    nodes::Node* field = nullptr;
    ASSERT_TRUE(
        driver.wait_for([&] { return (field = driver.find("threads/k0/reply")) != nullptr; }));
    gtk_widget_grab_focus(field->inner.get());
    ASSERT_TRUE(driver.press_keys("a b c"));
    // One change event for each character, which makes "c" the third change.
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("change").size() == 3; }));
    EXPECT_EQ(nodes::get_string(driver.events("change").back(), "key"), "k0");

    // The row scrolls out of view and back before the runtime has answered.
    auto* list = nodes::find_node(*driver.state(), 1);
    auto* view = kinds::list_state_if(*list)->view_widget();
    auto* adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
    gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment));
    pump(std::chrono::milliseconds(100));
    gtk_adjustment_set_value(adjustment, 0);
    pump(std::chrono::milliseconds(100));
    // The field is looked up again because scrolling may have given the row another node or
    // widget.
    ASSERT_TRUE(
        driver.wait_for([&] { return (field = driver.find("threads/k0/reply")) != nullptr; }));
    EXPECT_STREQ(text_of(field), "abc");

    // The answer to the first keystroke arrives last; the row keeps what was typed.
    driver.apply(R"([{"op":"update","node":1,"key":"k0","row":{"draft":"a"},"seq":{"3":1}}])");
    field = driver.find("threads/k0/reply");
    EXPECT_STREQ(text_of(field), "abc");
    // This one answers change 3, the last one typed, so nothing newer is at stake and the
    // runtime's text wins.
    driver.apply(R"([{"op":"update","node":1,"key":"k0","row":{"draft":"sent"},"seq":{"3":3}}])");
    EXPECT_STREQ(text_of(driver.find("threads/k0/reply")), "sent");
  });
}

}  // namespace
}  // namespace ravu::native::testing
