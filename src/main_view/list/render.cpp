#include <array>
#include <format>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/src/log.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/inputs.hpp"
#include "src/main_view/list/list_names.hpp"
#include "src/main_view/list/reading.hpp"
#include "src/main_view/list/seen_changes.hpp"
#include "src/main_view/list/shown.hpp"

namespace zarno::main_view {
namespace {

// The list as read at the last round's revision of the copy, kept while no round or load has
// started since: the loaded rows are the latest load's and whole.
struct ListRead {
  std::pair<std::string, std::string> at;
  std::uint64_t generation = 0;

  bool operator==(const ListRead&) const = default;
};

std::optional<ListRead> list_read(const MainState& state) {
  if (state.refreshing || !state.refreshed_at || !state.loaded || state.loaded->partial ||
      state.loaded->generation != state.generation || !state.query.empty()) {
    return std::nullopt;
  }
  return ListRead{*state.refreshed_at, state.generation};
}

// Whether the decimal revision `later` comes after `earlier`.
bool after(std::string_view later, std::string_view earlier) {
  return later.size() != earlier.size() ? later.size() > earlier.size() : later > earlier;
}

// Whether the copy changed since `read` in nothing but the thread's messages becoming seen, and
// through which revision; none when that cannot be told.
async::Task<std::optional<std::string>> seen_alone(const client::Client& client,
                                                   const ListRead& read, std::string thread) {
  auto opened = co_await client.thread(std::move(thread));
  if (!opened) co_return std::nullopt;
  std::set<std::string> messages;
  for (const auto& message : opened->messages) messages.insert(message.message_id);
  auto changes = co_await client.request<server::bucket::replica::ReplicaChanges>(
      std::format("/replica/changes?epoch={}&after={}", client::percent_encode(read.at.first),
                  client::percent_encode(read.at.second)),
      client::Method::get);
  if (!changes || changes->epoch != read.at.first || !only_seen(*changes, messages)) {
    co_return std::nullopt;
  }
  co_return std::move(changes->through);
}

// Tells the server the thread was seen. The loaded rows show it read already; when the copy
// changed in nothing more, only what counts the unread and the waiting changes is read again,
// and the change notice of the mark is taken as read. Otherwise the window is refreshed.
async::Task<void> mark_seen(std::shared_ptr<MainView> view, std::string thread) {
  std::optional<ListRead> before;
  {
    auto state = view->state();
    before = list_read(*state);
    ++state->seen_settling;
  }
  auto client = view->client();
  auto seen = co_await client.mark_thread_seen(thread);
  if (!seen) log::error("seen", seen.error().text());
  std::optional<std::string> through;
  // The replica state and its changes must come from the same copy as the list.
  if (seen && before &&
      client.source(false, "/replica/changes") == client.source(false, "/replica/state")) {
    through = co_await seen_alone(client, *before, thread);
  }
  bool light = false;
  bool waited = false;
  {
    auto state = view->state();
    --state->seen_settling;
    waited = state->notice_waiting.has_value();
    light = through && before && list_read(*state) == before;
    if (light) {
      state->refreshed_at->second = *through;
      const auto& waiting = state->notice_waiting;
      light = !waiting ||
              (waiting->first == state->refreshed_at->first && !after(waiting->second, *through));
    }
    // A refresh reads the copy as it stands, after any notice that waited.
    if (state->seen_settling == 0) state->notice_waiting.reset();
  }
  if (!light) {
    // A failed mark changed nothing, but a notice may have waited for it.
    if (seen || waited) view->refresh();
    co_return;
  }
  co_await view->read_counts_and_queue();
  view->render();
}

async::Task<void> read(std::shared_ptr<MainView> view) { co_await view->read_thread(); }

// Clears the unread flag of the rows of the thread; gives how many changed.
std::size_t mark_read(MessageRows& rows, const std::string& thread) {
  std::size_t cleared = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].message_id == thread && rows[i].unread) {
      auto row = rows[i];
      row.unread = false;
      rows.replace(i, std::move(row));
      ++cleared;
    }
  }
  return cleared;
}

