#include <algorithm>

#include "platform/src/async/concurrently.hpp"
#include "src/engine/settings_window.hpp"
#include "src/main_view/controller.hpp"

namespace zarno::main_view {
namespace {

async::Task<Result<std::vector<server::AccountResponse>>> read_accounts(client::Client client) {
  auto reply = co_await client.accounts();
  if (!reply) co_return fail(reply.error().text());
  co_return std::move(reply->accounts);
}

async::Task<Result<server::bucket::Settings>> read_settings(client::Client client) {
  auto reply = co_await client.settings();
  if (!reply) co_return fail(reply.error().text());
  co_return std::move(*reply);
}

}  // namespace

async::Task<void> MainView::secondary_loads(std::uint64_t session,
                                            async::oneshot::Receiver<std::monostate> shown) {
  // Shown or dropped, either lets the fetches go: they start once the list is on screen.
  co_await shown.receive();
  auto client = this->client();
  auto [read, queue] =
      co_await async::join(app_->read_mail_preferences([client] { return read_accounts(client); },
                                                       [client] { return read_settings(client); }),
                           client.actions());
  if (app_->session_generation() != session) co_return;
  // A queue that cannot be read (offline, before the copy is ready) leaves the count last read.
  if (queue) state()->queued_count = waiting_changes(*queue);
  // The accounts read again show in the bar and in an open settings window.
  render_bar();
  if (auto settings = app_->settings_view()) settings->render();

  co_await async::join(read_counts(), async::join(load_screener_faces(), read_thread()));
}

async::Task<void> MainView::read_counts_and_queue() {
  auto client = this->client();
  auto [counts, queue] = co_await async::join(read_counts(), client.actions());
  if (queue) state()->queued_count = waiting_changes(*queue);
}

}  // namespace zarno::main_view
