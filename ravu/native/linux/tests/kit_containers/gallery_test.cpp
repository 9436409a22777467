/*
 * Builds one window out of the container kinds and passes it to the shared light-and-dark check.
 * The tree is written as a single list of ops in which each create op gives its own number and
 * then its parent's, so a parent stands before its children. The web node fills in asynchronously,
 * so the test also passes a callback that waits for that node to grow.
 */
#include <adwaita.h>
#include <gtest/gtest.h>

#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/ui/tree.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// A reading window made of the container kinds: a bar with a title and a badge, a sidebar pane
// beside a pane with a status page, an expander and a short HTML message.
std::string gallery() {
  // The web props go through a JSON object because the HTML has quotes of its own; json::write
  // escapes them, where pasting the document into a raw string would break the op list.
  json::Object web;
  web["document"] = ui::html_document(kSampleMessageHtml, false);
  web["label"] = "Message";
  // The number that ends a create op is the place among the parent's children: under window 0 the
  // toolbar takes the default place 0 and the split is given 1.
  return ops_of(
      {R"({"op":"design","mode":"native","metrics":{"values":{"gap.section":12,"gap.control":8,"width.sidebar":160,"unread.size":8,"bar.height":46}}})",
       R"({"op":"create","node":0,"index":0,"kind":"window","props":{"title":"Zarno"}})",
       create_op(1, 0, "toolbar", "{}"),
       create_op(2, 1, "center", "{}", "", 0),
       create_op(3, 2, "text", R"({"text":"Inbox","style":"heading"})"),
       create_op(4, 1, "end", "{}", "", 1),
       create_op(5, 4, "badge", R"({"text":"12"})"),
       create_op(6, 0, "split", R"({"fraction":0.3})", "", 1),
       create_op(7, 6, "pane", R"({"width":"sidebar"})"),
       create_op(8, 7, "column", R"({"gap":"control"})"),
       create_op(9, 8, "row", R"({"gap":"control"})"),
       create_op(10, 9, "status-dot", R"({"label":"Unread","tone":"accent"})"),
       create_op(11, 9, "icon", R"({"name":{"platform":"mail-unread-symbolic"}})", "", 1),
       create_op(12, 9, "text", R"({"text":"Ada Lovelace"})", "", 2),
       create_op(13, 8, "expander", R"({"title":"Older","subtitle":"3 more"})", "", 1),
       create_op(14, 13, "text", R"({"text":"Charles Babbage"})"),
       create_op(15, 6, "pane", R"({"width":"none"})", "", 1),
       create_op(16, 15, "column", R"({"gap":"section"})"),
       create_op(17, 16, "status", R"({"title":"Nothing else","text":"Tom & Jerry <b>ok</b>"})"),
       create_op(18, 16, "web", json::write(web), R"("id":"body")", 1)});
}

TEST(Gallery, TheContainerKindsDrawInLightAndDark) {
  run_application([] {
    // Here the web node counts as ready once it is taller than 20 pixels; the page loads and is
    // measured on the main loop, hence the long limit.
    expect_light_and_dark("containers", 760, 560, gallery(), [](WindowDriver& driver) {
      auto* body = driver.find("body");
      return driver.wait_for([&] { return gtk_widget_get_height(body->outer.get()) > 20; },
                             std::chrono::seconds(20));
    });
  });
}

}  // namespace
}  // namespace ravu::native::testing
