/*
 * Builds fields from JSON ops through a WindowDriver, gives them focus, caret moves, key presses
 * and automation acts, and checks which suggestion rows open, what text ends up in the entry and
 * which events come out. The path is the same throughout: apply the ops, wait for the window,
 * focus the field, wait until its list is open, then act and compare. Fields are found by the "id"
 * given in their ops, and only events listed there are looked for. The driver's event lists build
 * up over a test, so checks read the last event or the count. Popover checks go further, walking
 * its widgets by CSS class and reading its drawn pixels.
 */
#include "ravu/native/linux/kinds/suggestions.hpp"

#include <chrono>
#include <cmath>
#include <format>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ravu/native/linux/gtk/owned.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/node.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// Only a piece of a JSON object, without braces, so that tests can splice it in beside other props
// with std::format. "Ann" and "Anna" share a prefix, so "an" leaves two rows and "b" one. The
// entry with a label but no key must never show up: the expected lists hold three rows, not four.
constexpr const char* kPeople =
    R"("suggestions":[{"key":"ann","label":"Ann"},{"key":"bob","label":"Bob"},{"key":"anna","label":"Anna"},{"label":"no key"}])";

// A missing or non-string value also reads as "", so comparing with "" alone does not prove that
// the event carried an empty string.
std::string value_of(const json::Object& event) {
  const auto* value = nodes::member(event, "value");
  return value != nullptr && value->is_string() ? std::string(value->get_string()) : "";
}

// The visible labels together with the highlighted index, where -1 stands for no highlighted row.
// The defaulted equality lets one EXPECT_EQ check both, so a right list with a wrong highlight
// still fails.
struct Shown {
  std::vector<std::string> rows;
  int selected = -1;
  bool operator==(const Shown&) const = default;
};

Shown shown(WindowDriver& driver, std::string_view ref) {
  Shown out;
  // The rows are the return value, while the highlighted index is written into out.selected. The
  // ref has to name an existing node, because the result of find is dereferenced at once.
  out.rows = kinds::suggestions_shown(*driver.find(ref), out.selected);
  return out;
}

bool open(WindowDriver& driver, std::string_view ref) {
  return kinds::suggestions_open(*driver.find(ref));
}

// GTK counts this position in characters from 0, so it equals the number of characters before the
// caret.
int caret(GtkWidget* entry) { return gtk_editable_get_position(GTK_EDITABLE(entry)); }

