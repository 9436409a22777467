/*
 * Gathers, from the app's shared values and the window state, what the status words are made from,
 * and decides whether a mail check may be asked for.
 */
#include "src/main_view/controller.hpp"
#include "src/main_view/mail_check.hpp"

namespace zarno::main_view {

std::optional<Accounts> MainView::owner() const { return owner_accounts(app_->sync_status.get()); }

bool MainView::can_check_mail() const {
  return may_check(app_->sync_status.get(), app_->mirror_progress.get());
}

StatusSources MainView::status_sources() {
  // One copy of the status serves the whole result, so the link, owner, reachability and failing
  // count agree with one another.
  auto status = app_->sync_status.get();
  auto [queued_sends, sending] = app_->queued_sends.get();
  auto queued_changes = state()->queued_count;
  auto owner = owner_accounts(status);
  // Read before `owner` is moved into the result.
  const bool waiting_import = main_view::unpublished(owner, app_->accounts.get());
  const bool busy = main_view::updating(status, app_->actions_in_flight.get(), queued_changes);
  return {.owner = std::move(owner),
          .link = status.link,
          .mirror = app_->mirror_progress.get(),
          .reachable = status.reachable,
          .unpublished = waiting_import,
          .updating = busy,
          .sending = sending,
          .queued_sends = queued_sends,
          .queued_changes = queued_changes,
          .failing_changes = status.failing.value_or(0)};
}

}  // namespace zarno::main_view
