#include <string>
#include <utility>

#include "platform/src/log.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/inputs.hpp"
#include "src/main_view/list/list_names.hpp"
#include "src/main_view/list/reading.hpp"
#include "src/main_view/list/shown.hpp"

namespace zarno::main_view {
namespace {

// Tells the server the thread was seen; when the reader does not follow the list, the list is
// reloaded afterwards so that it shows the thread read.
async::Task<void> mark_seen(std::shared_ptr<MainView> view, std::string thread, bool follow) {
  auto seen = co_await view->client().mark_thread_seen(thread);
  if (!seen) {
    log::error("seen", seen.error().text());
    co_return;
  }
  if (!follow) view->reload();
}

async::Task<void> read(std::shared_ptr<MainView> view) { co_await view->read_thread(); }

// Clears the unread flag of the loaded rows of the thread; gives how many changed.
std::size_t mark_read(stream::Loaded& loaded, const std::string& thread) {
  std::size_t cleared = 0;
  if (auto* rows = std::get_if<MessageRows>(&loaded.rows)) {
    for (std::size_t i = 0; i < rows->size(); ++i) {
      if ((*rows)[i].message_id == thread && (*rows)[i].unread) {
        auto row = (*rows)[i];
        row.unread = false;
        rows->replace(i, std::move(row));
        ++cleared;
      }
    }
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
  render_bar();
  render_stream();
  render_palette();
  render_overlays();
  render_approval();

  std::optional<std::string> thread;
  bool follow = false;
  std::size_t cleared = 0;
  bool unchanged = false;
  // What was read is the workspace's: a viewer's reading leaves it as it was.
  const bool marks_seen = app_->can_write();
  {
    auto state = this->state();
    follow = reader_follows(*state);
    thread = reading_id(*state);
    unchanged = thread == state->reader_thread;
    if (!unchanged) {
      state->reader_thread = thread;
      state->reader = Reader{};
      state->reader_generation = 0;
      state->fetching = false;
      state->renaming = false;
      state->earlier_shown = false;
      if (marks_seen && thread && state->loaded) cleared = mark_read(*state->loaded, *thread);
      if (cleared > 0) {
        auto list = stream::at(*state);
        if (state->read_here.first != list) state->read_here = {std::move(list), {}};
        state->read_here.second.insert(*thread);
      }
    }
  }
  if (unchanged) {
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
    if (marks_seen) {
      start([&](std::shared_ptr<MainView> view) {
        return mark_seen(std::move(view), *thread, follow);
      });
    }
  }
  hydrate();
}

}  // namespace zarno::main_view
