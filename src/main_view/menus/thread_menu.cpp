/*
 * Runs the commands picked for the open conversation, and the routing of a mail row's sender. Each
 * handler checks the right to write first and then looks for its target: the conversation being
 * read in most cases, the keyed one for trash and for approving a request, the row's aimed targets
 * for mail_route. The target found is moved on into the shared actions, and a missing one ends the
 * command quietly.
 */
#include <format>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/main_view/batch/labels.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/keys/key_target.hpp"
#include "src/main_view/menus/menus.hpp"

namespace zarno::main_view {

void MainView::thread_command(ThreadCommand command) {
  if (!app_->can_write()) return;
  if (command == ThreadCommand::trash) {
    const auto key = keyed();
    if (auto target = key ? key->target() : std::nullopt) trash_row(std::move(*target));
    return;
  }
  if (command == ThreadCommand::rename) {
    // Copied out in a statement of its own, so the handle from state() is released before
    // begin_rename runs.
    const bool phone = state()->phone;
    begin_rename(phone ? "dock-thread-more" : "thread-more");
    return;
  }
  auto reading = keys::reading_target(*state());
  if (!reading) return;
  switch (command) {
    case ThreadCommand::clear_state: clear_state({std::move(*reading)}, false); return;
    case ThreadCommand::screen_out:
    case ThreadCommand::back_to_screener:
      // Both verdicts are about the sender, so a conversation without one is left alone.
      if (!reading->sender) return;
      verdict(std::move(*reading),
              Verb{verbs::Screen{command == ThreadCommand::screen_out ? "out" : "pending"}});
      return;
    default: return;
  }
}

void MainView::thread_move_to(std::string_view key) {
  if (!app_->can_write() || !key.starts_with("view:")) return;
  auto reading = keys::reading_target(*state());
  if (!reading) return;
  // The five characters of "view:" are cut off, so "view:news" moves to "news".
  move_to_view({Target{.id = std::move(reading->id)}}, std::string(key.substr(5)), false);
}

void MainView::route_thread(std::string view) {
  if (!app_->can_write()) return;
  auto reading = keys::reading_target(*state());
  if (!reading || !reading->sender) return;
  act(Verb{verbs::Route{std::move(view)}}, std::move(*reading));
}

void MainView::approve_thread_view(std::string view) {
  if (!app_->can_write()) return;
  const auto key = keyed();
  // Approving makes sense only for a row of the requests list; a key target of another kind is
  // ignored.
  if (!key || key->kind != ListKind::requests) return;
  if (auto target = key->target()) verdict(std::move(*target), Verb{verbs::Route{std::move(view)}});
}

void MainView::mail_route(std::string_view row, std::string view) {
  if (!app_->can_write()) return;
  auto aimed = aim(row, true);
  if (!aimed) return;
  // Built before the next line moves `view` away.
  auto notice = std::format("Routed to {}:", view_label(workflow(), view));
  batch_route_to(std::move(aimed->first), std::move(view), std::move(notice));
}

}  // namespace zarno::main_view
