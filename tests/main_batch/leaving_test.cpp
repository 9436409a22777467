#include "src/main_view/batch/leaving.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/main_view/list/shown.hpp"

namespace zarno::main_view {
namespace {

using Ids = std::vector<std::string>;

// Requests, as the window shows it.
MainState requests() {
  MainState state;
  state.view = "requests";
  return state;
}

std::optional<model::WorkflowResponse> workflow() {
  model::WorkflowResponse flow;
  flow.views = {{.name = "inbox", .label = "Inbox", .routable = true},
                {.name = "requests", .label = "Requests"}};
  return flow;
}

// A page of the load of `generation`: each row an id and its sender.
stream::Loaded page(const MainState& state, std::uint64_t generation,
                    const std::vector<std::pair<std::string, std::string>>& rows) {
  std::vector<model::ViewMessage> messages;
  for (const auto& [id, sender] : rows) {
    messages.push_back({.message_id = id, .correspondent = sender});
  }
  return {.rows = std::move(messages),
          .at = stream::at(state),
          .to = stream::to(state),
          .generation = generation};
}

Ids shown_ids(const MainState& state) {
  Ids ids;
  for (const auto& target : shown(state, unix_now())->targets) ids.push_back(target.id);
  return ids;
}

// A page read before the decline reached the service holds more of the sender's rows than were
// shown when it was declined: they stay out of the list while the decline is on its way, and
// until a load begun after its answer lands.
TEST(KeepSendersOut, KeepsADeclinedSendersRowsOutOfPagesReadBeforeTheAnswer) {
  auto state = requests();
  const auto flow = workflow();
  state.leaving.push_back(
      {.id = 7, .verb = {verbs::Screen{"out"}}, .targets = {{.id = "a1", .sender = "ann@x.org"}}});
  state.generation = 4;
  state.loaded = page(state, 4, {{"a1", "ann@x.org"}, {"a2", "ann@x.org"}, {"b1", "bob@x.org"}});
  keep_senders_out(state, flow, 4);
  EXPECT_EQ(shown_ids(state), (Ids{"b1"}));

  senders_settled(state, 7, true);
  state.loaded = page(state, 4, {{"a3", "ann@x.org"}, {"b1", "bob@x.org"}});
  keep_senders_out(state, flow, 4);
  EXPECT_EQ(shown_ids(state), (Ids{"b1"}));

  // The service's own list, read after the answer, no longer has her; nothing stays hidden.
  state.loaded = page(state, 6, {{"b1", "bob@x.org"}, {"c1", "cy@x.org"}});
  keep_senders_out(state, flow, 6);
  EXPECT_EQ(shown_ids(state), (Ids{"b1", "c1"}));
  EXPECT_TRUE(state.leaving.empty());
  EXPECT_TRUE(state.hidden.empty());
}

TEST(KeepSendersOut, AFailedDeclineBringsTheSendersRowsBack) {
  auto state = requests();
  state.leaving.push_back(
      {.id = 7, .verb = {verbs::Screen{"out"}}, .targets = {{.id = "a1", .sender = "ann@x.org"}}});
  state.loaded = page(state, 1, {{"a2", "ann@x.org"}, {"b1", "bob@x.org"}});
  keep_senders_out(state, workflow(), 1);
  ASSERT_EQ(shown_ids(state), (Ids{"b1"}));
  senders_settled(state, 7, false);
  EXPECT_EQ(shown_ids(state), (Ids{"a2", "b1"}));
  EXPECT_TRUE(state.leaving.empty());
}

}  // namespace
}  // namespace zarno::main_view
