#include <string>

#include <gtest/gtest.h>

#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// A mailbox report: buttons that ask for attention and that are loading, a week of mail as
// stacked columns and the unread count as a sparkline.
std::string gallery() {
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
  });
}

TEST(Gallery, ChartsAndButtonEffectsDrawInLightAndDark) {
  run_application([] { expect_light_and_dark("charts", 560, 420, gallery()); });
}

}  // namespace
}  // namespace ravu::native::testing
