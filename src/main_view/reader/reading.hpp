#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/src/workflow_response.hpp"
#include "src/main_view/choices.hpp"
#include "src/main_view/list/shown.hpp"
#include "src/main_view/state.hpp"

// What the reader offers for the conversation it shows, from the window state and the list shown.
// Pure; callers hold the state lock.
namespace zarno::main_view::reader {

// The list shown has a row to act on: the aimed row, else its first row.
bool has_row(const MainState& state, const Shown& shown);

// What the thread's "More" menu offers, from what the reader knows of the conversation.
struct CommandFacts {
  bool can_write = false;
  bool admin = false;
  bool phone = false;
  bool has_state = false;
  bool screening_list = false;  // the Requests list (not a files page, no query)
  bool has_row = false;         // that list has a row to act on
  std::optional<std::string> sender;
  std::string_view query;
  const std::optional<model::WorkflowResponse>& workflow;
};

std::vector<ThreadCommand> thread_commands(const CommandFacts& facts);

}  // namespace zarno::main_view::reader
