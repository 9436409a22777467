#include <chrono>

#include "platform/src/async/concurrently.hpp"
#include "platform/src/async/time.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/inputs.hpp"
#include "src/main_view/shell/notice.hpp"

namespace zarno::main_view {

namespace {

constexpr auto kFlashTime = std::chrono::seconds(3);

async::Task<void> clear_flash(std::shared_ptr<MainView> view, std::uint64_t count) {
  co_await async::sleep(kFlashTime);
  // A window that closes with the keys on its notice no longer says where they went.
  co_await async::first_of(notices().let_go_of(count), view->window()->closed());
  if (notices().clear_if_current(count)) view->render_notice();
}

// Words said beside an undo window's notice wait for the next one as long as a flash shows.
async::Task<void> forget_beside_later(std::uint64_t count) {
  co_await async::sleep(kFlashTime);
  notices().forget_beside(count);
}

}  // namespace

void MainView::show_notice(NoticeGlyph glyph, std::string text) {
  notices().show(glyph, std::move(text));
  render_notice();
}

void MainView::flash(NoticeGlyph glyph, std::string text) {
  flashed(notices().flash(glyph, std::move(text)));
}

void MainView::flash_beside_undo(NoticeGlyph glyph, std::string text) {
  if (const auto said = notices().say_beside_undo(text)) {
    render_notice();
    start([count = *said](const std::shared_ptr<MainView>&) { return forget_beside_later(count); });
  } else {
    // The undo window's notice the words are meant for may be on its way: a send's comes once its
    // message has left the compose window, which may be after the keys typed on were handled.
    flashed(notices().flash_beside_next_undo(glyph, std::move(text)));
  }
}

void MainView::flashed(std::uint64_t count) {
  render_notice();
  start([count](std::shared_ptr<MainView> me) { return clear_flash(std::move(me), count); });
}

void MainView::notice_held(bool held) { notices().hold(held); }

void MainView::render_notice() const {
  auto notice = notices().get();
  handle_.set_input(input::notice_glyph.index, json::Value(wire(notice.glyph)));
  handle_.set_input(input::notice.index, json::Value(notice.text));
  handle_.set_input(input::notice_action.index, json::Value(notice.undo ? "Undo" : ""));
}

}  // namespace zarno::main_view
