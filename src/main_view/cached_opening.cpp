#include "model/src/list_order.hpp"
#include "model/src/workflow_response.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/list/list_keys.hpp"

namespace zarno::main_view {
namespace {

// How many threads the first screen shows from the cached copy.
constexpr std::uint32_t kFirstPaint = 40;

// The view the first screen shows: the first of the start space, else the first of "main".
const model::WorkflowViewResponse* first_view(const model::WorkflowResponse& workflow,
                                              std::string_view start_space) {
  for (std::string_view space : {start_space, std::string_view("main")}) {
    for (const auto& view : workflow.views) {
      if (view.space == space) return &view;
    }
  }
  return nullptr;
}

}  // namespace

void MainView::paint_cached_opening() {
  if (!app_->copies()) return;
  auto opening = app_->copies()->cached_opening();
  if (!opening) return;
  auto workflow = opening->bucket.active_workflow();
  if (!workflow) return;
  auto response = model::workflow_response(std::move(*workflow));
  const auto* view = first_view(response, opening->start_space);
  if (view == nullptr) return;
  auto rows = opening->bucket.view_window(view->name, model::ListOrder::newest, "", 0, kFirstPaint);
  if (!rows) return;
  // The changes made offline in an earlier run are told from the first screen on, before the
  // service has been heard from (if it ever is).
  auto queue = opening->bucket.actions();
  {
    auto state = this->state();
    if (queue) state->queued_count = waiting_changes(*queue);
    state->view = view->name;
    state->space = view->space.value_or("main");
    state->loaded = stream::Loaded{.rows = std::move(*rows),
                                   .at = stream::at(state->view, state->query, state->within),
                                   .to = stream::to(state->view, state->query)};
    state->opening = std::move(opening->workspace);
  }
  app_->workflow.set(std::move(response));
}

}  // namespace zarno::main_view