TEST(Suggestions, ATriggerWordOpensTheRowsThatMatchItAndChoosingOneCompletesTheWord) {
  run_application([] {
    WindowDriver driver;
    // In the format string the doubled braces come out as single JSON braces, and the lone {}
    // takes kPeople.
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
    // The list is already open from "@" alone, so waiting for it to be open would prove nothing
    // here. Waiting for the "@an" event makes sure both letters have arrived before the rows are
    // compared.
    ASSERT_TRUE(
        driver.wait_for([&] { return value_of(driver.events("trigger").back()) == "@an"; }));
    EXPECT_EQ(shown(driver, "note"), (Shown{{"Ann", "Anna"}, 0}));
    // Two rows are left and the first is highlighted, so the highlight goes from 0 to 1 and the
    // second Down stays at 1. If it wrapped round to 0, Return would put in Ann instead of Anna.
    ASSERT_TRUE(driver.press_keys("Down Down Return"));
    ASSERT_TRUE(driver.wait_for([&] { return !open(driver, "note"); }));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "@Anna ");
    // "@Anna " has six characters: the trigger stays, the label replaces the typed "an", and a
    // space is added because nothing follows the word. The caret lands after that space, outside
    // the word, which is why the last trigger event is empty.
    EXPECT_EQ(caret(entry), 6);
    EXPECT_EQ(value_of(driver.events("change").back()), "@Anna ");
    EXPECT_EQ(value_of(driver.events("trigger").back()), "");

    // Escape closes the word until it changes; the same rows again do not reopen it.
    ASSERT_TRUE(driver.press_keys("at b"));
    // The field now holds "@Anna @b", yet the event carries just "@b": the word at the caret
    // counts, not the finished one before it.
    ASSERT_TRUE(driver.wait_for([&] { return value_of(driver.events("trigger").back()) == "@b"; }));
    EXPECT_TRUE(open(driver, "note"));
    EXPECT_EQ(shown(driver, "note"), (Shown{{"Bob"}, 0}));
    ASSERT_TRUE(driver.press_keys("Escape"));
    ASSERT_TRUE(driver.wait_for([&] { return !open(driver, "note"); }));
    driver.apply(
        std::format(R"([{{"op":"set","node":2,"seq":0,"props":{{"trigger":"@",{}}}}}])", kPeople));
    EXPECT_FALSE(open(driver, "note"));
    // The word goes from "@b" to "@bo", which still matches Bob. That change is what lifts the
    // dismissal made by Escape.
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
    // In "hi @axyz there" the word spans 3 to 8, so position 5 stands right after "@a". Only the
    // part before the caret is searched for, which is why Ann and Anna match although no label
    // begins with "axyz".
    gtk_editable_set_position(GTK_EDITABLE(entry), 5);
    ASSERT_TRUE(driver.wait_for([&] { return open(driver, "note"); }));
    EXPECT_EQ(value_of(driver.events("trigger").back()), "@a");
    EXPECT_EQ(shown(driver, "note").rows, (std::vector<std::string>{"Ann", "Anna"}));
    ASSERT_TRUE(driver.press_keys("Return"));
    ASSERT_TRUE(driver.wait_for([&] { return !open(driver, "note"); }));
    // The whole of "@axyz" is replaced, including the "xyz" behind the caret. The space before
    // "there" is used again instead of adding a second one, and the caret steps over it: "hi @Ann"
    // is 7 characters, plus 1 makes 8.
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
    // With no trigger the focus alone opens the full list, and unlike a trigger word's list it
    // starts with no row highlighted.
    EXPECT_EQ(shown(driver, "find"), (Shown{{"Ann", "Bob", "Anna"}, -1}));
    // Up from no highlighted row goes to the first, not the last.
    ASSERT_TRUE(driver.press_keys("Up Return"));
    // The checks below do not wait again, so by the time the submit event is seen the list must be
    // closed, the text filled in and the change event sent.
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
    // One letter leaves a single row, and as in the search field nothing is highlighted by typing.
    EXPECT_EQ(shown(driver, "who"), (Shown{{"Bob"}, -1}));
    // Down takes the highlight from -1 to 0, so Return has the row Bob to choose.
    ASSERT_TRUE(driver.press_keys("Down Return"));
    ASSERT_TRUE(driver.wait_for([&] { return !open(driver, "who"); }));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(driver.find("who")->inner.get())), "Bob");
    EXPECT_EQ(value_of(driver.events("change").back()), "Bob");
  });
}

// Looks only at the direct children of the node's outer widget and gives the first popover among
// them, or null if there is none. The pointer is borrowed from the widget tree, so callers must
// not release it.
GtkWidget* popover_of(WindowDriver& driver, std::string_view ref) {
  for (auto* child = gtk_widget_get_first_child(driver.find(ref)->outer.get()); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_POPOVER(child)) return child;
  }
  return nullptr;
}

