#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/src/workspaces/ids.hpp"
#include "tests/main_view/window.hpp"

namespace zarno::main_view {
namespace {

using namespace std::chrono_literals;
using testing::WindowTest;

client::AssistantActivity request(std::int64_t id, std::string assistant, std::int64_t expires) {
  client::AssistantActivity activity;
  activity.id = id;
  activity.assistant = std::move(assistant);
  activity.label = "organize";
  activity.expires = expires;
  return activity;
}

// The approval dialog of the main window, answering through the real engine.
class ApprovalsTest : public WindowTest {
 protected:
  json::Value shown_input(ravu::ui::InputSlot slot) { return handle_->input(slot.index); }
};

TEST_F(ApprovalsTest, AnswersOnlyTheRequestOnScreenAndShowsTheNextWhenThatOneExpired) {
  auto& view = open(local_parts());
  const auto later = server::now_ms() + 600'000;
  app_->assistant_activity.set({request(1, "Ada", later), request(2, "Bo", later)});
  view.render_approval();
  EXPECT_EQ(shown_input(input::approval_title), json::Value("Ada wants to organize your mail"));

  // Ada's request runs out while the dialog still shows it.
  app_->assistant_activity.set({request(1, "Ada", 1), request(2, "Bo", later)});
  view.answer_approval(true);
  EXPECT_FALSE(view.state()->approval_busy);
  EXPECT_EQ(shown_input(input::approval_title), json::Value("Bo wants to organize your mail"));
  EXPECT_EQ(view.state()->approval_shown, 2);
  EXPECT_EQ(app_->assistant_activity.get().size(), 2u);

  view.answer_approval(false);
  EXPECT_TRUE(view.state()->approval_busy);
  EXPECT_EQ(shown_input(input::approval_idle), json::Value(false));
  settle_until([&] { return !view.state()->approval_busy; });
  EXPECT_FALSE(view.state()->approval_busy);
  // Either answered (and gone from the list) or refused (and named); Ada's stays untouched.
  const auto left = app_->assistant_activity.get();
  EXPECT_TRUE(std::ranges::contains(left, 1, &client::AssistantActivity::id));
  const bool answered = !std::ranges::contains(left, 2, &client::AssistantActivity::id);
  EXPECT_NE(answered, !view.state()->approval_error.empty());

  // "Later" puts the dialog away; a new arrival brings it back on the newcomer.
  view.close_approval();
  EXPECT_EQ(shown_input(input::approval_open), json::Value(false));
  view.approval_arrived(request(3, "Cy", later));
  EXPECT_EQ(shown_input(input::approval_open), json::Value(true));
  EXPECT_EQ(shown_input(input::approval_title), json::Value("Cy wants to organize your mail"));
}

TEST_F(ApprovalsTest, APressWhileAnAnswerIsOnItsWaySendsNothing) {
  auto& view = open(local_parts());
  app_->assistant_activity.set({request(1, "Ada", server::now_ms() + 600'000)});
  view.render_approval();
  view.state()->approval_busy = true;
  view.answer_approval(true);
  // No answer of ours would ever come back to clear it.
  settle_until([&] { return !view.state()->approval_busy; });
  EXPECT_TRUE(view.state()->approval_busy);
  EXPECT_EQ(app_->assistant_activity.get().size(), 1u);
}

}  // namespace
}  // namespace zarno::main_view
