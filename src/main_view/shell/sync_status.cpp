/*
 * Feeds news about the hosted service and the local copy into the sync status and mirror progress
 * that the app shares, then redraws what shows them. `owner_status` and `set_link` end in
 * `render_bar` alone. Reachability and replica progress can also alter what `augment` answers for
 * the current query, so those paths ask it before and after the write and load the list again only
 * when the answer flips.
 */
#include "server/src/api/replica_records.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/shell/sync_record.hpp"

namespace zarno::main_view {

namespace {

async::Task<void> read_replica_state(std::shared_ptr<MainView> view) {
  auto reply = co_await view->client().request<server::api::ReplicaStateResponse>(
      "/replica/state", client::Method::get);
  auto query = view->state()->query;
  const bool before = view->augment(query);
  view->app()->mirror_progress.with([&](auto& progress) {
    if (reply) {
      progress = std::move(reply->mirror);
    } else {
      // A failed request replaces the progress with its error text, which the status words show as
      // "Mail status unavailable".
      progress = reply.error().text();
    }
  });
  query = view->state()->query;
  const bool after = view->augment(query);
  view->render();
  if (before != after) view->reload();
}

async::Task<void> reload_list(std::shared_ptr<MainView> view) { co_await view->load(std::nullopt); }

}  // namespace

void MainView::owner_status(server::SyncSnapshot snapshot) {
  app_->sync_status.with(
      [&](app::SyncStatus& status) { record_snapshot(status, std::move(snapshot)); });
  render_bar();
}

void MainView::set_link(events::Link link) {
  app_->sync_status.with([&](app::SyncStatus& status) { status.link = link; });
  render_bar();
}

void MainView::engine_status(const server::SyncSnapshot& snapshot) {
  app_->sync_status.with(
      [&](app::SyncStatus& status) { status.failing = snapshot.failing_changes; });
  // Comes after the failing count is stored, since this call renders and the drawing should show
  // both.
  set_reachable(snapshot.remote_reachable);
}

void MainView::set_reachable(std::optional<bool> reachable) {
  auto query = state()->query;
  const bool before = augment(query);
  app_->sync_status.with([&](app::SyncStatus& status) { status.reachable = reachable; });
  query = state()->query;
  const bool after = augment(query);
  render();
  if (before != after) reload();
}

void MainView::read_replica() {
  start([](std::shared_ptr<MainView> view) { return read_replica_state(std::move(view)); });
}

void MainView::reload() {
  start([](std::shared_ptr<MainView> view) { return reload_list(std::move(view)); });
}

}  // namespace zarno::main_view
