/*
 * Asks the service to look for new mail and keeps the application's sync status in step with the
 * answer. A click or a pull marks the check as waiting and draws the bar first, then leaves the
 * request to a task that holds the view. When the reply comes, the mark becomes the accepted state
 * or goes back to idle, and the bar is drawn again.
 */
#include <algorithm>

#include "platform/src/async/concurrently.hpp"
#include "server/src/api/sync_status.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/mail_check.hpp"

namespace zarno::main_view {
namespace {

using app::CheckActivity;
using app::CheckState;

void set_check(app::App& app, CheckState check) {
  app.sync_status.with([&](app::SyncStatus& status) { status.check = check; });
}

// Marks a check as asked for; the activity starts over with it.
void ask_check(app::App& app) {
  app.sync_status.with([](app::SyncStatus& status) {
    status.check = CheckState::waiting;
    status.activity = CheckActivity::none;
  });
}

async::Task<void> check(std::shared_ptr<MainView> view) { co_await view->post_check_mail(); }

async::Task<void> check_if(MainView& view, bool allowed) {
  if (allowed) co_await view.post_check_mail();
}

// The view is taken by value, so the coroutine keeps it alive; check_if may borrow it because the
// join ends first.
async::Task<void> pull(std::shared_ptr<MainView> view, bool allowed) {
  co_await async::join(check_if(*view, allowed), view->load(std::nullopt));
  view->state()->pulling = false;
  view->render_bar();
}

}  // namespace

void MainView::request_check_mail() {
  if (!can_check_mail()) return;
  ask_check(*app_);
  render_bar();
  start([](std::shared_ptr<MainView> view) { return check(std::move(view)); });
}

async::Task<void> MainView::post_check_mail() {
  auto reply =
      co_await client().request<server::api::CheckMailAccepted>("/sync", client::Method::post);
  if (!reply) {
    set_check(*app_, CheckState::idle);
    flash(NoticeGlyph::error, reply.error().text());
  } else if (reply->accepted) {
    // The generation is stored before accepted_state reads the status, both within one hold of it.
    app_->sync_status.with([&](app::SyncStatus& status) {
      status.check_generation = reply->generation;
      status.check = accepted_state(status, reply->generation);
    });
  } else {
    // Nothing was started, so the mark goes; a snapshot that cannot be read leaves the old one
    // standing.
    set_check(*app_, CheckState::idle);
    refresh();
    if (auto snapshot = co_await client().sync()) {
      app_->sync_status.with(
          [&](app::SyncStatus& status) { status.snapshot = std::move(*snapshot); });
    }
  }
  render_bar();
}

void MainView::pull_check_mail() {
  state()->pulling = true;
  // Decided once, before the mark is set, and carried into the task, so that the mark and the
  // request agree.
  const bool allowed = can_check_mail();
  if (allowed) ask_check(*app_);
  render_bar();
  start([allowed](std::shared_ptr<MainView> view) { return pull(std::move(view), allowed); });
}

}  // namespace zarno::main_view