// Renders the popover, a surface of its own that the window's picture leaves out.
bool save_popover(GtkWidget* popover, const std::string& path) {
  // A surface has a renderer only while it is realized, and its size is zero before layout. Both
  // are checked before anything is allocated, so this early return leaves nothing to release.
  auto* renderer = gtk_native_get_renderer(GTK_NATIVE(popover));
  int width = gtk_widget_get_width(popover), height = gtk_widget_get_height(popover);
  if (renderer == nullptr || width <= 0 || height <= 0) return false;
  auto paintable = gtk::Ref<GdkPaintable>::adopt(gtk_widget_paintable_new(popover));
  auto* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable.get(), snapshot, width, height);
  // This call uses up the snapshot, so it must not be touched or freed afterwards. The result is
  // null when nothing was drawn.
  auto* scene = gtk_snapshot_free_to_node(snapshot);
  if (scene == nullptr) return false;
  auto bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
  auto texture = gtk::Ref<GdkTexture>::adopt(gsk_renderer_render_texture(renderer, scene, &bounds));
  // The scene node is not held by a Ref, so it is released by hand, and only after the renderer
  // has read it.
  gsk_render_node_unref(scene);
  return texture && gdk_texture_save_to_png(texture.get(), path.c_str());
}

// The first widget below `top` with the CSS class, depth first.
GtkWidget* find_class(GtkWidget* top, const char* name) {
  // `top` itself is tested before its children, so a widget that carries the class is returned
  // without looking inside it. With several matches the earliest in tree order wins, which for
  // remove buttons is the one on the first row.
  if (gtk_widget_has_css_class(top, name)) return top;
  for (auto* child = gtk_widget_get_first_child(top); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (auto* found = find_class(child, name)) return found;
  }
  return nullptr;
}

TEST(Suggestions, ASearchFieldRemovesAnEntryAndClearsItsHistoryThroughItsButtons) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(1, 0, "column", "{}"),
                         create_op(2, 1, "search-field",
                                   std::format(R"({{"clear-label":"Clear history",{}}})", kPeople),
                                   R"("id":"find","events":["change","remove","clear"])")}));
    ASSERT_TRUE(driver.wait_shown());
    gtk_widget_grab_focus(driver.find("find")->inner.get());
    ASSERT_TRUE(driver.wait_for([&] { return open(driver, "find"); }));
    auto* popover = popover_of(driver, "find");
    ASSERT_NE(popover, nullptr);
    auto* remove = find_class(popover, "ravu-suggestion-remove");
    ASSERT_NE(remove, nullptr);
    // Emitting the signal runs its handlers before returning, so the event can be counted on the
    // next line without waiting.
    g_signal_emit_by_name(remove, "clicked");
    ASSERT_EQ(driver.events("remove").size(), 1u);
    // The event names the entry by its key "ann", not by the label "Ann" on the row.
    EXPECT_EQ(value_of(driver.events("remove")[0]), "ann");
    // The same popover is searched again after the remove click, so that click must leave the list
    // up; the clear button is the one that closes it.
    auto* clear = find_class(popover, "ravu-suggestions-clear");
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(clear));
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(clear)), "Clear history");
    g_signal_emit_by_name(clear, "clicked");
    EXPECT_EQ(driver.events("clear").size(), 1u);
    EXPECT_TRUE(driver.wait_for([&] { return !open(driver, "find"); }));
  });
}

// Every widget below `top` with the CSS class, depth first.
void find_all(GtkWidget* top, const char* name, std::vector<GtkWidget*>& out) {
  // Matches are appended and `out` is not emptied first. Parents come before their children and
  // siblings in order, so the first button found belongs to the first row.
  if (gtk_widget_has_css_class(top, name)) out.push_back(top);
  for (auto* child = gtk_widget_get_first_child(top); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    find_all(child, name, out);
  }
}

// How many pixels of the button, drawn in its popover, stand apart from the fill around them.
int inked(GtkWidget* popover, GtkWidget* button) {
  graphene_rect_t bounds;
  // -1 marks bounds that could not be computed. It differs from 0, "nothing drawn", so a check for
  // exactly 0 fails instead of passing by mistake.
  if (!gtk_widget_compute_bounds(button, popover, &bounds)) return -1;
  auto pixels = drawn_pixels(popover);
  double fill = pixels.fill(bounds);
  int count = 0;
  // Pixels that the bounds merely touch are counted too: an origin of 10.5 with a size of 4 covers
  // 10 to 14, five pixels.
  for (int y = static_cast<int>(bounds.origin.y); y < bounds.origin.y + bounds.size.height; ++y) {
    for (int x = static_cast<int>(bounds.origin.x); x < bounds.origin.x + bounds.size.width; ++x) {
      // Differences of up to 0.05 from the surrounding fill are taken as fill, so slight shading
      // does not count as ink.
      if (std::abs(pixels.at(x, y) - fill) > 0.05) ++count;
    }
  }
  return count;
}

