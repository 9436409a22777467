#include <format>
#include <map>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "tests/main_view/window.hpp"
#include "tests/support/desk.hpp"

namespace zarno::main_view {
namespace {

using testing::WindowTest;

class CountsTest : public WindowTest {
 protected:
  std::map<std::string, server::ViewCounts> served() {
    return testing::got(run(view_->client().all_view_counts()));
  }

  // The values sent with "__app:set_badge", in order.
  std::vector<std::int64_t> badges() const {
    std::vector<std::int64_t> values;
    for (const auto& [command, arguments] : commands_->sent()) {
      if (command == "__app:set_badge") values.push_back(arguments.at("value").as_int64());
    }
    return values;
  }

  void use_workflow() {
    app_->workflow.set(testing::got(
        run(view_->client().request<model::WorkflowResponse>("/workflow", client::Method::get))));
  }

  // Holds every read of the counts, sent through the plug-in channel, until `answer` lets it go:
  // set before the window opens.
  void hold_reads() {
    commands_->answer = [held = held_](std::string command, json::Value arguments)
        -> async::Task<std::expected<json::Value, std::string>> {
      if (command != "http:get" ||
          !std::string_view(arguments.at("url").as_string()).ends_with("/workflow/counts")) {
        co_return json::Value(nullptr);
      }
      auto [reply, replied] = async::oneshot::channel<std::string>();
      {
        std::lock_guard hold(held->mutex);
        held->replies.push_back(std::move(reply));
      }
      auto counts = co_await replied.receive();
      co_return client::http(200, counts.value_or("{}"));
    };
  }

  // The reads held so far, answered or not.
  std::size_t waiting() const {
    std::lock_guard hold(held_->mutex);
    return held_->replies.size();
  }

  // Answers the held read numbered `read` from 0 with the table `counts`.
  void answer(std::size_t read, std::string_view counts) {
    std::lock_guard hold(held_->mutex);
    held_->replies.at(read).send(std::string(counts));
  }

 private:
  struct Held {
    std::mutex mutex;
    std::vector<async::oneshot::Sender<std::string>> replies;
  };
  std::shared_ptr<Held> held_ = std::make_shared<Held>();
};

TEST_F(CountsTest, LandInTheStateAndSetTheBadgeFromTheInbox) {
  auto& view = open(local_parts());
  use_workflow();
  const auto counts = served();
  ASSERT_TRUE(counts.contains("inbox"));
  ASSERT_GT(counts.at("inbox").unread, 0) << "the demo inbox has unread mail";

  run(view.read_counts());
  {
    auto state = view.state();
    EXPECT_EQ(state->counts, counts);
    EXPECT_EQ(state->requests_count, counts.contains("requests") ? counts.at("requests").total : 0);
  }
  EXPECT_EQ(badges(), std::vector<std::int64_t>{counts.at("inbox").unread});
}

TEST_F(CountsTest, TheBadgeAddsTheChosenViewsAsListed) {
  auto& view = open(local_parts());
  use_workflow();
  const auto counts = served();
  const auto unread = [&](const char* name) {
    return counts.contains(name) ? counts.at(name).unread : 0;
  };

  EXPECT_EQ(view.badge_with(counts), unread("inbox")) << "no settings read yet";
  server::bucket::Settings settings;
  settings.prefs = json::parse(R"({"badge_views": ["inbox", "nowhere", "inbox"]})").value();
  app_->settings.set(settings);
  EXPECT_EQ(view.badge_with(counts), 2 * unread("inbox"));
  settings.prefs = json::parse(R"({"badge_views": []})").value();
  app_->settings.set(settings);
  EXPECT_EQ(view.badge_with(counts), 0);
  EXPECT_EQ(view.badge_with({}), 0);

  app_->settings.set(std::nullopt);
  app_->workflow.set(std::nullopt);
  EXPECT_EQ(view.badge_with(counts), 0) << "no workflow, so no inbox to choose";
}

TEST_F(CountsTest, UnreadableCountsKeepTheRailsButClearTheBadge) {
  auto& view = open(local_parts());
  use_workflow();
  run(view.read_counts());
  const auto before = view.state()->counts;
  ASSERT_FALSE(before.empty());

  engine_->stop();
  engine_.reset();
  run(view.read_counts());
  {
    auto state = view.state();
    EXPECT_EQ(state->counts, before);
    EXPECT_EQ(state->requests_count, 0);
  }
  EXPECT_EQ(badges().back(), 0);
}

// The first page of a long Inbox is on screen, the rest still coming: the head's unread number is
// the one the Inbox tile tells, from the same counts, and not that of the rows loaded so far.
TEST_F(CountsTest, TheHeadAndTheTileTellOneUnreadNumberWhileTheListArrives) {
  auto& view = open(local_parts());
  use_workflow();
  std::vector<model::ViewMessage> rows(40);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i] = {.message_id = std::format("m{}", i), .unread = i > 0};
  }
  {
    auto state = view.state();
    state->counts["inbox"] = server::ViewCounts{.total = 20000, .unread = 9991};
    state->loaded = stream::Loaded{.rows = MessageRows(rows),
                                   .at = stream::at(*state),
                                   .to = stream::to(*state),
                                   .partial = true};
    state->page = "m5";
  }
  view.render_palette();
  view.render_bar();
  EXPECT_EQ(handle_->input(input::position.index), json::Value("5 of 9991 unread"));
  std::optional<std::string> tile;
  for (const auto& value : handle_->list(input::bar_tiles.index)) {
    auto destination = Destination::from_value(value);
    if (destination && destination->key == "view:inbox") tile = destination->unread_shown;
  }
  EXPECT_EQ(tile, "9991");
}

