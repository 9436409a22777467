/*
 * Checks that an answer or a script reaches the window that owns it, or is dropped with the right
 * log line or with none. The delivery tests record windows through HostTest, give them a native id
 * with create_windows or by storing one by hand, and pass a delivery to deliver_to_window. They
 * then compare what FakePlatform collected in its scripts with what LogCapture took. The last test
 * stands apart and checks how the injected page script is put together.
 */
#include "ravu/core/host/delivery.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/tests/support/log_capture.hpp"
#include "platform/tests/support/results.hpp"
#include "ravu/core/host/host_error.hpp"
#include "ravu/core/host/page_script.hpp"
#include "ravu/core/host/windows.hpp"
#include "ravu/core/tests/host/fixture.hpp"

namespace ravu::host::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Delivery : public HostTest {
 protected:
  ipc::Response response(const owner::WindowOwner& owner, std::uint64_t id) {
    return {.owner = owner, .id = id, .outcome = json::Value(3)};
  }
  // What the delivery logs, one "target: message" line per event.
  std::string delivered_with_log(runtime::HostDelivery delivery) {
    // The capture has to exist before the delivery runs, and each call makes a new one, so the
    // returned text holds the lines of this delivery alone.
    platform::LogCapture log;
    deliver_to_window(&host(), std::move(delivery));
    return log.take();
  }
};

TEST_F(Delivery, AResponseBecomesOneResolveCallWhoseArgumentHoldsItsText) {
  auto window = record({.label = "main"});
  must(create_windows(host()));
  deliver_to_window(&host(), response(window->owner, 7));
  ASSERT_EQ(platform().scripts.size(), 1u);
  auto [id, script] = platform().scripts.front();
  EXPECT_EQ(id, window->id());
  EXPECT_EQ(script, R"(window.__ravu_resolve("{\"id\":7,\"result\":3}");)");
  // The opening window.__ravu_resolve( is 22 characters and the closing ); is 2, so a length of
  // size minus 24 leaves just the quoted literal. It is parsed twice: the first pass undoes the
  // string quoting, the second reads the answer object inside.
  auto literal = std::string_view(script).substr(22, script.size() - 24);
  auto text = must(json::parse(literal));
  auto answer = must(json::parse(text.as_string()));
  EXPECT_EQ(answer.at("id"), 7);
  EXPECT_EQ(answer.at("result"), 3);
}

TEST_F(Delivery, DropsWhatHasNoLiveWebPage) {
  auto page = record({.label = "page"});
  auto view = record({.label = "view", .view = "main"});
  // Neither create_windows nor a store has set the native id yet, so this drop is about the
  // missing id and not about the owner.
  EXPECT_EQ(delivered_with_log(response(page->owner, 1)),
            "ravu: dropped delivery before native window creation\n");
  page->native_id->store(5);
  view->native_id->store(6);
  // With the ids set, an answer with id 0 and an answer to a native view are both dropped without
  // a log line.
  EXPECT_EQ(delivered_with_log(response(page->owner, 0)), "");
  EXPECT_EQ(delivered_with_log(response(view->owner, 1)), "");
  // The length 3 is needed: built from the bare literal, the string would end at the NUL and hold
  // only "a".
  EXPECT_EQ(delivered_with_log(runtime::ScriptDelivery{page->owner, std::string("a\0b", 3)}),
            "ravu: dropped channel delivery containing an interior NUL byte\n");
  EXPECT_THAT(platform().scripts, IsEmpty());

  platform::LogCapture log;
  // Called directly because delivered_with_log passes the fixture's host, and this case needs a
  // null one.
  deliver_to_window(nullptr, response(page->owner, 1));
  EXPECT_EQ(log.take(), "ravu: dropped delivery before host initialization\n");
}

TEST_F(Delivery, AnAnswerForAClosedWindowNeverReachesItsSuccessor) {
  auto first = record({.label = "main"});
  must(create_windows(host()));
  remove_window(host(), "main", false);
  auto second = record({.label = "main"});
  must(create_windows(host()));
  // Both windows have the label "main", so only a difference in the owners can keep the late
  // answer from the second window.
  ASSERT_NE(first->owner, second->owner);
  EXPECT_EQ(delivered_with_log(response(first->owner, 4)),
            "ravu: dropped response or channel delivery without a live window target\n");
  deliver_to_window(&host(), runtime::ScriptDelivery{second->owner, "go();"});
  EXPECT_THAT(platform().scripts, ElementsAre(std::pair{second->id(), std::string("go();")}));
}

// A native call that gave up waiting, its window closed under it, leaves an answer that nobody
// takes: it goes without a word, while a page's answer for a closed window is still told.
TEST_F(Delivery, AnAnswerThatANativeCallerGaveUpOnIsDroppedQuietly) {
  auto window = record({.label = "main"});
  must(create_windows(host()));
  // No recorded window has this owner. The quiet drop comes from its native_invoke origin, as the
  // closed page's answer below is logged.
  const owner::WindowOwner caller{
      .label = "", .generation = 9, .origin = owner::OwnerOrigin::native_invoke};
  EXPECT_EQ(delivered_with_log(response(caller, 9)), "");
  remove_window(host(), "main", false);
  EXPECT_EQ(delivered_with_log(response(window->owner, 4)),
            "ravu: dropped response or channel delivery without a live window target\n");
  EXPECT_THAT(platform().scripts, IsEmpty());
}

// A quit closes every window while work they started is still running: its answers are expected
// and say nothing, whether the window was a page or a native view.
TEST_F(Delivery, AnswersForTheWindowsAQuitClosedAreDroppedQuietly) {
  auto page = record({.label = "page"});
  auto view = record({.label = "main", .view = "main"});
  page->native_id->store(5);
  view->native_id->store(6);
  // Closing must begin before the windows are removed and answered: without it, the page's answer
  // would log the missing window target, as in the tests above.
  host().runtime->begin_closing();
  remove_window(host(), "page", false);
  remove_window(host(), "main", false);
  EXPECT_EQ(delivered_with_log(response(page->owner, 2)), "");
  EXPECT_EQ(delivered_with_log(response(view->owner, 3)), "");
  EXPECT_EQ(delivered_with_log(runtime::ScriptDelivery{view->owner, "go();"}), "");
  EXPECT_THAT(platform().scripts, IsEmpty());
}

TEST(PageScript, ComposesBridgeBindingsAndTheOptionalParts) {
  // With both flags off and the last part empty, nothing is added for them, not even a newline
  // after "C;".
  EXPECT_EQ(must(injected_bridge("B;", false, "C;", false, "")), "B;\nC;");
  auto full = must(injected_bridge("B;", true, "C;", true, "X;"));
  EXPECT_TRUE(full.starts_with("B;("));
  EXPECT_TRUE(full.ends_with("\nC;window.__ravu_smoke = true;\nX;"));
  EXPECT_NE(full.find("window.__ravu_lifecycle = life;"), std::string::npos);
  // The explicit length 2 keeps the NUL inside the view, which is what makes the call fail.
  auto broken = must_fail(injected_bridge(std::string_view("B\0", 2), false, "", false, ""));
  EXPECT_TRUE(broken.is(HostError::nul));
}

}  // namespace
}  // namespace ravu::host::testing
