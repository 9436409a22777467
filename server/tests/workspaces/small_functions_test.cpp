/*
 * Checks four small helpers that share no state, each through its edge cases: random hex text,
 * millisecond timestamps, the choice of views to notify for, and the escaping of text.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "server/src/email/escape.hpp"
#include "server/src/workspaces/ids.hpp"
#include "server/src/workspaces/notification_views.hpp"

namespace zarno::server {
namespace {

TEST(RandomHex, GivesTwoLowerCaseDigitsPerByte) {
  for (std::size_t bytes : {16u, 32u}) {
    auto text = must(random_hex(bytes));
    EXPECT_EQ(text.size(), 2 * bytes);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos) << text;
  }
  // Two draws of 16 bytes are 128 bits each, so an equal pair by chance is not a practical
  // concern.
  EXPECT_NE(must(random_hex(16)), must(random_hex(16)));
}

TEST(UnixMs, DropsTheRemainderAndClampsBeforeTheEpoch) {
  using namespace std::chrono;
  // 3 s and 7.999999 ms give 3007; rounding to the nearest would give 3008.
  EXPECT_EQ(unix_ms(system_clock::time_point(seconds(3) + nanoseconds(7'999'999))), 3007);
  EXPECT_EQ(unix_ms(system_clock::time_point(-seconds(5))), 0);
}

// A stored array wins even when it is empty or names a view that is not there; entries that are
// not strings are dropped and duplicates stay. Any other value falls back to "inbox", but only if
// the views hold that exact name, so {"Inbox"} yields nothing.
TEST(ChosenViews, ReadsTheStoredArrayElseFallsBackToTheInbox) {
  const std::vector<std::string> focused = {"inbox", "reading"};
  const std::vector<std::string> capitalised = {"Inbox"};
  struct Case {
    const char* prefs;
    const std::vector<std::string>& views;
    std::vector<std::string> chosen;
  };
  for (const auto& [prefs, views, chosen] : {
           Case{R"({"notify_views":["reading","gone"]})", focused, {"reading", "gone"}},
           Case{R"({"notify_views":[]})", focused, {}},
           Case{R"({"notify_views":["a",1,null,"a"]})", focused, {"a", "a"}},
           Case{R"({"notify_views":null})", focused, {"inbox"}},
           Case{R"({"notify_views":"inbox"})", capitalised, {}},
           Case{R"({"badge_views":["reading"]})", focused, {"inbox"}},
           Case{R"([])", focused, {"inbox"}},
       }) {
    EXPECT_EQ(chosen_views(must(json::parse(prefs)), "notify_views", views), chosen) << prefs;
  }
}

TEST(NoticeEscape, EscapesContentCharactersOnly) {
  // The & of an existing entity is escaped again, so "&lt;" comes out as "&amp;lt;"; quotes stay
  // as they are.
  EXPECT_EQ(email::escape(R"(&lt; <b>"Tom's"</b> & co)"),
            R"(&amp;lt; &lt;b&gt;"Tom's"&lt;/b&gt; &amp; co)");
}

}  // namespace
}  // namespace zarno::server
