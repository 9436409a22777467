#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "server/src/api/senders.hpp"
#include "src/main_view/batch/leaving.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/list/list_keys.hpp"
#include "src/main_view/list/list_names.hpp"
#include "src/main_view/list/row_texts.hpp"
#include "src/main_view/list/selection.hpp"
#include "src/main_view/list/shown.hpp"
#include "src/text/draft_rows.hpp"

namespace zarno::main_view {
namespace {

// What one load keeps for itself: the list it is for, and its partial displays. Shared by the
// load and the page callbacks it hands to the client, which run inside the load's task.
struct LoadRun {
  std::uint64_t generation = 0;
  std::string view, query, within, at, to;
  bool augment = false;
  bool same_list = false;
  std::vector<model::ViewMessage> kept_remote;
  std::optional<std::pair<std::string, std::string>> read_at;

  std::mutex phase_mutex;
  std::optional<bool> shown_phase;
  std::mutex done_mutex;
  FirstPageShown done;

  std::optional<async::oneshot::Sender<std::monostate>> take_done() {
    std::lock_guard hold(done_mutex);
    return std::exchange(done, std::nullopt);
  }
};

// Whether the load is still the one for the list chosen: the latest begun, and for the words
// and view the window now has. Between new words and the start of their own load, the load of
// the words before is still the latest, but its rows are no longer those of the list: they would
// take the place of the rows standing in.
bool current(const MainState& state, const LoadRun& run) {
  return state.generation == run.generation && stream::at(state) == run.at;
}

// Shows the rows read so far, once per phase, while this load is current and the list was not
// on screen already. Only the rows it shows are copied: a long list calls it after each
// of its pages. Answers whether the load is still current: one that newer words (the next
// letter of a search) have overtaken reads no further page, which would only hold up the newer
// one.
template <class Row>
bool show_partial(MainView& view, LoadRun& run, const std::vector<Row>& rows, bool augmenting) {
  bool shown = false;
  {
    std::lock_guard hold(run.phase_mutex);
    shown = run.shown_phase == augmenting;
  }
  {
    auto state = view.state();
    if (!current(*state, run)) return false;
    if (shown || run.same_list) return true;
    state->loaded = stream::Loaded{.rows = stream::Rows(std::vector<Row>(rows)),
                                   .at = run.at,
                                   .to = run.to,
                                   .augmenting = augmenting,
                                   .partial = true,
                                   .generation = run.generation};
  }
  {
    std::lock_guard hold(run.phase_mutex);
    run.shown_phase = augmenting;
  }
  if (auto done = run.take_done()) {
    view.render_bar();
    view.render_stream();
    done->send(std::monostate{});
  } else {
    view.render_stream();
  }
  return true;
}

struct Fetched {
  stream::Rows rows;
  std::vector<model::ViewMessage> remote;
  bool cut = false;
};

// Reads the list of the run. The caller keeps the view alive until it ends; the page callbacks
// run only inside it.
async::Task<client::ApiResult<Fetched>> fetch(MainView* view, std::shared_ptr<LoadRun> run) {
  auto client = view->client();
  auto mail_page = [view, run](const std::vector<model::ViewMessage>& rows) {
    return show_partial(*view, *run, rows, false);
  };
  if (run->query == drafts_query) {
    auto drafts = co_await client.drafts();
    if (!drafts) co_return std::unexpected(std::move(drafts).error());
    std::vector<model::ViewMessage> rows;
    for (auto& draft : text::draft_rows(*drafts, run->within)) rows.push_back(std::move(draft.row));
    co_return Fetched{std::move(rows), {}};
  }
  if (run->query == declined_query) {
    auto rows = co_await client.screened_out(run->within, mail_page);
    if (!rows) co_return std::unexpected(std::move(rows).error());
    co_return Fetched{*std::move(rows), {}};
  }
  if (run->query == files_query) {
    auto rows =
        co_await client.files(run->within, [view, run](const std::vector<model::FileRow>& rows) {
          return show_partial(*view, *run, rows, false);
        });
    if (!rows) co_return std::unexpected(std::move(rows).error());
    co_return Fetched{*std::move(rows), {}};
  }
  if (run->query.empty()) {
    auto order = run->view == "requests" ? std::optional<std::string>("newest") : std::nullopt;
    auto rows = co_await client.view_in(run->view, run->within, order, mail_page);
    if (!rows) co_return std::unexpected(std::move(rows).error());
    co_return Fetched{*std::move(rows), {}};
  }
  auto found =
      co_await client.search(run->query, run->within, run->augment, run->kept_remote,
                             [view, run](std::vector<model::ViewMessage> rows, bool augmenting) {
                               return show_partial(*view, *run, rows, augmenting);
                             });
  if (!found) co_return std::unexpected(std::move(found).error());
  co_return Fetched{std::move(found->rows), std::move(found->remote), found->cut};
}

}  // namespace

async::Task<void> MainView::load(FirstPageShown shown) {
  auto run = std::make_shared<LoadRun>();
  {
    auto state = this->state();
    run->generation = ++state->generation;
    state->list_error.reset();
    run->at = stream::at(*state);
    if (state->loaded && state->loaded->at == run->at) run->kept_remote = state->loaded->remote;
    run->view = state->view;
    run->query = state->query;
    run->within = state->within;
    run->to = stream::to(*state);
    run->same_list = state->loaded && state->loaded->to == run->to;
    run->read_at = state->refreshed_at;
  }
  run->augment = augment(run->query);
  if (!run->same_list) run->done = std::move(shown);

  auto fetched = co_await fetch(this, run);
  const auto workflow = app_->workflow.get();
  bool declined_needed = false;
  {
    auto state = this->state();
    if (!current(*state, *run)) co_return;
    if (!fetched) {
      state->loaded.reset();
      state->list_error = fetched.error().text();
    } else {
      land(*state, run->generation,
           stream::Loaded{.rows = std::move(fetched->rows),
                          .at = run->at,
                          .to = run->to,
                          .remote = std::move(fetched->remote),
                          .cut = fetched->cut,
                          .generation = run->generation,
                          .read_at = run->read_at});
      keep_senders_out(*state, workflow, run->generation);
    }
    if (state->after_batch && run->generation > state->after_batch->first) {
      auto after = *std::exchange(state->after_batch, std::nullopt);
      state->busy = false;
      if (after.second) {
        state->marked = std::move(*after.second);
        if (state->marked.empty()) state->frozen.reset();
      }
    }
    declined_needed =
        state->query == declined_query || (state->query.empty() && state->view == "requests");
  }
  if (declined_needed) {
    auto count = co_await client().screened_out_count();
    state()->declined_count = count ? *count : 0;
  }
  render();
  keys_may_go(run->generation);
}

async::Task<void> MainView::load_screener_faces() {
  auto page = co_await client().request<server::api::ViewPage>(
      "/workflow/views/requests?offset=0&limit=40", client::Method::get);
  if (!page) co_return;
  auto faces = stream::screener_faces(page->rows);
  state()->screener_faces = std::move(faces);
  auto senders = co_await client().request<server::api::SenderPage>(
      "/senders/pending?offset=0&limit=1", client::Method::get);
  if (senders) state()->requests_senders = senders->total;
}

}  // namespace zarno::main_view
