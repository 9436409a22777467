#include "src/main_view/reader/reading.hpp"

#include <algorithm>

#include "src/main_view/list/list_names.hpp"

namespace zarno::main_view::reader {
namespace {

bool offers(const std::optional<model::WorkflowResponse>& workflow, model::Operation operation) {
  return workflow && std::ranges::contains(workflow->operations, operation);
}

const std::vector<model::ViewMessage>* mail_rows(const MainState& state) {
  if (!state.loaded) return nullptr;
  return std::get_if<std::vector<model::ViewMessage>>(&state.loaded->rows);
}

}  // namespace

bool files_page(const MainState& state) {
  return state.loaded && std::holds_alternative<std::vector<model::FileRow>>(state.loaded->rows);
}

bool side_by_side(const MainState& state) {
  return state.layout_split && !state.phone && !files_page(state) && state.size_class != "w800";
}

std::optional<std::string> reading_id(const MainState& state) {
  if (state.query == drafts_query) return std::nullopt;
  return side_by_side(state) ? state.reading : state.page;
}

bool screening(const MainState& state) {
  if (state.view != "requests" || !state.query.empty()) return false;
  const auto* rows = mail_rows(state);
  return rows && std::ranges::any_of(*rows, [&](const model::ViewMessage& row) {
           return !state.hidden.contains(row.message_id);
         });
}

std::optional<std::string> row_sender(const MainState& state, const std::string& id) {
  const auto* rows = mail_rows(state);
  if (!rows || state.hidden.contains(id)) return std::nullopt;
  const auto row = std::ranges::find(*rows, id, &model::ViewMessage::message_id);
  if (row == rows->end() || !row->correspondent || !row->correspondent->contains('@')) {
    return std::nullopt;
  }
  return row->correspondent;
}

std::vector<ThreadCommand> thread_commands(const CommandFacts& facts) {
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
      commands.insert(commands.begin(), {ThreadCommand::move_to, ThreadCommand::trash});
    }
    return commands;
  }
  if (facts.phone) commands.insert(commands.begin(), ThreadCommand::trash);
  return commands;
}

}  // namespace zarno::main_view::reader
