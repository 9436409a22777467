/*
 * Checks which entries a thread's menu offers, and in what order, for a table of circumstances.
 * Each case fills in the facts, thread_commands turns them into a list, and the entries' JSON
 * names are joined into one string, so a missing, extra or misplaced entry fails. Facts that a
 * case does not name keep their defaults.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "src/main_view/reader/reading.hpp"

namespace zarno::main_view::reader {
namespace {

// The menu's entries by their wire names, joined by spaces.
std::string words(const std::vector<ThreadCommand>& commands) {
  std::string out;
  for (const auto command : commands) {
    if (!out.empty()) out += ' ';
    out += json::to_value(command).get_string();
  }
  return out;
}

TEST(ThreadCommands, FollowTheListTheSenderAndTheMembersRights) {
  model::WorkflowResponse flow;
  flow.operations = {model::Operation::route, model::Operation::screen};
  // This workflow allows routing and screening. The admin case without a workflow loses route,
  // screen-out and back-to-screener but keeps rule.
  const std::optional workflow = flow;
  const std::optional<model::WorkflowResponse> none;
  struct Case {
    std::string name;
    CommandFacts facts;
    std::string menu;
  };
  const std::optional<std::string> ann = "ann@x.org";
  // Without can_write the menu is empty even with a sender and a workflow. On the screening list,
  // trash needs a row: the phone case there offers only rename, while the plain phone case has
  // trash.
  const Case cases[] = {
      {"viewer", {.can_write = false, .sender = ann, .workflow = workflow}, ""},
      {"no sender",
       {.can_write = true, .has_state = true, .workflow = workflow},
       "rename clear-state"},
      {"in a view",
       {.can_write = true, .admin = true, .sender = ann, .workflow = workflow},
       "rename route rule screen-out back-to-screener"},
      {"declined",
       {.can_write = true, .sender = ann, .query = "is:screened-out", .workflow = workflow},
       "rename back-to-screener"},
      {"no workflow",
       {.can_write = true, .admin = true, .sender = ann, .workflow = none},
       "rename rule"},
      {"requests",
       {.can_write = true,
        .screening_list = true,
        .has_row = true,
        .sender = ann,
        .workflow = workflow},
       "move-to trash rename"},
      {"empty requests",
       {.can_write = true,
        .phone = true,
        .screening_list = true,
        .sender = ann,
        .workflow = workflow},
       "rename"},
      {"phone", {.can_write = true, .phone = true, .workflow = none}, "trash rename"},
  };
  for (const auto& c : cases) EXPECT_EQ(words(thread_commands(c.facts)), c.menu) << c.name;
}

}  // namespace
}  // namespace zarno::main_view::reader
