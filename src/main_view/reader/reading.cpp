/*
 * Decides which commands the reader's "More" menu lists and in what order. The list is built from
 * plain facts gathered by the caller, so the same facts give the same menu.
 */
#include "src/main_view/reader/reading.hpp"

#include <algorithm>

#include "src/main_view/list/list_names.hpp"
#include "src/main_view/list/shown.hpp"

namespace zarno::main_view::reader {
namespace {

bool offers(const std::optional<model::WorkflowResponse>& workflow, model::Operation operation) {
  return workflow && std::ranges::contains(workflow->operations, operation);
}

}  // namespace

bool has_row(const MainState& state, const Shown& shown) {
  // An aimed row counts only while the shown list still holds it; otherwise one target of any kind
  // is enough.
  if (state.aimed && shown.target(*state.aimed)) return true;
  return !shown.targets.empty();
}

std::vector<ThreadCommand> thread_commands(const CommandFacts& facts) {
  // Without write access the menu is empty, rename included.
  if (!facts.can_write) return {};
  std::vector<ThreadCommand> commands{ThreadCommand::rename};
  if (facts.has_state) commands.push_back(ThreadCommand::clear_state);
  const bool declined = facts.query == declined_query;
  if (facts.sender) {
    if (offers(facts.workflow, model::Operation::route) && !facts.screening_list && !declined) {
      commands.push_back(ThreadCommand::route);
    }
    if (facts.admin) commands.push_back(ThreadCommand::rule);
    if (offers(facts.workflow, model::Operation::screen) && !facts.screening_list) {
      if (!declined) commands.push_back(ThreadCommand::screen_out);
      commands.push_back(ThreadCommand::back_to_screener);
    }
  }
  if (facts.screening_list) {
    if (facts.has_row) {
      // These go in front of rename, so a screening list with a row starts with move_to, trash,
      // rename.
      commands.insert(commands.begin(), {ThreadCommand::move_to, ThreadCommand::trash});
    }
    return commands;
  }
  if (facts.phone) commands.insert(commands.begin(), ThreadCommand::trash);
  return commands;
}

}  // namespace zarno::main_view::reader
