#include <algorithm>

#include "src/engine/compose_window.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/list/reading.hpp"

namespace zarno::main_view {

void MainView::window_sized(std::string size_class) {
  bool turned = false;
  {
    auto state = this->state();
    const bool followed = reader_follows(*state);
    state->size_class = std::move(size_class);
    carry_reader(*state, followed);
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