// A row's remove button shows only on the highlighted row; under a custom design the popover
// takes the design's classes, its rows the design's insets and radius, and only the highlighted
// row a background: the design's active one.
TEST(Suggestions, ARemoveButtonShowsOnItsHighlightedRowAndThePopoverFollowsTheDesign) {
  auto field = create_op(2, 1, "search-field", std::format("{{{}}}", kPeople),
                         R"("id":"find","events":["change","remove"])");
  // Returns null on failure instead of asserting, because gtest's ASSERT macros need a function
  // that returns void. The callers assert on the pointer.
  auto open_popover = [](WindowDriver& driver) -> GtkWidget* {
    if (!driver.wait_shown()) return nullptr;
    gtk_widget_grab_focus(driver.find("find")->inner.get());
    if (!driver.wait_for([&] { return open(driver, "find"); })) return nullptr;
    return popover_of(driver, "find");
  };
  run_application([&] {
    {
      // The extra block destroys this driver before the one with the custom design is created, so
      // the two windows do not exist side by side.
      WindowDriver driver;
      driver.apply(ops_of({R"({"op":"design","mode":"native","metrics":{"values":{}}})", kRootOp,
                           create_op(1, 0, "column", "{}"), field}));
      auto* popover = open_popover(driver);
      ASSERT_NE(popover, nullptr);
      EXPECT_FALSE(gtk_widget_has_css_class(popover, "ravu-custom"));
      // Hands the key straight to the list's handler, which answers whether it used it. The
      // highlight goes from none to row 0.
      ASSERT_TRUE(kinds::suggestions_keys(*driver.find("find"), GDK_KEY_Down, GdkModifierType{}));
      ASSERT_EQ(shown(driver, "find").selected, 0);
      // The condition is never true, so this just lets 200 ms go by for the new highlight to be
      // drawn before pixels are read.
      driver.wait_for([] { return false; }, std::chrono::milliseconds(200));
      std::vector<GtkWidget*> buttons;
      find_all(popover, "ravu-suggestion-remove", buttons);
      ASSERT_GE(buttons.size(), 2u);
      // Both buttons exist as widgets, so only the drawn pixels can tell them apart: row 0 is
      // highlighted and shows its button, row 1 must show nothing at all.
      EXPECT_GT(inked(popover, buttons[0]), 10);
      EXPECT_EQ(inked(popover, buttons[1]), 0);
    }
    WindowDriver driver;
    driver.apply(ops_of(
        {R"({"op":"design","mode":"custom","metrics":{"values":{"row.padding-x":14,"row.padding-y":5},"scale":1},"appearance":{"scheme":"light","light":{"bg.active":{"rgba":"#000000"}},"dark":{},"style":{"radius":{"row":9}}}})",
         kRootOp, create_op(1, 0, "column", "{}"), field}));
    auto* popover = open_popover(driver);
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(gtk_widget_has_css_class(popover, "ravu-surface"));
    EXPECT_TRUE(gtk_widget_has_css_class(popover, "ravu-custom"));
    ASSERT_TRUE(kinds::suggestions_keys(*driver.find("find"), GDK_KEY_Down, GdkModifierType{}));
    driver.wait_for([] { return false; }, std::chrono::milliseconds(200));
    std::vector<GtkWidget*> lists;
    find_all(popover, "ravu-suggestions", lists);
    ASSERT_EQ(lists.size(), 1u);
    // After the Down key the first row is the highlighted one, and its sibling serves as the plain
    // row to compare with.
    auto* selected = gtk_widget_get_first_child(lists[0]);
    auto* plain = gtk_widget_get_next_sibling(selected);
    ASSERT_NE(plain, nullptr);
    graphene_rect_t row, content, list;
    ASSERT_TRUE(gtk_widget_compute_bounds(selected, popover, &row));
    ASSERT_TRUE(gtk_widget_compute_bounds(gtk_widget_get_first_child(selected), popover, &content));
    ASSERT_TRUE(gtk_widget_compute_bounds(lists[0], popover, &list));
    // The row's child starts where its padding ends, so the offsets must equal the design's 14 and
    // 5 exactly at scale 1.
    EXPECT_EQ(content.origin.x - row.origin.x, 14);
    EXPECT_EQ(content.origin.y - row.origin.y, 5);
    auto pixels = drawn_pixels(popover);
    // A strip 8 pixels wide that begins 2 pixels inside the row, so it ends at 10 and stays clear
    // of the content that starts at 14.
    auto inside = [](const graphene_rect_t& r) {
      return GRAPHENE_RECT_INIT(r.origin.x + 2, r.origin.y + 2, 8, r.size.height - 4);
    };
    // The highlighted row is black where its remove button and label leave it, but not in its
    // rounded corner; the next row shows the list's own fill.
    EXPECT_LT(pixels.fill(inside(row)), 0.01);
    // With a radius of 9 the very corner pixel lies outside the rounded background, so it must be
    // lighter than the black fill.
    EXPECT_GT(pixels.at(static_cast<int>(row.origin.x), static_cast<int>(row.origin.y)), 0.1);
    graphene_rect_t next;
    ASSERT_TRUE(gtk_widget_compute_bounds(plain, popover, &next));
    // Takes the last two pixel rows of the list as a sample of its own fill. The plain row has to
    // match it within 0.01, which shows that it paints no background.
    auto gap = GRAPHENE_RECT_INIT(list.origin.x, list.origin.y + list.size.height - 2, 8, 2);
    EXPECT_NEAR(pixels.fill(inside(next)), pixels.fill(gap), 0.01);
  });
}

