/*
 * Asks for a mail check in two ways, by a press and by a pull on the list, and follows each
 * through the App's sync status, the notices and the window's inputs. A window opens with no owner
 * status, so a test that wants a check allowed fills one in after opening.
 */
#include <gtest/gtest.h>

#include "src/main_view/shell/notice.hpp"
#include "tests/main_view/window.hpp"

namespace zarno::main_view {
namespace {

class CheckMailTest : public testing::WindowTest {
 protected:
  // A status in which a check may be asked for: the owner's one account is idle.
  void allow_checks() {
    app_->sync_status.with([](app::SyncStatus& status) {
      status.snapshot = server::SyncSnapshot{.available = true, .accounts = {{.name = "a"}}};
      status.link = events::Link::open;
    });
  }
};

TEST_F(CheckMailTest, AFailedRequestEndsTheCheckAndSaysWhy) {
  auto& view = open(local_parts());
  allow_checks();
  ASSERT_TRUE(view.can_check_mail());
  // Notices are counted, so a rise tells a new notice from one that was already there.
  const auto before = notices().get().count;
  press(1);

  settle_until([&] { return app_->sync_status.get().check == app::CheckState::idle; });
  EXPECT_EQ(app_->sync_status.get().check, app::CheckState::idle);
  auto notice = notices().get();
  EXPECT_GT(notice.count, before) << "the press reached the check request";
  EXPECT_EQ(notice.glyph, NoticeGlyph::error);
  EXPECT_FALSE(notice.text.empty());
}

TEST_F(CheckMailTest, APullThatMayNotCheckStillReloadsAndClearsItsIndicator) {
  auto& view = open(local_parts());
  ASSERT_FALSE(view.can_check_mail()) << "no owner status yet";
  view.pull_check_mail();
  EXPECT_TRUE(view.state()->pulling);
  EXPECT_EQ(handle_->input(input::pulling.index), json::Value(true)) << "the indicator shows";
  EXPECT_EQ(app_->sync_status.get().check, app::CheckState::idle);
  // The indicator is on as soon as the pull returns and goes off only later, so the window's work
  // must run before the second look.
  settle_until([&] { return !view.state()->pulling; });
  EXPECT_FALSE(view.state()->pulling);
  EXPECT_TRUE(view.state()->loaded) << "the list was loaded";
  EXPECT_EQ(handle_->input(input::pulling.index), json::Value(false));
}

}  // namespace
}  // namespace zarno::main_view
