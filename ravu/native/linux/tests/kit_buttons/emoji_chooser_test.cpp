/*
 * Checks that an emoji chooser shown as an icon keeps its label as a tooltip, and that typed text
 * comes back unchanged in one "pick" event.
 */
#include <gtest/gtest.h>

#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

TEST(EmojiChooserKind, TypedTextIsPickedAsItIsAndEmptyTextIsRefused) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of(
        {kRootOp, create_op(1, 0, "row", "{}"),
         create_op(
             2, 1, "emoji-chooser",
             R"({"label":"React","presentation":"icon","icon":{"platform":"face-smile-symbolic"}})",
             R"("id":"react","events":["pick"])")}));
    ASSERT_TRUE(driver.wait_shown());
    EXPECT_STREQ(static_cast<const char*>(g_object_get_data(
                     G_OBJECT(driver.find("react")->inner.get()), "ravu-tooltip")),
                 "React");
    // Two emoji in one string make one event, so the text is neither split nor cut to its first
    // character.
    EXPECT_EQ(driver.act("react", "type", {{"text", "🎉👍"}}), std::nullopt);
    ASSERT_EQ(driver.events("pick").size(), 1u);
    EXPECT_EQ(json::write(*nodes::member(driver.events("pick")[0], "value")), R"("🎉👍")");
    // An act answers nullopt when it succeeds and a message when it is refused, as with this empty
    // text.
    EXPECT_EQ(driver.act("react", "type", {{"text", ""}}), "type requires text");
  });
}

}  // namespace
}  // namespace ravu::native::testing