// An automation entry of a node, as an agent sees it.
struct Entry {
  std::string name, label, role;
  // Null marks the end of the entries. The pointer takes part in the comparison as well, so a test
  // that cares only about the texts must compare copies without it.
  GtkWidget* target = nullptr;
  bool operator==(const Entry&) const = default;
};

std::vector<Entry> entries(WindowDriver& driver, std::string_view ref) {
  std::vector<Entry> out;
  auto* node = driver.find(ref);
  // No count is asked for: indexes go up from 0 until the kind answers with a null target. A
  // closed list gives null at index 0 and so an empty result.
  for (int index = 0;; ++index) {
    Entry entry;
    entry.target = node->kind->agent_entry(*node, index, entry.name, entry.label, entry.role);
    if (entry.target == nullptr) return out;
    out.push_back(entry);
  }
}

// Runs an act on the entry and waits for its answer: the error text, or none on success.
std::optional<std::string> entry_act(WindowDriver& driver, std::string_view ref, const Entry& entry,
                                     std::string_view action, const json::Object& args = {}) {
  auto* node = driver.find(ref);
  // Stays empty until the reply is called, which keeps "never answered" apart from an answer that
  // reports failure.
  std::optional<std::pair<bool, std::string>> answer;
  nodes::Act act{.ref = std::format("{}/{}", ref, entry.name),
                 .node = node,
                 .entry = entry.name,
                 .target = gtk::Ref<GtkWidget>::share(entry.target),
                 .reply = [&answer](bool success, std::string text) {
                   answer.emplace(success, std::move(text));
                 }};
  bool handled = false;
  if (auto failed = node->kind->act(act, action, args, handled)) return failed;
  // An unhandled act is reported before the wait below, which would otherwise run its full time
  // for a reply that is not coming. The message uses the joined ref, as in "find/bob does not know
  // the act click".
  if (!handled) return std::format("{} does not know the act {}", act.ref, action);
  if (!driver.wait_for([&] { return answer.has_value(); })) return "the act was never answered";
  if (!answer->first) return answer->second;
  return std::nullopt;
}

