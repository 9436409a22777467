/*
 * Draws a form of field kinds in light and dark. gallery builds the whole form as one list of ops,
 * and the single test hands it to expect_light_and_dark inside a running application.
 */
#include <format>

#include <adwaita.h>
#include <gtest/gtest.h>

#include "platform/tests/support/temp_dir.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// A settings form made of the field kinds.
std::string gallery() {
  // Parents come before their children: window 0, then column 1, then the fields inside the
  // column. The last argument of a field is its place in the column, two less than its node
  // number, so a field added at the end would be node 13 at place 11. The design op leads the list
  // and fixes the gaps in numbers. The slider's step of 2.5 from 0 to 10 gives five stops, and its
  // value 5 is the middle one.
  return ops_of(
      {R"({"op":"design","mode":"native","metrics":{"values":{"gap.section":12,"gap.control":8,"gap.tight":4,"control.gap":6}}})",
       R"({"op":"create","node":0,"index":0,"kind":"window","props":{"title":"Zarno"}})",
       create_op(1, 0, "column", R"({"gap":"section","align":"stretch"})"),
       create_op(2, 1, "search-field", R"({"placeholder":"Search mail","text":"invoice"})"),
       create_op(3, 1, "text-field", R"({"label":"Subject","text":"Notes on the engine"})", "", 1),
       create_op(4, 1, "token-field",
                 R"({"label":"To","text":"ada@example.org, charles@example.org"})", "", 2),
       create_op(5, 1, "text-field",
                 R"({"multiline":true,"min-lines":2,"max-lines":4,"placeholder":"Write a reply"})",
                 "", 3),
       create_op(
           6, 1, "checkbox",
           R"({"label":"Load remote images","detail":"Senders can see when you read","checked":true})",
           "", 4),
       create_op(
           7, 1, "radio-group",
           R"({"label":"Density","selected":"cosy","entries":[{"key":"cosy","label":"Cosy"},{"key":"compact","label":"Compact"}]})",
           "", 5),
       create_op(8, 1, "switch", R"({"label":"Notify about new mail","checked":true})", "", 6),
       create_op(9, 1, "slider", R"({"min":0,"max":10,"step":2.5,"value":5,"ticks":true})", "", 7),
       create_op(10, 1, "meter", R"({"value":0.62,"label":"Storage"})", "", 8),
       create_op(11, 1, "date-field", R"({"label":"Snooze until","value":"2026-12-30"})", "", 9),
       create_op(12, 1, "combobox", R"({"label":"Folder","text":"Receipts"})", "", 10)});
}

// The ops are built inside the callback, so gallery runs once the application is up.
TEST(Gallery, TheFieldKindsDrawInLightAndDark) {
  run_application([] { expect_light_and_dark("fields", 520, 820, gallery()); });
}

}  // namespace
}  // namespace ravu::native::testing
