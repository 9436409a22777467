#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "src/engine/compose_window.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/list/reading.hpp"

namespace zarno::main_view {

void MainView::open_row(std::string id) {
  {
    auto state = this->state();
    state->aimed = id;
    state->reading = id;
    if (!reader_follows(*state)) state->page = std::move(id);
  }
  render();
}

void MainView::open_page(std::optional<std::string> id) {
  // What is being written about the conversation on the page is kept, as leaving its field keeps
  // it: a key that leaves the page (Alt+Left) takes the page away before the field hears that it
  // lost the keys, and the thread it was written for with it.
  save_note();
  commit_rename();
  const bool closing = !id;
  bool was_open = false;
  {
    auto state = this->state();
    was_open = state->page.has_value();
    state->page = std::move(id);
  }
  render();
  // Back from a page, the keys go to the list it stood in for, on the row it was opened from:
  // a search field shown again above that list would take them for itself.
  if (closing && was_open) keys_home();
}

void MainView::open_notification() {
  auto target = app_->notification_target.with(
      [](std::optional<std::string>& held) { return std::exchange(held, std::nullopt); });
  if (target) open_page(std::move(target));
}

void MainView::compose(compose::Start start) {
  if (!app_->can_write()) return;
  // A draft whose send waits out its undo time is that send's message now: opening it undoes the
  // send, and the message comes back with its latest words rather than the stored copy.
  if (start.kind == compose::Start::Kind::draft) {
    const auto waiting =
        app_->waiting_sends.with([&](const std::vector<app::App::WaitingSend>& sends) {
          const auto found = std::ranges::find(
              sends, start.id, [](const auto& send) -> const auto& { return send.message.id; });
          return found == sends.end() ? std::nullopt : std::optional(found->window);
        });
    if (waiting) {
      if (auto fate = app_->take_undo_window(*waiting)) {
        app_->hold_keys_for_compose();
        if (fate->send(app::Fate::undo)) release(*waiting);
      }
      return;
    }
  }
  app_->hold_keys_for_compose();
  this->start([start = std::move(start)](std::shared_ptr<MainView> me) {
    return compose_task(std::move(me), start);
  });
}

void MainView::reply_row(std::string id) { compose(compose::Start::Reply(std::move(id))); }

void MainView::write() {
  if (!app_->can_write()) return;
  // The new message would replace one whose editor has not yet told its content.
  const auto open = app_->compose_window.get().lock();
  if (open && !open->shown()) return;
  // Written from the palette, the palette goes: left open, it would keep the keys meant for the
  // new window.
  if (state()->palette_open) close_palette();
  compose(compose::Start::New());
}

}  // namespace zarno::main_view