// Two reads of the counts overlap, as a refresh's and a seen thread's do, and the one asked later
// is answered first: the earlier read's answer, which comes last, tells of counts as they were
// before and changes neither the counts the tabs show nor the badge.
TEST_F(CountsTest, AnEarlierReadAnsweredLastLeavesTheLaterCounts) {
  hold_reads();
  auto& view = open({.hosted_base = "https://hosted.example"});

  auto earlier = runtime_.spawn(view.read_counts());
  until([&] { return waiting() == 1; });
  auto later = runtime_.spawn(view.read_counts());
  until([&] { return waiting() == 2; });
  answer(1, R"({"inbox":{"total":20000,"unread":9996},"requests":{"total":7,"unread":7}})");
  run(later.join());
  answer(0, R"({"inbox":{"total":20000,"unread":9997},"requests":{"total":8,"unread":8}})");
  run(earlier.join());

  auto state = view.state();
  EXPECT_EQ(state->counts.at("inbox").unread, 9996);
  EXPECT_EQ(state->requests_count, 7);
  EXPECT_EQ(badges().size(), 1u) << "the older answer set the badge again";
}

// A read asked before a sign-out or workspace switch tells of the workspace left: its answer, even
// with no later read landed, changes neither the renewed counts nor the badge.
TEST_F(CountsTest, AReadAskedBeforeASwitchLandsNothingAfterIt) {
  hold_reads();
  auto& view = open({.hosted_base = "https://hosted.example"});

  auto before = runtime_.spawn(view.read_counts());
  until([&] { return waiting() == 1; });
  {
    auto state = view.state();
    *state = state->renewed();
  }
  answer(0, R"({"inbox":{"total":20000,"unread":9997},"requests":{"total":8,"unread":8}})");
  run(before.join());

  auto state = view.state();
  EXPECT_TRUE(state->counts.empty());
  EXPECT_EQ(state->requests_count, 0);
  EXPECT_TRUE(badges().empty()) << "the workspace left set the badge";
}

}  // namespace
}  // namespace zarno::main_view

namespace zarno::main_view {
namespace {

class SecondaryTest : public testing::WindowTest {};

TEST_F(SecondaryTest, WaitsForTheListThenLandsCountsAndQueuedActions) {
  auto& view = open(local_parts());
  view.state()->queued_count = 99;
  auto [shown, first_page] = async::oneshot::channel<std::monostate>();
  auto stage =
      runtime_.spawn(view.secondary_loads(app_->session_generation(), std::move(first_page)));
  settle();
  EXPECT_EQ(view.state()->queued_count, 99u) << "nothing is read before the list shows";
  EXPECT_TRUE(commands_->sent().empty());

  shown.send({});
  run(stage.join());
  auto state = view.state();
  EXPECT_EQ(state->queued_count, 0u) << "the demo workspace has no queued actions";
  EXPECT_FALSE(state->counts.empty());
  EXPECT_TRUE(app_->settings.get()) << "the preferences were read";
}

TEST_F(SecondaryTest, DropsEverythingWhenTheSessionEndedMeanwhile) {
  must(local().session->set(server::Session{.url = "http://127.0.0.1:9",
                                            .issuer = "http://127.0.0.1:9",
                                            .client_id = "zarno-desktop",
                                            .access = "a",
                                            .expires = 4'000'000'000'000}));
  auto parts = local_parts();
  parts.session = local().session;
  auto& view = open(std::move(parts));
  view.state()->queued_count = 99;
  auto [shown, first_page] = async::oneshot::channel<std::monostate>();
  auto stage =
      runtime_.spawn(view.secondary_loads(app_->session_generation(), std::move(first_page)));
  must(local().session->set(std::nullopt));
  {
    auto dropped = std::move(shown);
  }
  run(stage.join());
  auto state = view.state();
  EXPECT_EQ(state->queued_count, 99u);
  EXPECT_TRUE(state->counts.empty());
  EXPECT_TRUE(commands_->sent().empty()) << "no badge is set for a session that ended";
}

}  // namespace
}  // namespace zarno::main_view
