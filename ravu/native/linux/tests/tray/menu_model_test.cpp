/*
 * Drives TrayMenu through replace(), which takes menu JSON and either swaps in a whole new list of
 * entries or refuses and returns false. The tests then look at entries() directly, or print the
 * GVariant tree from layout() as text and compare it whole. Numeric ids matter throughout, since
 * layouts are asked for by id, with 0 as the root. The last test covers shortcut(), which splits
 * an accelerator string into the key list that layouts carry.
 */
#include "ravu/native/linux/tray/menu_model.hpp"

#include <format>

#include <gtest/gtest.h>

#include "ravu/native/linux/gtk/owned.hpp"
#include "ravu/native/linux/tests/support/display.hpp"

namespace ravu::native::tray {
namespace {

using testing::clear_log;
using testing::ensure_display;
using testing::logged_contains;

// The layout as GVariant text, for comparing whole trees.
std::string layout_text(const TrayMenu& menu, std::int32_t id, std::int32_t depth) {
  // A null layout means the id is unknown. Otherwise sinking a floating result gives `held` a
  // reference that it releases on return.
  auto* layout = menu.layout(id, depth);
  if (layout == nullptr) return "none";
  gtk::Variant held(g_variant_ref_sink(layout));
  gtk::Text text(g_variant_print(held.get(), FALSE));
  return text.get();
}

// The comma goes before every object but the first, so items(2) gives
// [{"id":"i0","label":"L0"},{"id":"i1","label":"L1"}].
std::string items(int count) {
  std::string json = "[";
  for (int n = 0; n < count; ++n)
    json += std::format("{}{{\"id\":\"i{}\",\"label\":\"L{}\"}}", n ? "," : "", n, n);
  return json + "]";
}

TEST(TrayMenu, KeepsTheFirst128EntriesAndWarnsOfTheRest) {
  ensure_display();
  clear_log();
  TrayMenu menu;
  ASSERT_TRUE(menu.replace(items(130)));
  EXPECT_EQ(menu.entries().size(), 128u);
  EXPECT_EQ(menu.entries().back().app_id, "i127");
  EXPECT_TRUE(logged_contains("[ravu] Tray menu has 130 items but limit is 128. 2 items dropped."));

  // A kept item whose submenu fell under the limit has no children and stays clickable.
  std::string full = items(127);
  // Dropping the closing bracket lets one more object be appended. With 127 plain items the parent
  // takes place 128, the last one allowed, so its child would be entry 129.
  full.pop_back();
  full += R"(,{"id":"parent","label":"P","submenu":[{"id":"child","label":"C"}]}])";
  ASSERT_TRUE(menu.replace(full));
  EXPECT_FALSE(menu.entries().back().has_children);
  EXPECT_EQ(layout_text(menu, menu.entries().back().id, 0).find("children-display"),
            std::string::npos);
}

TEST(TrayMenu, ARefusedMenuLeavesTheOldOneAndIdsStayWithTheirItems) {
  ensure_display();
  TrayMenu menu;
  ASSERT_TRUE(
      menu.replace(R"([{"id":"open","label":"Open"},{"separator":true},{"label":"Plain"}])"));
  auto open = menu.entries()[0].id;
  auto separator = menu.entries()[1].id;
  auto plain = menu.entries()[2].id;
  clear_log();
  EXPECT_FALSE(menu.replace(R"([{"id":"a","label":"A"},{"id":"a","label":"B"}])"));
  EXPECT_TRUE(logged_contains("[ravu] dbusmenu: duplicate application item ID 'a'"));
  // A complete array with text after it is refused as a whole, and the three entries of the first
  // menu are still there afterwards.
  EXPECT_FALSE(menu.replace("[] x"));
  EXPECT_EQ(menu.entries().size(), 3u);

  ASSERT_TRUE(
      menu.replace(R"([{"label":"Plain"},{"separator":true},{"id":"open","label":"Opened"}])"));
  // "open" moved from place 0 to place 2 and kept its number, because it is matched by its
  // application id. The plain item and the separator have no such id and get new numbers.
  EXPECT_EQ(menu.entries()[2].id, open) << "an item keeps its id across replacements";
  EXPECT_NE(menu.entries()[0].id, plain);
  EXPECT_NE(menu.entries()[1].id, separator);
  // Blanks around the array are accepted, and an element that is no object is skipped, so this
  // replacement succeeds with an empty menu.
  ASSERT_TRUE(menu.replace(" [1] "));
  EXPECT_TRUE(menu.entries().empty());
}

TEST(TrayMenu, LayoutsCarryTheEntriesPropertiesToTheAskedDepth) {
  TrayMenu menu;
  ASSERT_TRUE(menu.replace(R"([
    {"id":"mode","label":"Mode","submenu":[
      {"id":"a","label":"A","toggle":"radio","checked":true},
      {"id":"b","label":"B","checked":true,"enabled":false}]},
    {"separator":true},
    {"id":"quit","label":"Quit","accelerator":"Ctrl+Shift+Q"}])"));
  EXPECT_EQ(layout_text(menu, 0, 0), "(0, {}, [])");
  // Depth -1 asks for the whole tree. Ids run in reading order, children before the next sibling:
  // Mode 1, A 2, B 3, separator 4, Quit 5. B gives "checked" without "toggle" and comes out as a
  // checkmark.
  EXPECT_EQ(layout_text(menu, 0, -1),
            "(0, {}, [<(1, {'label': <'Mode'>, 'enabled': <true>, 'children-display': "
            "<'submenu'>}, [<(2, {'label': <'A'>, 'enabled': <true>, 'toggle-type': <'radio'>, "
            "'toggle-state': <1>}, @av [])>, <(3, {'label': <'B'>, 'enabled': <false>, "
            "'toggle-type': <'checkmark'>, 'toggle-state': <1>}, @av [])>])>, <(4, {'type': "
            "<'separator'>}, @av [])>, <(5, {'label': <'Quit'>, 'enabled': <true>, 'shortcut': "
            "<[['Control', 'Shift', 'Q']]>}, @av [])>])");
  EXPECT_EQ(layout_text(menu, 1, 0).find("(2,"), std::string::npos);
  EXPECT_EQ(layout_text(menu, 99, -1), "none");

  // An item that gives a field twice is read with the first.
  ASSERT_TRUE(menu.replace(R"([{"id":"x","label":"First","enabled":false,"label":"Second",)"
                           R"("enabled":true}])"));
  EXPECT_EQ(menu.entries()[0].label, "First");
  EXPECT_FALSE(menu.entries()[0].enabled);
}

TEST(TrayMenu, AcceleratorsBecomeOneShortcutWithExactlyOneKey) {
  struct Case {
    std::string_view accelerator;
    std::optional<std::vector<std::string>> shortcut;
  } cases[] = {
      {"Ctrl+Shift+Q", std::vector<std::string>{"Control", "Shift", "Q"}},
      {" alt + CMD + k ", std::vector<std::string>{"Alt", "Super", "k"}},
      {"Control+Option+Windows+F1", std::vector<std::string>{"Control", "Alt", "Super", "F1"}},
      {"Ctrl+A+B", std::nullopt},
      {"Ctrl+", std::nullopt},
  };
  // Modifier names match in any case and with blanks around them, while the key keeps its own
  // case, as "k" does. "Ctrl+A+B" has two keys and "Ctrl+" has none, so both give nullopt.
  for (const auto& c : cases) EXPECT_EQ(shortcut(c.accelerator), c.shortcut) << c.accelerator;
}

}  // namespace
}  // namespace ravu::native::tray
