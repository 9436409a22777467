#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/src/workflow_response.hpp"
#include "src/main_view/choices.hpp"
#include "src/main_view/list/shown.hpp"
#include "src/main_view/records.hpp"
#include "src/main_view/state.hpp"

// The menus of the thread list's rows and their move destinations: which commands a row's menu
// offers in which list, and the entries of its move submenu. Pure functions of the list's facts,
// which the controller gathers under the state lock; callable from any thread.
namespace zarno::main_view::menus {

// The facts of the list shown that decide a row menu.
struct MenuList {
  std::string_view view;
  std::string_view query;
  bool phone = false;
  bool can_write = false;
  bool admin = false;
  // Deleting for good is offered.
  bool deletable = false;
  // The workflow shown; none before it loads.
  const model::WorkflowResponse* workflow = nullptr;
  // Whether a shown row is unread; none for a row that is not shown.
  std::function<std::optional<bool>(std::string_view id)> unread;
};

// Whether the list is the Drafts, Declined, Later, Trash or Requests list.
bool drafts_list(std::string_view query);
bool declined_list(std::string_view query);
bool later_list(std::string_view query);
bool trash_list(std::string_view query);
bool requests_list(std::string_view view, std::string_view query);

// The commands of a mail row's menu for the targets it acts on, in menu order; none for a member
// who may not change mail.
std::vector<MailCommand> mail_commands(const MenuList& list, std::span<const Target> targets);

// The commands of a file row's menu: "select" (phone form, with the right to change mail) and
// "open-thread" for one target, then always "open-file" and "save-file".
std::vector<FileCommand> file_commands(const MenuList& list, std::size_t targets);

// Where a row can be moved: each view of the workflow but Requests (and the current view while
// its own list is shown), labelled with its space where that is not "main", then Later unless
// the Later list is shown.
std::vector<Pick> destinations(const model::WorkflowResponse* workflow, std::string_view view,
                               std::string_view query);

// A menu entry that is not current and has no edge.
MenuEntry entry(std::string key, std::string label, std::string group);

// The entries of a move submenu: a "move:" entry per pick, then "Back to Requests" and "Remove
// from Later" when asked for.
std::vector<MenuEntry> moves(std::span<const Pick> picks, bool back_to_requests,
                             bool remove_from_later);

// The move submenu of one row.
std::vector<MenuEntry> row_moves(const MenuList& list, const Target& target);

// The targets a row's menu acts on: with two or more rows marked and this one among them, the
// frozen targets still marked and shown, in frozen order; else the row's own target, or none
// when the row is not shown.
std::vector<Target> menu_aim(const MainState& state, const Shown& shown, std::string_view row);

// The view named by a "view:" or "move:" key, or none.
std::optional<std::string_view> moved_view(std::string_view key);

}  // namespace zarno::main_view::menus
