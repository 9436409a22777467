#include "ravu/native/linux/kinds/suggestions.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

constexpr const char* kPeople =
    R"("suggestions":[{"key":"ann","label":"Ann"},{"key":"bob","label":"Bob"},{"key":"anna","label":"Anna"},{"label":"no key"}])";

std::string value_of(const json::Object& event) {
  const auto* value = nodes::member(event, "value");
  return value != nullptr && value->is_string() ? std::string(value->get_string()) : "";
}

struct Shown {
  std::vector<std::string> rows;
  int selected = -1;
  bool operator==(const Shown&) const = default;
};

Shown shown(WindowDriver& driver, std::string_view ref) {
  Shown out;
  out.rows = kinds::suggestions_shown(*driver.find(ref), out.selected);
  return out;
}

bool open(WindowDriver& driver, std::string_view ref) {
  return kinds::suggestions_open(*driver.find(ref));
}

int caret(GtkWidget* entry) { return gtk_editable_get_position(GTK_EDITABLE(entry)); }

TEST(Suggestions, ATriggerWordOpensTheRowsThatMatchItAndChoosingOneCompletesTheWord) {
  run_application([] {
    WindowDriver driver;
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "column", "{}"),
                create_op(2, 1, "text-field", std::format(R"({{"trigger":"@",{}}})", kPeople),
                          R"("id":"note","events":["change","trigger"])")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* entry = driver.find("note")->inner.get();
    gtk_widget_grab_focus(entry);
    ASSERT_TRUE(driver.press_keys("at"));
    // The trigger alone offers every row, the first one highlighted.
    ASSERT_TRUE(driver.wait_for([&] { return open(driver, "note"); }));
    EXPECT_EQ(shown(driver, "note"), (Shown{{"Ann", "Bob", "Anna"}, 0}));
    EXPECT_EQ(value_of(driver.events("trigger").back()), "@");
    ASSERT_TRUE(driver.press_keys("a n"));
    ASSERT_TRUE(
        driver.wait_for([&] { return value_of(driver.events("trigger").back()) == "@an"; }));
    EXPECT_EQ(shown(driver, "note"), (Shown{{"Ann", "Anna"}, 0}));
    ASSERT_TRUE(driver.press_keys("Down Down Return"));
    ASSERT_TRUE(driver.wait_for([&] { return !open(driver, "note"); }));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "@Anna ");
    EXPECT_EQ(caret(entry), 6);
    EXPECT_EQ(value_of(driver.events("change").back()), "@Anna ");
    EXPECT_EQ(value_of(driver.events("trigger").back()), "");

    // Escape closes the word until it changes; the same rows again do not reopen it.
    ASSERT_TRUE(driver.press_keys("at b"));
    ASSERT_TRUE(driver.wait_for([&] { return value_of(driver.events("trigger").back()) == "@b"; }));
    EXPECT_TRUE(open(driver, "note"));
    EXPECT_EQ(shown(driver, "note"), (Shown{{"Bob"}, 0}));
    ASSERT_TRUE(driver.press_keys("Escape"));
    ASSERT_TRUE(driver.wait_for([&] { return !open(driver, "note"); }));
    driver.apply(
        std::format(R"([{{"op":"set","node":2,"seq":0,"props":{{"trigger":"@",{}}}}}])", kPeople));
    EXPECT_FALSE(open(driver, "note"));
    ASSERT_TRUE(driver.press_keys("o"));
    ASSERT_TRUE(driver.wait_for([&] { return open(driver, "note"); }));
    EXPECT_EQ(value_of(driver.events("trigger").back()), "@bo");
  });
}

TEST(Suggestions, WithTheCaretInsideAWordChoosingReplacesTheWholeWordAndKeepsOneSpace) {
  run_application([] {
    WindowDriver driver;
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "column", "{}"),
                create_op(2, 1, "text-field",
                          std::format(R"({{"text":"hi @axyz there","trigger":"@",{}}})", kPeople),
                          R"("id":"note","events":["change","trigger"])")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* entry = driver.find("note")->inner.get();
    gtk_widget_grab_focus(entry);
    gtk_editable_set_position(GTK_EDITABLE(entry), 5);
    ASSERT_TRUE(driver.wait_for([&] { return open(driver, "note"); }));
    EXPECT_EQ(value_of(driver.events("trigger").back()), "@a");
    EXPECT_EQ(shown(driver, "note").rows, (std::vector<std::string>{"Ann", "Anna"}));
    ASSERT_TRUE(driver.press_keys("Return"));
    ASSERT_TRUE(driver.wait_for([&] { return !open(driver, "note"); }));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "hi @Ann there");
    EXPECT_EQ(caret(entry), 8);
  });
}

TEST(Suggestions, AnEmptySearchFieldOffersItsEntriesAndChoosingOneSubmitsIt) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(1, 0, "column", "{}"),
                         create_op(2, 1, "search-field", std::format("{{{}}}", kPeople),
                                   R"("id":"find","events":["change","submit"])")}));
    ASSERT_TRUE(driver.wait_shown());
    gtk_widget_grab_focus(driver.find("find")->inner.get());
    ASSERT_TRUE(driver.wait_for([&] { return open(driver, "find"); }));
    EXPECT_EQ(shown(driver, "find"), (Shown{{"Ann", "Bob", "Anna"}, -1}));
    // Up from no highlighted row goes to the first, not the last.
    ASSERT_TRUE(driver.press_keys("Up Return"));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("submit").size() == 1; }));
    EXPECT_FALSE(open(driver, "find"));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(driver.find("find")->inner.get())), "Ann");
    EXPECT_EQ(value_of(driver.events("change").back()), "Ann");
  });
}

TEST(Suggestions, AComboboxFiltersItsListByWhatWasTyped) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(1, 0, "column", "{}"),
                         create_op(2, 1, "combobox", std::format("{{{}}}", kPeople),
                                   R"("id":"who","events":["change"])")}));
    ASSERT_TRUE(driver.wait_shown());
    gtk_widget_grab_focus(driver.find("who")->inner.get());
    ASSERT_TRUE(driver.press_keys("B"));
    ASSERT_TRUE(driver.wait_for([&] { return open(driver, "who"); }));
    EXPECT_EQ(shown(driver, "who"), (Shown{{"Bob"}, -1}));
    ASSERT_TRUE(driver.press_keys("Down Return"));
    ASSERT_TRUE(driver.wait_for([&] { return !open(driver, "who"); }));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(driver.find("who")->inner.get())), "Bob");
    EXPECT_EQ(value_of(driver.events("change").back()), "Bob");
  });
}

}  // namespace
}  // namespace ravu::native::testing
