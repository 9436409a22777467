#include <algorithm>

#include "platform/src/async/watch.hpp"
#include "src/engine/quitting.hpp"
#include "src/engine/settings_window.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/inputs.hpp"

namespace zarno::main_view {

namespace {

// Waits until no deferred write is in flight; false when the counter is gone.
async::Task<bool> writes_done(async::watch::Receiver<std::uint64_t> writes) {
  while (*writes.borrow() != 0) {
    if (!co_await writes.changed()) co_return false;
  }
  co_return true;
}

async::Task<void> run_switch(std::shared_ptr<MainView> view, std::string id) {
  const auto& app = view->app();
  auto writes = app->undo_count().subscribe();
  app->put_down();
  if (!co_await writes_done(std::move(writes))) co_return;
  // A window that could not keep its work (a draft that failed to save) holds the switch back;
  // it has said why.
  if (!co_await quitting::finish_windows()) co_return;

  auto membership = app->memberships.with([&](const std::vector<server::api::MemberOf>& all) {
    auto found = std::ranges::find(all, id, &server::api::MemberOf::id);
    return found == all.end() ? std::nullopt : std::optional(*found);
  });
  if (!membership) {
    view->flash(NoticeGlyph::error, "Workspace not found");
    co_return;
  }
  auto opened = co_await app->open_workspace(*membership, app->session_generation());
  if (!opened) {
    view->flash(NoticeGlyph::error, opened.error().text());
    co_return;
  }
  {
    // Renewed rather than fresh: the list generation carries on, so that no load of the old
    // workspace lands in the new one.
    auto state = view->state();
    *state = state->renewed();
  }
  *view->drawn() = stream::Drawn{};
  view->handle().set_list(input::mail_rows.index, {});
  view->handle().set_list(input::file_rows.index, {});
  view->render();
  view->refresh();
  if (auto settings = app->settings_view()) settings->workspace_switched();
}

}  // namespace

void MainView::switch_workspace(std::string id) {
  start([id = std::move(id)](std::shared_ptr<MainView> view) {
    return run_switch(std::move(view), id);
  });
}

}  // namespace zarno::main_view
