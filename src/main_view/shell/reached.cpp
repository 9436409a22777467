/*
 * Turns glyph words into NoticeGlyph values and forwards to the overloads that do the work, beside
 * a few small entries to the window's state and tasks.
 */
#include <mutex>
#include <utility>

#include "platform/src/json/record.hpp"
#include "src/main_view/controller.hpp"

// The members through which the engine and the other windows reach the main window.
namespace zarno::main_view {
namespace {

NoticeGlyph glyph_of(std::string_view word) {
  auto read = json::from_value<NoticeGlyph>(json::Value(word));
  // An unknown word falls back to the error glyph, so the notice is still shown.
  return read ? *read : NoticeGlyph::error;
}

}  // namespace

bool MainView::phone() const {
  std::lock_guard hold(state_mutex_);
  return state_.phone;
}

void MainView::run_apart(async::Task<void> task) {
  // The lambda refers to the parameter, which ends with this call, so start must call it before
  // returning, and only once, since the task is moved out.
  start([&task](const std::shared_ptr<MainView>&) { return std::move(task); });
}

void MainView::flash(std::string_view glyph, std::string text) {
  flash(glyph_of(glyph), std::move(text));
}

void MainView::show_notice(std::string_view glyph, std::string text) {
  show_notice(glyph_of(glyph), std::move(text));
}

void MainView::undo_window(std::uint64_t id, std::string text, std::string_view glyph,
                           UndoJob job) {
  undo_window(id, std::move(text), glyph_of(glyph), std::move(job));
}

void MainView::show_approvals() {
  state()->approval_put_off = false;
  render_approval();
}

}  // namespace zarno::main_view
