/*
 * Keeps the consent dialog in step with the shared list of assistant activity and sends the
 * member's answer to the service. Loading, arrival and a finished answer change the list or the
 * window state and then call render_approval, which works out the dialog from what is pending at
 * that moment. answer_approval uses the id that the last rendering stored, marks the dialog busy
 * and starts send_answer, which clears the mark again. The window state is held only in short
 * blocks, because rendering takes it anew.
 */
#include <format>
#include <utility>

#include "platform/src/log.hpp"
#include "server/src/workspaces/ids.hpp"
#include "src/main_view/approval/approval.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/inputs.hpp"
#include "src/main_view/records.hpp"

namespace zarno::main_view {
namespace {

async::Task<void> send_answer(std::shared_ptr<MainView> view, std::int64_t id, bool approve) {
  const auto path = std::format("/assistant-approvals/{}/{}", id, approve ? "approve" : "deny");
  auto answer = co_await view->client().request<client::AssistantActivity>(
      path, client::Method::post, json::Object());
  {
    auto state = view->state();
    state->approval_busy = false;
    // An answered request leaves the list, so the next rendering brings up the one behind it.
    // After an error it stays, and the dialog shows the error text with its buttons free for
    // another try.
    if (answer) {
      view->app()->assistant_activity.with([&](auto& list) {
        std::erase_if(list, [&](const client::AssistantActivity& entry) { return entry.id == id; });
      });
    } else {
      state->approval_error = answer.error().text();
    }
  }
  view->approvals_changed();
}

}  // namespace

async::Task<void> MainView::load_approvals(std::shared_ptr<MainView> view) {
  auto list = co_await view->client().request<std::vector<client::AssistantActivity>>(
      "/assistant-approvals", client::Method::get);
  // A failed load leaves the list and the dialog as they were.
  if (!list) {
    log::error("/assistant-approvals", list.error().text());
    co_return;
  }
  view->app()->assistant_activity.set(*std::move(list));
  view->approvals_changed();
}

void MainView::approval_arrived(client::AssistantActivity activity) {
  app_->assistant_activity.with([&](auto& list) {
    // An activity that arrives again replaces its earlier entry, so its id occurs once, at the
    // front.
    std::erase_if(list,
                  [&](const client::AssistantActivity& entry) { return entry.id == activity.id; });
    list.insert(list.begin(), std::move(activity));
  });
  // A new arrival cancels an earlier dismissal, which lets the dialog open again.
  state()->approval_put_off = false;
  approvals_changed();
}

void MainView::approvals_changed() { render_approval(); }

void MainView::render_approval() {
  // One clock reading serves both the choice of pending requests and the minutes left, so the two
  // agree.
  const auto now = server::now_ms();
  const auto waiting = client::pending_requests(app_->assistant_activity.get(), now);
  std::string error;
  bool busy = false;
  bool open = false;
  {
    auto state = this->state();
    open = !waiting.empty() && !state->approval_put_off;
    // answer_approval compares this id with what is pending later, so it must name the request on
    // display, and nothing when the dialog is closed.
    state->approval_shown = open ? std::optional(waiting.front().id) : std::nullopt;
    error = state->approval_error;
    busy = state->approval_busy;
  }
  if (!open) {
    handle_.set_input(input::approval_open.index, json::Value(false));
    return;
  }
  const auto& shown = waiting.front();
  std::vector<ApprovalFact> rows;
  for (auto& fact : approval::facts(shown)) {
    rows.push_back({.name = std::move(fact.name), .value = std::move(fact.value)});
  }
  handle_.set_input(
      input::approval_title.index,
      json::Value(shown.assistant + " wants to " + std::string(approval::wants(shown.label))));
  handle_.set_input(input::approval_summary.index, json::Value(shown.summary));
  handle_.set_input(input::approval_summary_shown.index, json::Value(rows.empty()));
  set_rows(handle_, input::approval_facts, std::move(rows));
  // At least one request waits here, so the subtraction cannot wrap: three pending requests give 2
  // others.
  handle_.set_input(input::approval_wait.index,
                    json::Value(approval::waiting_text(shown, now, waiting.size() - 1)));
  handle_.set_input(input::approval_error.index, json::Value(error));
  handle_.set_input(input::approval_idle.index, json::Value(!busy));
  // Set after the contents, so the dialog is not told to open before its fields are filled.
  handle_.set_input(input::approval_open.index, json::Value(true));
}

void MainView::answer_approval(bool approve) {
  std::optional<std::int64_t> shown;
  {
    // One answer at a time: a press that reaches us while one is on its way is not a second.
    auto state = this->state();
    if (state->approval_busy) return;
    shown = state->approval_shown;
  }
  // Read afresh, since the request on display may have expired or left the list since it was
  // rendered.
  const auto waiting = client::pending_requests(app_->assistant_activity.get(), server::now_ms());
  const bool still_waiting =
      shown && std::ranges::contains(waiting, *shown, &client::AssistantActivity::id);
  if (!still_waiting) {
    // What the member saw is gone; show what waits now rather than answer it unseen.
    render_approval();
    return;
  }
  {
    auto state = this->state();
    state->approval_busy = true;
    state->approval_error.clear();
  }
  render_approval();
  start([id = *shown, approve](std::shared_ptr<MainView> me) {
    return send_answer(std::move(me), id, approve);
  });
}

void MainView::close_approval() {
  // Closing answers nothing: the requests stay in the list, and only their display is put off
  // until the next arrival.
  state()->approval_put_off = true;
  render_approval();
}

}  // namespace zarno::main_view
