/*
 * Draws windows full of layer, transition and hover kinds, each in a light and a dark look, under
 * a name and at a fixed size. A string of ops describes the whole window and is handed to the
 * shared drawing check, which in the second test also gets a function that brings the window into
 * the wanted state first. Animations are off in both tests, so that changes jump to their end and
 * no drawing depends on timing. What the ops refer to, a picture file and a factory for a native
 * view, has to be in place before the drawing starts.
 */
#include <gtest/gtest.h>

#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/ui/native_view.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/kit_layers/layers.hpp"
#include "ravu/native/linux/tests/kit_pictures/files.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// The layer and transition kinds: a folder list with a beside panel, a message list dimmed under
// an open side panel, a centred notice over a card, a revealed line, a kept field and a native
// level bar; a paged column, a column over a backdrop picture and one below a faded picture. The
// tools that appear on hover have a gallery of their own below.
std::string gallery(const std::string& picture) {
  // Each create op names its node, its parent, its kind and its props; the last argument, where
  // given, is the place among the parent's children, and 0 is meant otherwise. Parents come before
  // their children, and places under one parent run on without gaps: the children of node 1 are 2,
  // 13, 21, 27, 29, 31, 37 and 44, at 0 to 7. A section put in between needs the places after it
  // moved up. The picture's path goes through quoted_json because it lands in the props as a JSON
  // string, quotes included.
  return ops_of(
      {R"({"op":"design","mode":"native","metrics":{"values":{"gap.section":12,"gap.control":8,"gap.row":6,"card.padding-x":12,"row.padding-y":8}}})",
       R"({"op":"create","node":0,"index":0,"kind":"window","props":{"title":"Zarno"}})",
       create_op(1, 0, "column", R"({"gap":"section"})"),
       create_op(2, 1, "row", R"({"align":"stretch","height":"none"})", R"("id":"mail")"),
       create_op(3, 2, "column", R"({"gap":"row","grow":1})"),
       create_op(4, 3, "text", R"({"text":"Inbox","style":"heading"})"),
       create_op(5, 3, "text", R"({"text":"Ada Lovelace: the engine runs"})", "", 1),
       create_op(6, 3, "text", R"({"text":"Charles Babbage: tables for Tuesday"})", "", 2),
       create_op(7, 3, "button", R"({"label":"Reply"})", "", 3),
       create_op(8, 2, "overlay", R"({"side":"end","dim":true,"open":true})", "", 1),
       create_op(9, 8, "column", R"({"gap":"control","card":true})"),
       create_op(10, 9, "text", R"({"text":"Side panel","style":"heading"})"),
       create_op(11, 9, "button", R"({"label":"Archive"})", "", 1),
       create_op(12, 9, "button", R"({"label":"Close"})", "", 2),
       create_op(13, 1, "row", R"({"align":"stretch"})", "", 1),
       create_op(14, 13, "column", R"({"gap":"row","grow":1})"),
       create_op(15, 14, "text", R"({"text":"Folders","style":"heading"})"),
       create_op(16, 14, "text", R"({"text":"Drafts"})", "", 1),
       create_op(17, 14, "text", R"({"text":"Sent"})", "", 2),
       create_op(18, 13, "overlay", R"({"side":"start","beside":true})", "", 1),
       create_op(19, 18, "column", R"({"gap":"row","card":true})"),
       create_op(20, 19, "text", R"({"text":"Beside panel"})"),
       create_op(21, 1, "row", R"({"align":"stretch"})", "", 2),
       create_op(22, 21, "column", R"({"gap":"row","grow":1,"card":true})"),
       create_op(23, 22, "text", R"({"text":"Quarterly report"})"),
       create_op(24, 22, "text", R"({"text":"Figures attached"})", "", 1),
       create_op(25, 21, "overlay", "{}", "", 1),
       create_op(26, 25, "text", R"({"text":"Saved","style":"heading"})"),
       create_op(27, 1, "when", R"({"reveal":true,"shown":true})", "", 3),
       create_op(28, 27, "text", R"({"text":"Revealed: three more messages in this thread"})"),
       create_op(29, 1, "when", R"({"keep":true,"shown":true})", "", 4),
       create_op(30, 29, "text-field", R"({"text":"Kept draft","label":"Note"})"),
       create_op(31, 1, "native", R"({"kind":"gallery-level"})", "", 5),
       create_op(37, 1, "row", R"({"gap":"section","align":"stretch"})", "", 6),
       create_op(38, 37, "column", R"({"page":"message","zoom":"in","gap":"row","grow":1})"),
       create_op(39, 38, "text", R"({"text":"Paged column","style":"heading"})"),
       create_op(40, 38, "match", R"({"value":"message"})", "", 1),
       create_op(41, 40, "text",
                 R"({"case":"message","text":"Quarterly report","glide":"subject"})"),
       create_op(
           42, 37, "column",
           std::format(R"({{"backdrop":{},"aspect":"3:1","grow":1}})", nodes::quoted_json(picture)),
           "", 1),
       create_op(43, 42, "text", R"({"text":"Over a backdrop","style":"heading"})"),
       create_op(44, 1, "column",
                 std::format(R"({{"backdrop":{},"aspect":"4:1","fade":true}})",
                             nodes::quoted_json(picture)),
                 "", 7),
       create_op(45, 44, "text", R"({"text":"Below a faded backdrop","style":"heading"})"),
       create_op(46, 44, "text", R"({"text":"Twelve photos"})", "", 1)});
}

