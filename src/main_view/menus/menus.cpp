/*
 * Decides what the menus of mail and file rows offer, from the list, its workflow and the rows
 * aimed at. `menu_aim` finds those rows without changing the state, and `mail_commands` or
 * `file_commands` turns them into commands in the order they are added. The move entries go from
 * `destinations` through `moves`, which writes the keys that `moved_view` later takes apart. A
 * null workflow shortens the menus and is no error.
 */
#include "src/main_view/menus/menus.hpp"

#include <algorithm>
#include <format>

#include "src/main_view/list/id_set.hpp"
#include "src/main_view/list/list_names.hpp"

namespace zarno::main_view::menus {
namespace {

// Compared as a whole string: the same words in another order are not the Later list.
constexpr std::string_view kLater = "state:later -tag:role:trash -tag:role:junk";

bool has_routable(const model::WorkflowResponse* workflow) {
  return workflow != nullptr &&
         std::ranges::any_of(workflow->views, &model::WorkflowViewResponse::routable);
}

bool screens(const model::WorkflowResponse* workflow) {
  return workflow != nullptr &&
         std::ranges::contains(workflow->operations, model::Operation::screen);
}

bool any_sender(std::span<const Target> targets) {
  return std::ranges::any_of(targets, [](const Target& t) { return t.sender.has_value(); });
}

}  // namespace

bool drafts_list(std::string_view query) { return query == "is:draft"; }
bool declined_list(std::string_view query) { return query == "is:screened-out"; }
bool later_list(std::string_view query) { return query == kLater; }
bool trash_list(std::string_view query) { return query == "tag:role:trash"; }
bool requests_list(std::string_view view, std::string_view query) {
  return view == "requests" && query.empty();
}

std::vector<MailCommand> mail_commands(const MenuList& list, std::span<const Target> targets) {
  std::vector<MailCommand> commands;
  if (!list.can_write) return commands;
  const bool one = targets.size() == 1;
  const auto add = [&](bool when, MailCommand command) {
    if (when) commands.push_back(command);
  };
  // Drafts have a short menu of their own and return before the commands for received mail.
  if (drafts_list(list.query)) {
    add(one && list.phone, MailCommand::select);
    add(one, MailCommand::edit_draft);
    add(!targets.empty(), MailCommand::delete_draft);
    return commands;
  }
  const bool requests = requests_list(list.view, list.query);
  const bool declined = declined_list(list.query);
  const bool routable = has_routable(list.workflow);
  const bool senders = any_sender(targets);
  const auto unread_is = [&](bool unread) {
    return std::ranges::any_of(targets, [&](const Target& target) {
      // A row whose flag is unknown matches both ways, so both mark commands are offered. So are
      // they for a mix of read and unread rows; with no targets neither is.
      const auto flag = list.unread ? list.unread(target.id) : std::nullopt;
      return !flag || *flag == unread;
    });
  };

  add(one && list.phone, MailCommand::select);
  for (auto command :
       {MailCommand::open, MailCommand::reply, MailCommand::reply_all, MailCommand::forward}) {
    add(one, command);
  }
  if (requests && senders) {
    add(true, MailCommand::approve);
    add(routable, MailCommand::approve_to);
    add(true, MailCommand::deny);
  }
  add(unread_is(true), MailCommand::mark_read);
  add(unread_is(false), MailCommand::mark_unread);
  add(list.workflow != nullptr && !list.workflow->views.empty(), MailCommand::move_to);
  add(std::ranges::any_of(targets, &Target::has_state), MailCommand::clear_state);
  // Excludes Requests, where approve_to offers the choice of a view instead.
  add(routable && !requests && senders && !declined, MailCommand::route);
  // `one` is tested before `front()`, which needs a target to be there.
  add(list.admin && one && targets.front().sender.has_value(), MailCommand::rule);
  if (screens(list.workflow) && !requests && senders) {
    // On the declined list the sender is already out, so the way back takes the place of screening
    // out.
    commands.push_back(declined ? MailCommand::back_to_screener : MailCommand::screen_out);
  }
  // In the trash, moving to trash is not offered, even when the list does not allow deleting
  // forever.
  if (trash_list(list.query)) {
    add(list.deletable, MailCommand::delete_forever);
  } else {
    commands.push_back(MailCommand::trash);
  }
  return commands;
}

std::vector<FileCommand> file_commands(const MenuList& list, std::size_t targets) {
  std::vector<FileCommand> commands;
  if (targets == 1) {
    if (list.phone && list.can_write) commands.push_back(FileCommand::select);
    commands.push_back(FileCommand::open_thread);
  }
  commands.push_back(FileCommand::open_file);
  commands.push_back(FileCommand::save_file);
  return commands;
}

std::vector<Pick> destinations(const model::WorkflowResponse* workflow, std::string_view view,
                               std::string_view query) {
  std::vector<Pick> picks;
  if (workflow != nullptr) {
    for (const auto& each : workflow->views) {
      // The current view is left out only without a query: a search may show rows of other views,
      // so there it stays a destination.
      if (each.name == "requests" || (query.empty() && each.name == view)) continue;
      picks.push_back({each.name, view_title(*workflow, each)});
    }
  }
  // Added apart from the workflow's views, so it is offered even without a workflow.
  if (!later_list(query)) picks.push_back({"later", "Later"});
  return picks;
}

MenuEntry entry(std::string key, std::string label, std::string group) {
  return {.key = std::move(key), .label = std::move(label), .group = std::move(group)};
}

std::vector<MenuEntry> moves(std::span<const Pick> picks, bool back_to_requests,
                             bool remove_from_later) {
  std::vector<MenuEntry> entries;
  for (const auto& pick : picks) {
    // The prefix sets view keys apart from the plain keys below: the pick "later" becomes
    // "move:later".
    entries.push_back(entry(std::format("move:{}", pick.key), pick.label, "views"));
  }
  if (back_to_requests) entries.push_back(entry("back-to-screener", "Back to Requests", "more"));
  if (remove_from_later) entries.push_back(entry("clear-state", "Remove from Later", "more"));
  return entries;
}

std::vector<MenuEntry> row_moves(const MenuList& list, const Target& target) {
  const auto picks = destinations(list.workflow, list.view, list.query);
  const bool back =
      screens(list.workflow) && !requests_list(list.view, list.query) && target.sender.has_value();
  return moves(picks, back, target.has_state);
}

std::vector<Target> menu_aim(const MainState& state, const Shown& shown, std::string_view row) {
  std::vector<Target> targets;
  // A lone mark, or a row outside the marks, falls through to the row itself.
  if (state.marked.size() >= 2 && std::ranges::contains(state.marked, row)) {
    if (!state.frozen) return targets;
    const auto marked = id_set(state.marked);
    // Walks the frozen rows to keep their order and gives the targets as frozen, but drops those
    // no longer shown. With a, b, c marked and b gone, the result is a, c.
    for (const auto& target : state.frozen->targets) {
      if (marked.contains(target.id) && shown.target(target.id) != nullptr) {
        targets.push_back(target);
      }
    }
    return targets;
  }
  if (const auto* target = shown.target(row)) targets.push_back(*target);
  return targets;
}

std::optional<std::string_view> moved_view(std::string_view key) {
  // Both prefixes are five characters long, so "move:later" gives "later" and a bare "move:" gives
  // an empty name, not none. The result points into `key` and must be copied to outlive it.
  if (key.starts_with("view:") || key.starts_with("move:")) return key.substr(5);
  return std::nullopt;
}

}  // namespace zarno::main_view::menus