// The same in the loaded list, and in the rest of it still to be drawn.
std::size_t mark_read(MainState& state, const std::string& thread) {
  auto* rows = state.loaded ? std::get_if<MessageRows>(&state.loaded->rows) : nullptr;
  if (rows == nullptr) return 0;
  auto cleared = mark_read(*rows, thread);
  if (state.carried) cleared += mark_read(state.carried->rest, thread);
  return cleared;
}

// The thread read in the list shown: its rows read, kept where they stand among the unread.
std::size_t read_here(MainState& state, const std::string& thread) {
  const auto cleared = mark_read(state, thread);
  if (cleared > 0) {
    auto list = stream::at(state);
    if (state.read_here.first != list) state.read_here = {std::move(list), {}};
    state.read_here.second.insert(thread);
  }
  return cleared;
}

}  // namespace

std::optional<model::WorkflowResponse> MainView::workflow() const { return app_->workflow.get(); }

void MainView::clear_drawn_rows() {
  stream::Drawn empty;
  *drawn() = std::move(empty);
  handle_.set_list(input::mail_rows.index, {});
  handle_.set_list(input::file_rows.index, {});
}

void MainView::render() {
  // A change made elsewhere took the conversation read out of the list under the cursor: the
  // reader's title takes the keys the list's row held, as the keys now act on that conversation.
  constexpr std::array<std::string_view, 1> list{"mail"};
  const bool hand_keys = std::exchange(state()->held_focus_due, false) && keys_on(list);
  // The places first: the bar's heads follow the tile of the list now shown, not the last one.
  render_palette();
  render_bar();
  render_stream();
  render_overlays();
  render_approval();

  std::optional<std::string> thread;
  // A thread the reader leaves while its mark as seen waited: it was read after all.
  std::optional<std::string> left;
  std::size_t cleared = 0;
  bool unchanged = false;
  bool waits = false;
  // What was read is the workspace's: a viewer's reading leaves it as it was.
  const bool marks_seen = app_->can_write();
  {
    auto state = this->state();
    thread = reading_id(*state);
    unchanged = thread == state->reader_thread;
    if (!unchanged) {
      if (state->reader_thread && end_seen_wait(*state, *state->reader_thread)) {
        left = state->reader_thread;
      }
      state->reader_thread = thread;
      state->reader = Reader{};
      state->reader_generation = 0;
      state->fetching = false;
      state->renaming = false;
      state->rename_asked = false;
      state->earlier_shown = false;
      waits = thread && seen_waits(*state, *thread);
      if (marks_seen && thread && !waits) cleared = read_here(*state, *thread);
      if (marks_seen && left) cleared += read_here(*state, *left);
    }
  }
  if (unchanged) {
    if (hand_keys) {
      render_reader();
      handle_.focus_named("thread-held");
    }
    hydrate();
    return;
  }
  if (cleared > 0) {
    render_stream();
    render_bar();
  }
  render_reader();
  if (thread) {
    start([](std::shared_ptr<MainView> view) { return read(std::move(view)); });
    if (marks_seen && !waits) {
      start([&](std::shared_ptr<MainView> view) { return mark_seen(std::move(view), *thread); });
    }
  }
  if (marks_seen && left) {
    start([&](std::shared_ptr<MainView> view) { return mark_seen(std::move(view), *left); });
  }
  hydrate();
}

void MainView::seen_after_wait(std::string thread) {
  if (!app_->can_write()) return;
  std::size_t cleared = 0;
  {
    auto state = this->state();
    cleared = read_here(*state, thread);
  }
  if (cleared > 0) {
    render_stream();
    render_bar();
  }
  start([&](std::shared_ptr<MainView> view) { return mark_seen(std::move(view), thread); });
}

}  // namespace zarno::main_view
