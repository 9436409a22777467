/*
 * Draws one window with buttons, a stacked column chart, a line chart and a timeline, and hands it
 * to expect_light_and_dark under the name "charts" at 560 by 560. The whole window is a single
 * JSON list of ops, built from the path of a picture that the test writes first.
 */
#include <format>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/tests/support/temp_dir.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// A mailbox report: buttons that ask for attention and that are loading, a week of mail as
// stacked columns, the unread count as a sparkline and a thread's life on a timeline.
std::string gallery(const std::string& picture) {
  // Parents come before their children, and the last argument of create_op is the place among the
  // siblings: the row, the two charts and the timeline are 0 to 3 in column 1, the buttons 0 to 2
  // in row 2. A new child needs a free node number and the next index. The window is written out
  // instead of using kRootOp, so that it can carry a title. The picture path goes through
  // quoted_json, since a quote or backslash in it would break the surrounding JSON.
  return ops_of({
      R"({"op":"design","mode":"native","metrics":{"values":{"gap.section":16,"gap.control":8,"control.gap":6,"icon.small":16}}})",
      R"({"op":"create","node":0,"index":0,"kind":"window","props":{"title":"Zarno"}})",
      create_op(1, 0, "column", R"({"gap":"section","grow":true})"),
      create_op(2, 1, "row", R"({"gap":"control"})"),
      create_op(3, 2, "button", R"({"label":"Review 3 requests","emphasis":"attention"})"),
      create_op(4, 2, "button", R"({"label":"Loading the mailbox","shimmer":true})", "", 1),
      create_op(5, 2, "button", R"({"label":"Send","emphasis":"primary","shimmer":true})", "", 2),
      create_op(
          6, 1, "chart",
          R"({"label":"Mail this week","categories":["Mon","Tue","Wed","Thu","Fri","Sat","Sun"],"axis-prefix":"","series":[{"values":[42,55,38,61,47,12,9],"tone":"accent.fill"},{"values":[18,22,15,30,20,4,2],"tone":"warn.text"}]})",
          "", 1),
      create_op(
          7, 1, "chart",
          R"({"kind":"line","label":"Unread","series":[{"values":[12,18,9,22,30,26,14,8,16,21],"tone":"accent.default"},{"values":[4,6,5,9,7,8,3,2,5,6],"tone":"success.text"}]})",
          "", 2),
      create_op(
          8, 1, "timeline",
          R"({"label":"Thread","marks":[{"key":"draft","at":0.25,"picture":)" +
              nodes::quoted_json(picture) +
              R"(,"width":22,"height":22,"drop":11,"tip":"Draft"},{"key":"sent","at":0.05,"name":"Sent","note":"9:00","pressable":true,"tone":"accent.fill","width":8,"lift":12},{"key":"read","at":0.45,"name":"Read by Ada","note":"replied","note-tone":"success","tone":"success.text","pressable":true,"glow":true,"width":8,"lift":12},{"key":"due","at":0.8,"name":"Reply due","name-tone":"danger","pulse":true,"width":8,"lift":12,"tip":"Reply due tomorrow"}],"labels":[{"key":"mon","text":"Mon","at":0,"anchor":0,"tick":true},{"key":"wed","text":"Wed","at":0.5,"tick":true,"lit":true},{"key":"fri","text":"Fri","at":1,"anchor":1,"tick":true}]})",
          "", 3),
  });
}

// The folder is declared outside the lambda, so it lives for as long as the window may read the
// picture.
TEST(Gallery, ChartsTimelinesAndButtonEffectsDrawInLightAndDark) {
  platform::TempDir folder;
  auto picture = (folder.path() / "draft.svg").string();
  // The stream is a temporary, destroyed at the end of this statement; the file is therefore
  // flushed and closed before the application starts.
  std::ofstream(picture)
      << R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect x="2" y="1" width="12" height="14" rx="2" fill="#8a6bd8"/><path d="M5 5h6M5 8h6M5 11h4" stroke="#fff" stroke-width="1.5"/></svg>)";
  run_application([&] { expect_light_and_dark("charts", 560, 560, gallery(picture)); });
}

}  // namespace
}  // namespace ravu::native::testing
