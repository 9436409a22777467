/*
 * Carries out the commands chosen in a mail row's menu. Each handler gives up when the app cannot
 * write, then has `aim` turn the row into its targets and a flag for many, and last hands the
 * targets to a batch or a single-row action. They are moved into that action, so nothing may read
 * them afterwards.
 */
#include <string>
#include <utility>
#include <vector>

#include "src/main_view/batch/labels.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/menus/menus.hpp"

namespace zarno::main_view {
namespace {

// Runs the verb on the marked rows as one batch with its notice, or on the one row at once.
void decide(MainView& view, std::vector<Target> targets, bool many, std::string notice, Verb verb) {
  if (many) {
    view.bulk(std::move(targets), std::move(notice), std::move(verb));
  } else if (!targets.empty()) {
    view.verdict(std::move(targets.front()), std::move(verb));
  }
}

}  // namespace

void MainView::mail_menu(std::string_view row, MailCommand command) {
  if (!app_->can_write()) return;
  // Selecting starts from the row itself, so it returns before any targets are worked out.
  if (command == MailCommand::select) {
    start_selecting(std::string(row));
    return;
  }
  // Deny passes false here, while screen_out, which runs the same verb below, passes true.
  auto aimed = aim(row, command != MailCommand::deny);
  if (!aimed) return;
  auto& [targets, many] = *aimed;
  // Composing answers one message, so only the first target is used.
  const auto answered = [&](compose::Start (*make)(std::string)) {
    if (!targets.empty()) compose(make(targets.front().id));
  };
  switch (command) {
    case MailCommand::open: open_row(std::string(row)); return;
    case MailCommand::reply:
      if (!targets.empty()) reply_row(targets.front().id);
      return;
    case MailCommand::reply_all: answered(compose::Start::ReplyAll); return;
    case MailCommand::forward: answered(compose::Start::Forward); return;
    case MailCommand::edit_draft: answered(compose::Start::Draft); return;
    case MailCommand::delete_draft:
    case MailCommand::trash:
    case MailCommand::delete_forever:
      if (many) {
        batch_trash(std::move(targets));
      } else if (!targets.empty()) {
        trash_row(std::move(targets.front()));
      }
      return;
    // The notice and the verb come together from the workflow, so that the text matches what is
    // done.
    case MailCommand::approve: {
      auto [notice, verb] = sender_approval(workflow());
      decide(*this, std::move(targets), many, std::move(notice), std::move(verb));
      return;
    }
    case MailCommand::deny:
    case MailCommand::screen_out:
      decide(*this, std::move(targets), many, "Declined", Verb{verbs::Screen{"out"}});
      return;
    case MailCommand::back_to_screener:
      decide(*this, std::move(targets), many, "Back in Requests:", Verb{verbs::Screen{"pending"}});
      return;
    case MailCommand::mark_read:
    case MailCommand::mark_unread:
      // Takes the batch path even for a single row, so `many` plays no part.
      batch_read(std::move(targets), command == MailCommand::mark_read);
      return;
    case MailCommand::clear_state: clear_state(std::move(targets), many); return;
    default: return;
  }
}

void MainView::mail_move_menu(std::string_view row, std::string_view key) {
  if (!app_->can_write()) return;
  // The key is checked before `aim`, so that a key naming no view leaves the aim and the marks
  // alone.
  const auto view = menus::moved_view(key);
  if (!view) return;
  auto aimed = aim(row, true);
  if (!aimed) return;
  move_to_view(std::move(aimed->first), std::string(*view), aimed->second);
}

void MainView::sender_approve_menu(std::string_view row, std::string view) {
  if (!app_->can_write()) return;
  // Passes false like deny, the other answer to a waiting sender.
  auto aimed = aim(row, false);
  if (!aimed) return;
  auto& [targets, many] = *aimed;
  // Both paths route to the same view; only a single row goes through `verdict`.
  if (many) {
    batch_route_to(std::move(targets), std::move(view), std::nullopt);
  } else if (!targets.empty()) {
    verdict(std::move(targets.front()), Verb{verbs::Route{std::move(view)}});
  }
}

}  // namespace zarno::main_view