TEST(Suggestions, AnAgentSeesTheOpenRowsWithTheirButtonsAndChoosesOne) {
  run_application([] {
    WindowDriver driver;
    // std::format gets no arguments here and serves only to turn the doubled braces into single
    // ones.
    driver.apply(ops_of(
        {kRootOp, create_op(1, 0, "column", "{}"),
         create_op(
             2, 1, "search-field",
             std::format(
                 R"({{"clear-label":"Clear history","suggestions":[{{"key":"a/b","label":"Ann"}},{{"key":"bob","label":"Bob"}}]}})"),
             R"("id":"find","events":["change","submit","remove","clear"])")}));
    ASSERT_TRUE(driver.wait_shown());
    // A closed list has no entries.
    EXPECT_TRUE(entries(driver, "find").empty());
    gtk_widget_grab_focus(driver.find("find")->inner.get());
    // Two rows with a remove button each make four entries, and the clear button is the fifth.
    ASSERT_TRUE(driver.wait_for([&] { return entries(driver, "find").size() == 5; }));
    auto found = entries(driver, "find");
    // Leaves the targets null, so that the comparison is about name, label and role alone.
    std::vector<Entry> named;
    for (auto entry : found) named.push_back({entry.name, entry.label, entry.role});
    EXPECT_EQ(named, (std::vector<Entry>{{"a%2Fb", "Ann", "option"},
                                         {"a%2Fb/remove", "Remove Ann", "button"},
                                         {"bob", "Bob", "option"},
                                         {"bob/remove", "Remove Bob", "button"},
                                         {"%clear", "Clear history", "button"}}));

    // The slash in the key is written "%2F" in the entry name, where a plain slash sets off
    // "remove". The event still carries the raw key "a/b". The rows stay usable afterwards, since
    // found[2] is chosen next.
    EXPECT_EQ(entry_act(driver, "find", found[1], "click"), std::nullopt);
    ASSERT_EQ(driver.events("remove").size(), 1u);
    EXPECT_EQ(value_of(driver.events("remove")[0]), "a/b");
    // A row takes "choose" alone.
    EXPECT_EQ(entry_act(driver, "find", found[2], "click"), "find/bob does not know the act click");
    EXPECT_EQ(entry_act(driver, "find", found[2], "choose"), std::nullopt);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(driver.find("find")->inner.get())), "Bob");
    EXPECT_EQ(value_of(driver.events("change").back()), "Bob");
    EXPECT_EQ(driver.events("submit").size(), 1u);
    EXPECT_FALSE(open(driver, "find"));
    EXPECT_TRUE(entries(driver, "find").empty());
    // A row chosen after the list closed does nothing.
    EXPECT_EQ(entry_act(driver, "find", found[0], "choose"), std::nullopt);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(driver.find("find")->inner.get())), "Bob");
    EXPECT_EQ(driver.events("change").size(), 1u);
  });
}

