#include <algorithm>
#include <chrono>

#include "platform/src/async/concurrently.hpp"
#include "platform/src/async/oneshot.hpp"
#include "platform/src/async/time.hpp"
#include "server/src/api/replica_records.hpp"
#include "src/engine/compose_window.hpp"
#include "src/engine/reachability.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/shell/view_choice.hpp"

// The refresh of the main window: one task per window brings the workspace, its workflow, the
// view shown and the list up to date, and folds the requests that come meanwhile into one more
// round.
namespace zarno::main_view {

namespace {

using namespace std::chrono_literals;

constexpr auto kFirstRetry = 250ms;
constexpr auto kLongestRetry = 2000ms;
constexpr auto kReachLimit = 1000ms;

// The workspace list failed in a way that leaves the person with no workspace to show.
bool no_workspace(const client::ApiError& error) {
  return error.is<client::ApiError::Refused>() || error.text() == "No workspace is available.";
}

async::Task<void> retry(std::shared_ptr<MainView> view, std::chrono::milliseconds delay,
                        std::uint64_t generation) {
  co_await async::sleep(delay);
  const auto& app = view->app();
  if (app->session_generation() != generation || view->gated()) co_return;
  if (app->selected_workspace_id()) co_return;
  view->refresh();
}

// Whether a failure to open the workspace is the hosted service not answering at all: the
// device is offline, which the status bar says, rather than a failure to flash. Behind a proxy
// the service cannot be tried directly, and nothing is assumed.
async::Task<bool> offline(const app::App& app, const client::ApiError& error) {
  if (!error.is<client::ApiError::Message>() || session::behind_proxy()) co_return false;
  co_return !co_await session::provider_reachable(app.hosted_base(), kReachLimit);
}

// Shows why the workspace could not be opened, or that the device is offline, and schedules the
// retry. Shows nothing when the sign-in changed meanwhile.
void workspace_failed(MainView& view, const client::ApiError& error, std::uint64_t generation,
                      bool offline) {
  if (view.app()->session_generation() != generation) return;
  if (no_workspace(error)) view.reconcile_cached_opening(std::nullopt);
  bool kept = false;
  std::chrono::milliseconds delay{};
  {
    auto state = view.state();
    if (!state->loaded) {
      state->list_error = error.text();
      kept = true;
    }
    delay = state->retry_delay;
    state->retry_delay = std::min(delay * 2, std::chrono::milliseconds(kLongestRetry));
    state->refreshing = false;
  }
  if (offline) {
    view.set_reachable(false);
  } else if (kept) {
    view.render();
  } else {
    view.flash(NoticeGlyph::error, error.text());
  }
  view.start([delay, generation](std::shared_ptr<MainView> me) {
    return retry(std::move(me), delay, generation);
  });
}

// Reads the workflow and keeps it in the application state; false when it could not be read,
// or the sign-in changed meanwhile.
async::Task<bool> read_workflow(std::shared_ptr<MainView> view) {
  const auto& app = view->app();
  const auto generation = app->session_generation();
  auto workspace = app->selected_workspace_id();
  const auto since = app->workflow.stamp();
  auto client = view->client();
  auto workflow =
      co_await client.request<model::WorkflowResponse>("/workflow", client::Method::get);
  std::optional<std::string> start;
  if (workflow && workflow->spaces.size() >= 2) {
    if (auto read = co_await client.start_space(); read) start = *std::move(read);
  }
  const bool read = workflow.has_value();
  auto kept = app->keep_workflow(
      generation, std::move(workspace), std::move(start), since,
      read ? std::optional(*std::move(workflow)) : std::optional<model::WorkflowResponse>());
  co_return kept&& read;
}

void settle_view_and_space(MainView& view) {
  auto workflow = view.app()->workflow.get();
  if (!workflow) return;
  auto start = view.app()->start_space.get();
  auto state = view.state();
  ViewChoice choice{.view = std::move(state->view),
                    .space = std::move(state->space),
                    .space_rename = std::move(state->space_rename),
                    .view_rename = std::move(state->view_rename),
                    .navigated = state->navigated};
  settle_view(choice, *workflow, std::move(start));
  state->view = std::move(choice.view);
  state->space = std::move(choice.space);
  state->space_rename = std::move(choice.space_rename);
  state->view_rename = std::move(choice.view_rename);
  state->navigated = choice.navigated;
}

async::Task<void> run_refresh(std::shared_ptr<MainView> view) {
  const auto& app = view->app();
  if (view->gated() && app->device_session()) co_return;
  const auto generation = app->session_generation();
  {
    auto state = view->state();
    if (state->refreshing || (state->busy && !state->after_batch)) {
      state->refresh_again = true;
      co_return;
    }
    state->refreshing = true;
  }

  while (true) {
    {
      auto state = view->state();
      state->refresh_again = false;
      state->refreshed_at.reset();
    }
    if (!view->gated()) {
      auto client = view->client();
      auto opened = co_await client.app().initialize_workspace(client);
      if (!opened) {
        const bool unreachable = co_await offline(*app, opened.error());
        workspace_failed(*view, opened.error(), generation, unreachable);
        co_return;
      }
      view->run_apart(
          [](std::shared_ptr<app::App> app, std::shared_ptr<MainView> view) -> async::Task<void> {
            // The words of the reader come after the messages, so that its notice tells of both.
            co_await app->composer().recover(app, view);
            co_await MainView::recover_words(std::move(view));
          }(app, view));
    }
    view->reconcile_cached_opening(app->selected_workspace_id());
    view->state()->retry_delay = kFirstRetry;

    // Read first, so that whatever the round reads is at least this revision of the copy.
    auto copy = co_await view->client().request<server::api::ReplicaStateResponse>(
        "/replica/state", client::Method::get);
    {
      auto state = view->state();
      if (copy) state->refreshed_at = std::pair(std::move(copy->epoch), std::move(copy->revision));
      if (state->notice_waiting && state->notice_waiting != state->refreshed_at) {
        state->refresh_again = true;
      }
      state->notice_waiting.reset();
    }

    const bool read = co_await read_workflow(view);
    // A sign-out meanwhile renews the whole window state, which clears the refreshing flag.
    if (app->session_generation() != generation) co_return;
    if (read) settle_view_and_space(*view);

    auto [shown, first_page] = async::oneshot::channel<std::monostate>();
    co_await async::join(view->load(std::move(shown)),
                         view->secondary_loads(generation, std::move(first_page)));
    if (app->session_generation() != generation) co_return;
    view->render();

    auto state = view->state();
    if (!state->refresh_again) {
      state->refreshing = false;
      co_return;
    }
  }
}

}  // namespace

void MainView::refresh() {
  start([](std::shared_ptr<MainView> view) { return run_refresh(std::move(view)); });
}

}  // namespace zarno::main_view
