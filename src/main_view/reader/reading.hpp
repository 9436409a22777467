#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/src/workflow_response.hpp"
#include "src/main_view/choices.hpp"
#include "src/main_view/list/shown.hpp"
#include "src/main_view/state.hpp"

// Which conversation the reader follows and where it stands, from the window state alone. Pure;
// callers hold the state lock.
namespace zarno::main_view::reader {

// The reader sits beside the list: the split layout on the desk form, with a mail list, in any
// size class but "w800".
bool side_by_side(const MainState& state);

// The id of the conversation to read: none in the drafts list; else the preview row beside the
// list, or the open page.
std::optional<std::string> reading_id(const MainState& state);

// The loaded list shows files.
bool files_page(const MainState& state);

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
