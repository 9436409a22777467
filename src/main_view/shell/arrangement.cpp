#include <algorithm>

#include "src/engine/compose_window.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/list/reading.hpp"
#include "src/main_view/reader/thread.hpp"
#include "src/main_view/view.hpp"

namespace zarno::main_view {

namespace {

// The node of the reader's field that has the keyboard: its note or its new name being written.
std::optional<std::uint32_t> writing_in_reader(const ravu::ui::ViewHandle& window) {
  const auto focused = window.focused();
  if (!focused) return std::nullopt;
  for (const auto* name : {"note", "thread-name"}) {
    const auto* field = ravu::ui::node_named(Zarno::descriptor().nodes, name);
    if (field != nullptr && field->node == *focused) return focused;
  }
  return std::nullopt;
}

}  // namespace

void MainView::window_sized(std::string size_class) {
  bool turned = false;
  const auto writing = writing_in_reader(handle_);
  {
    auto state = this->state();
    const bool followed = reader_follows(*state);
    state->size_class = std::move(size_class);
    carry_reader(*state, followed);
    // Narrowed past room for the reader beside the list while a note or a name is being written
    // in it, the window keeps the conversation open alone rather than going back to the list: the
    // words stay in their field, and the keys typed next go on into it.
    const bool written = writing.has_value() || reader::note_dirty(state->reader);
    if (followed && !reader_follows(*state) && written && !state->page) {
      state->page = state->reading;
    }
    // A change of following also changes what a click on a row does.
    turned = reader_follows(*state) != followed || reading_id(*state) != state->reader_thread;
  }
  // Widening may bring the reader in beside the list, or narrowing take it away: the thread it
  // then shows is loaded at once, not at whatever next redraws the whole window.
  if (turned) {
    render();
  } else {
    render_bar();
    // The key help lays its keys out for the window's width.
    if (state()->help_open) render_overlays();
  }
  if (writing) handle_.focus(*writing);
  // The compose window takes its layout form from this window.
  if (const auto compose = app_->compose_window.get().lock()) compose->render();
}

void MainView::split_resized(double fraction) {
  const double kept = std::clamp(fraction, 0.22, 0.6);
  app_->prefs.with([&](store::Prefs& prefs) { prefs.split_fraction = kept; });
  if (auto saved = store::save(app_->prefs.get()); !saved) {
    flash(NoticeGlyph::error, saved.error().text());
  }
  render_bar();
}

void MainView::toggle_rail() {
  {
    auto state = this->state();
    state->rail_open = !state->rail_open;
  }
  render_bar();
}

void MainView::show_help(bool open) {
  state()->help_open = open;
  render_overlays();
}

}  // namespace zarno::main_view
