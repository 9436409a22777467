/*
 * Checks what follows when the window marks an opened thread seen: the inbox count falls, and the
 * list is read again only if something else changed since it was loaded. Each test loads the demo
 * inbox, notes the generation, opens an unread message as the page and waits for the engine's
 * answers. A higher generation is the sign that the list was read again.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "src/main_view/list/shown.hpp"
#include "tests/main_view/window.hpp"

namespace zarno::main_view {
namespace {

using testing::got;
using testing::WindowTest;

// A thread opened as a page from the demo inbox, which the window then marks seen.
class SeenMarkTest : public WindowTest {
 protected:
  // Selects the workspace before refreshing, then waits for both the rows and the counts, because
  // the helpers below dereference `loaded` and look up "inbox" without checking.
  MainView& refreshed() {
    auto& view = open(local_parts());
    app_->selected.set(
        server::api::MemberOf{.id = "w1", .name = "Work", .role = server::api::Role::user});
    view.refresh();
    until([&] {
      auto state = view.state();
      return !state->refreshing && state->loaded && state->refreshed_at && !state->counts.empty();
    });
    return view;
  }

  // The loaded row of the thread, and whether it is unread.
  static std::optional<model::ViewMessage> row(MainView& view, std::string_view id) {
    auto state = view.state();
    const auto& rows = std::get<MessageRows>(state->loaded->rows);
    auto found = std::ranges::find(rows, id, &model::ViewMessage::message_id);
    if (found == rows.end()) return std::nullopt;
    // Returned as a copy, since the rows belong to the state and a later load may replace them.
    return *found;
  }

  static std::string first_unread(MainView& view) {
    auto state = view.state();
    for (const auto& message : std::get<MessageRows>(state->loaded->rows)) {
      if (message.unread) return message.message_id;
    }
    ADD_FAILURE() << "the demo inbox has unread mail";
    return {};
  }

  static std::int64_t inbox_unread(MainView& view) {
    return view.state()->counts.at("inbox").unread;
  }

  // Sets the page in the state and renders, so the window meets the open page without a simulated
  // press.
  void open_page(MainView& view, const std::string& id) {
    view.state()->page = id;
    view.render();
  }

  // Asks the engine afresh, so it tells what is stored and not what the window's own rows say.
  bool served_unread(MainView& view, const std::string& id) {
    const auto rows = got(run(view.client().view_in("inbox", "", std::nullopt, {})));
    return std::ranges::find(rows, id, &model::ViewMessage::message_id)->unread;
  }
};

TEST_F(SeenMarkTest, AThreadSeenAloneCountsAgainWithoutReadingTheListAgain) {
  auto& view = refreshed();
  const auto id = first_unread(view);
  const auto unread = inbox_unread(view);
  const auto generation = view.state()->generation;

  open_page(view, id);
  until([&] { return inbox_unread(view) < unread; });
  EXPECT_FALSE(served_unread(view, id));
  EXPECT_FALSE(row(view, id)->unread);
  EXPECT_EQ(view.state()->generation, generation) << "the list was read again";
}

TEST_F(SeenMarkTest, AnotherChangeSinceTheListWasReadReadsItAgain) {
  auto& view = refreshed();
  const auto id = first_unread(view);
  std::string other;
  {
    auto state = view.state();
    for (const auto& message : std::get<MessageRows>(state->loaded->rows)) {
      // With no break, the last match wins. Pinned rows are passed over so that the pin made below
      // is a visible change.
      if (message.message_id != id && !message.pinned) other = message.message_id;
    }
  }
  ASSERT_FALSE(other.empty());
  // The pin goes through the API and not through the window's actions, which leaves the loaded
  // rows out of date.
  got(run(view.client().request<server::api::OkResponse>(
      std::format("/threads/{}/pin", client::percent_encode(other)), client::Method::post)));
  const auto generation = view.state()->generation;

  open_page(view, id);
  until([&] {
    auto state = view.state();
    return state->generation > generation && !state->refreshing;
  });
  until([&] { return row(view, other) && row(view, other)->pinned; });
  EXPECT_FALSE(row(view, id)->unread);
}

}  // namespace
}  // namespace zarno::main_view
