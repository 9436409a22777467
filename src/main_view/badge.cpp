#include <atomic>

#include "platform/src/log.hpp"
#include "server/src/workspaces/notification_views.hpp"
#include "src/main_view/controller.hpp"

namespace zarno::main_view {

async::Task<std::optional<std::map<std::string, server::ViewCounts>>> MainView::land_counts() {
  const auto asked = ++state()->counts_asked;
  auto counts = co_await client().all_view_counts();
  auto state = this->state();
  // The counts a later read landed stand: this answer is older than theirs. A renewed state
  // counts every read asked before it as landed, so theirs tell of the workspace left.
  if (asked <= state->counts_landed) co_return std::nullopt;
  state->counts_landed = asked;
  if (!counts) {
    state->requests_count = 0;
    co_return std::map<std::string, server::ViewCounts>{};
  }
  auto requests = counts->find("requests");
  state->requests_count = requests == counts->end() ? 0 : requests->second.total;
  state->counts = *counts;
  co_return *std::move(counts);
}

async::Task<void> MainView::read_counts() {
  auto landed = co_await land_counts();
  // The badge follows the counts that stand.
  if (!landed) co_return;
  json::Object arguments;
  arguments["value"] = badge_with(*landed);
  auto sent = co_await invoke_->invoke("__app:set_badge", std::move(arguments));
  // A window that closed meanwhile has no badge to set.
  if (!sent && window()->live()) badge_not_set(sent.error());
}

std::int64_t MainView::badge_with(const std::map<std::string, server::ViewCounts>& counts) const {
  auto settings = app_->settings.get();
  json::Value prefs = settings ? settings->prefs : json::Value(nullptr);
  auto names = app_->view_names();
  std::int64_t badge = 0;
  for (const auto& view : server::chosen_views(prefs, "badge_views", names)) {
    if (auto entry = counts.find(view); entry != counts.end()) badge += entry->second.unread;
  }
  return badge;
}

void MainView::badge_not_set(std::string_view why) {
  static std::atomic<bool> said = false;
  if (said.exchange(true)) return;
  log::warn("badge", "the launcher icon shows no unread count", {{"why", why}});
}

}  // namespace zarno::main_view