// A level bar that the application builds itself.
void* level_view(std::int32_t, const char*, const char*, const char*) {
  // The factory's arguments are not used: the bar is the same each time, filled to 6 out of 10. A
  // new GTK widget comes with a floating reference, which the container that takes it in will
  // claim, so nothing is released here.
  auto* level = gtk_level_bar_new_for_interval(0, 10);
  gtk_level_bar_set_value(GTK_LEVEL_BAR(level), 6);
  return level;
}

TEST(Gallery, TheLayerKindsDrawInLightAndDark) {
  run_application([] {
    Animations animations(false);
    // Node 31 asks for its view by this name, so the factory is registered before the ops are
    // applied. The same name is set to null after the drawing, so that level_view does not stay
    // registered for whatever runs later.
    native_view::register_factory("gallery-level", level_view);
    // The ops carry only the path of the picture, not its bytes, so the folder has to live until
    // the drawing is over.
    platform::TempDir folder;
    // At 90 by 30 the picture has the 3:1 shape of the first backdrop, while the faded one asks
    // for 4:1 and so gets a box of another shape than its picture.
    write_file(folder.path() / "dunes.png", png(90, 30, 0xd8a23bff));
    expect_light_and_dark("layers", 720, 720, gallery((folder.path() / "dunes.png").string()));
    native_view::register_factory("gallery-level", nullptr);
  });
}

// A list whose rows hold tools that appear on hover: the hovered row shows them, the other row
// rests with them collapsed.
TEST(Gallery, AppearingToolsDrawShownAndAtRestInLightAndDark) {
  run_application([] {
    Animations animations(false);
    auto ops = ops_of(
        {R"({"op":"design","mode":"native","metrics":{"values":{"gap.section":12,"gap.row":6}}})",
         R"({"op":"create","node":0,"index":0,"kind":"window","props":{"title":"Zarno"}})",
         create_op(
             1, 0, "list", "{}",
             R"("id":"inbox","template":[{"node":2,"index":0,"kind":"item","props":{},"template":[{"node":3,"index":0,"kind":"row","props":{"gap":"row"},"template":[{"node":4,"index":0,"kind":"text","props":{"text":{"field":"subject"},"grow":1}},{"node":5,"index":1,"kind":"row","id":"tools","props":{"appear":"hover","gap":"row"},"template":[{"node":6,"index":0,"kind":"button","props":{"label":"Archive"}},{"node":7,"index":1,"kind":"button","props":{"label":"Delete"}}]}]}]}])"),
         R"({"op":"insert","node":1,"index":0,"key":"a","row":{"subject":"Quarterly report"}})",
         R"({"op":"insert","node":1,"index":1,"key":"b","row":{"subject":"Figures attached"}})"});
    // The function runs on the window to be drawn and returns whether it reached the state wanted:
    // row a hovered and open, row b at rest. It gives up with false at the first step that fails.
    expect_light_and_dark("layers-appear", 480, 200, ops, [](WindowDriver& driver) {
      // The lookups below read outer straight from what find returns, so the rows must exist by
      // then. The wait is for b, the row inserted last.
      if (!driver.wait_for([&] { return driver.find("inbox/b/tools") != nullptr; })) return false;
      auto* shown = driver.find("inbox/a/tools")->outer.get();
      auto* resting = driver.find("inbox/b/tools")->outer.get();
      // By way of the window's corner: a move to where the pointer already is never ends.
      if (!pointer_to(driver, GTK_WIDGET(driver.window()), 470, 190) ||
          !pointer_to(driver, driver.find("inbox/a")->outer.get(), 20, 5))
        return false;
      return driver.wait_for([&] {
        // The open row must be fully opaque and have some width. For the other, a width of 0 alone
        // would also fit a widget that is not on screen yet, so it has to be mapped as well to
        // count as collapsed.
        return gtk_widget_get_opacity(shown) == 1 && gtk_widget_get_width(shown) > 0 &&
               gtk_widget_get_mapped(resting) && gtk_widget_get_width(resting) == 0;
      });
    });
  });
}

}  // namespace
}  // namespace ravu::native::testing