TEST(Suggestions, KeyActsWalkAndChooseTheOpenRowsAndOthersGoToTheField) {
  run_application([] {
    WindowDriver driver;
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "column", "{}"),
                create_op(2, 1, "text-field", std::format(R"({{"trigger":"@",{}}})", kPeople),
                          R"("id":"note","events":["change","trigger","escape"])"),
                create_op(3, 1, "combobox", std::format("{{{}}}", kPeople),
                          R"("id":"who","events":["change"])")}));
    ASSERT_TRUE(driver.wait_shown());
    gtk_widget_grab_focus(driver.find("note")->inner.get());
    ASSERT_TRUE(driver.press_keys("at a"));
    // "@" by itself opens the list with all three rows, so the event value is awaited too.
    // Otherwise the Tab could arrive before "a" had narrowed the rows.
    ASSERT_TRUE(driver.wait_for(
        [&] { return open(driver, "note") && value_of(driver.events("trigger").back()) == "@a"; }));
    // Key acts say "Enter" and "ArrowUp" where press_keys says "Return" and "Up". Tab moves the
    // highlight like Down, here from Ann at 0 to Anna at 1.
    EXPECT_EQ(driver.act("note", "key", json::Object{{"key", "Tab"}}), std::nullopt);
    EXPECT_EQ(shown(driver, "note"), (Shown{{"Ann", "Anna"}, 1}));
    EXPECT_EQ(driver.act("note", "key", json::Object{{"key", "Enter"}}), std::nullopt);
    EXPECT_FALSE(open(driver, "note"));
    EXPECT_EQ(value_of(driver.events("change").back()), "@Anna ");
    // With the list closed, Escape is the field's own.
    EXPECT_EQ(driver.act("note", "key", json::Object{{"key", "Escape"}}), std::nullopt);
    EXPECT_EQ(driver.events("escape").size(), 1u);

    EXPECT_EQ(driver.act("who", "type", json::Object{{"text", "b"}}), std::nullopt);
    ASSERT_TRUE(driver.wait_for([&] { return open(driver, "who"); }));
    EXPECT_EQ(driver.act("who", "key", json::Object{{"key", "ArrowUp"}}), std::nullopt);
    // ArrowUp from no highlighted row lands on the first one, as the Up key does in a search
    // field.
    EXPECT_EQ(shown(driver, "who"), (Shown{{"Bob"}, 0}));
    EXPECT_EQ(driver.act("who", "key", json::Object{{"key", "Escape"}}), std::nullopt);
    EXPECT_FALSE(open(driver, "who"));
    // The first Escape was used up by the open list. Once it is closed the combobox has no key act
    // of its own, unlike the text field above, which turned Escape into an event.
    EXPECT_EQ(driver.act("who", "key", json::Object{{"key", "Escape"}}),
              "who does not know the act key");
    EXPECT_EQ(driver.act("who", "type"), "type requires text");
  });
}

// A trigger word's suggestions open over its field, the first one highlighted.
TEST(Gallery, SuggestionsDrawInLightAndDark) {
  auto ops = ops_of({kRootOp, create_op(1, 0, "column", R"({"valign":"end"})"),
                     create_op(2, 1, "text-field",
                               std::format(R"({{"text":"Ask @an","trigger":"@",{}}})", kPeople),
                               R"("id":"note","events":["trigger"])")});
  run_application([&] {
    expect_light_and_dark("suggestions", 360, 260, ops, [](WindowDriver& driver) {
      auto* entry = driver.find("note")->inner.get();
      // The word put in by the program opens nothing; the caret brought back to it does.
      gtk_widget_grab_focus(entry);
      gtk_editable_set_position(GTK_EDITABLE(entry), 0);
      // -1 means the end of the text. Going to 0 first takes the caret out of "@an", so that
      // coming back is a real move into the word.
      gtk_editable_set_position(GTK_EDITABLE(entry), -1);
      if (!driver.wait_for([&] { return open(driver, "note"); })) return false;
      auto* popover = popover_of(driver, "note");
      driver.wait_for([] { return false; }, std::chrono::milliseconds(300));
      // The scheme in force goes into the file name, so the light and dark pictures do not
      // overwrite each other.
      bool dark = adw_style_manager_get_dark(adw_style_manager_get_default());
      return save_popover(popover, ScreenshotFolder() / std::format("suggestions-popover-{}.png",
                                                                    dark ? "dark" : "light"));
    });
  });
}

}  // namespace
}  // namespace ravu::native::testing
