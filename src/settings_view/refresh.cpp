/*
 * Reloads the settings window from the service, and starts it over when the workspace changes.
 * refresh notes the state's generation and hands it to refresh_task, which fetches people first
 * and then four replies at once, and stores those four only if no change has begun since or is
 * under way. workspace_switched puts a blank state in place before it reloads, because the reload
 * must carry the new state's generation.
 */
#include <tuple>

#include "platform/src/async/concurrently.hpp"
#include "server/src/api/people.hpp"
#include "src/settings_view/controller.hpp"
#include "src/settings_view/rule_list.hpp"

namespace zarno::settings_view {

void SettingsView::refresh() {
  const auto start = with_state([](SettingsState& state) { return state.generation; });
  // this-> is needed because the local named start hides the method.
  this->start(
      [start](std::shared_ptr<SettingsView> view) { return refresh_task(std::move(view), start); });
}

async::Task<void> SettingsView::refresh_task(std::shared_ptr<SettingsView> view,
                                             std::uint64_t start) {
  const auto client = view->client();
  if (!view->app_->memberships.get().empty()) {
    auto people = co_await client.request<server::api::PeopleResponse>(
        "/people", client::Method::get, std::nullopt, true);
    if (!people) {
      view->fail(people.error());
      co_return;
    }
    view->with_state([&](SettingsState& state) {
      state.people = std::move(people->people);
      state.you = std::move(people->you);
    });
  }
  const auto known = view->app_->identities.stamp();
  // The four requests wait together, and the checks below report the first failure in the order
  // settings, rules, identities, accounts; one failure leaves all four unstored.
  auto [first, second] = co_await async::join(async::join(client.settings(), client.rules()),
                                              async::join(client.identities(), client.accounts()));
  auto& [settings, rules] = first;
  auto& [identities, accounts] = second;
  if (!settings) {
    view->fail(settings.error());
    co_return;
  }
  if (!rules) {
    view->fail(rules.error());
    co_return;
  }
  if (!identities) {
    view->fail(identities.error());
    co_return;
  }
  if (!accounts) {
    view->fail(accounts.error());
    co_return;
  }
  const bool kept = view->with_state([&](SettingsState& state) {
    // The change that moved the generation on reloads for itself.
    if (state.generation != start || state.busy) return false;
    // While the reply's prefs differ from the pending ones, all of its settings are left out and
    // those in the state stay as they are.
    if (!state.pending_prefs || *state.pending_prefs == settings->prefs) {
      state.pending_prefs.reset();
      state.settings = *std::move(settings);
    }
    adopt_rules(state, *std::move(rules));
    return true;
  });
  if (!kept) co_return;
  view->app_->identities.refresh(known, std::move(identities->identities));
  view->app_->accounts.set(std::move(accounts->accounts));
  view->render();
}

void SettingsView::workspace_switched() {
  with_state([](SettingsState& state) {
    auto fresh = fresh_state(state.phone_form);
    fresh.index_shown = false;
    fresh.section = SectionId::people;
    state = std::move(fresh);
  });
  render();
  refresh();
}

}  // namespace zarno::settings_view
