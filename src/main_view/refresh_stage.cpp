#include <algorithm>
#include <print>

#include "platform/src/async/concurrently.hpp"
#include "server/src/workspaces/notification_views.hpp"
#include "src/main_view/controller.hpp"

namespace zarno::main_view {
namespace {

// The device's sign-in generation; 0 without a sign-in store.
std::uint64_t session_of(const app::App& app) { return app.session_generation(); }

}  // namespace

async::Task<void> MainView::secondary_loads(std::uint64_t session,
                                            async::oneshot::Receiver<std::monostate> shown) {
  // Shown or dropped, either lets the fetches go: they start once the list is on screen.
  co_await shown.receive();
  auto client = this->client();
  auto accounts = [client]() -> async::Task<Result<std::vector<server::AccountResponse>>> {
    auto reply = co_await client.accounts();
    if (!reply) co_return fail(reply.error().text());
    co_return std::move(reply->accounts);
  };
  auto settings = [client]() -> async::Task<Result<server::bucket::Settings>> {
    auto reply = co_await client.settings();
    if (!reply) co_return fail(reply.error().text());
    co_return std::move(*reply);
  };
  auto [read, queued] =
      co_await async::join(app_->read_mail_preferences(accounts, settings), client.actions());
  (void)read;
  if (session_of(*app_) != session) co_return;

  std::uint64_t waiting = 0;
  if (queued) {
    waiting = std::ranges::count_if(*queued, [](const server::action::QueuedAction& action) {
      return action.status == "queued";
    });
  }
  state()->queued_count = waiting;

  co_await async::join(read_counts(), async::join(load_screener_faces(), read_thread()));
}

async::Task<void> MainView::read_counts() {
  auto counts = co_await client().all_view_counts();
  std::map<std::string, server::ViewCounts> badged;
  {
    auto state = this->state();
    if (counts) {
      auto requests = counts->find("requests");
      state->requests_count = requests == counts->end() ? 0 : requests->second.total;
      state->counts = *counts;
      badged = std::move(*counts);
    } else {
      state->requests_count = 0;
    }
  }
  json::Object arguments;
  arguments["value"] = badge_with(badged);
  auto sent = co_await invoke_->invoke("__app:set_badge", std::move(arguments));
  if (!sent) std::print(stderr, "badge: {}\n", sent.error());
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

}  // namespace zarno::main_view
