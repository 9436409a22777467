/*
 * Opens, closes and toggles the palette and switches the layout. The flags change first, then the
 * bar and the palette are drawn, and an opening also starts a count of the tiles that draws again
 * when it lands.
 */
#include <memory>
#include <utility>

#include "src/main_view/controller.hpp"
#include "src/main_view/list/reading.hpp"

namespace zarno::main_view {

void MainView::open_palette() {
  if (signed_out_here()) return;
  {
    auto state = this->state();
    state->palette_choice.reset();
    state->palette_open = true;
  }
  palette_opened(true);
}

void MainView::toggle_palette() {
  bool opened = false;
  {
    auto state = this->state();
    if (state->phone && state->selecting) return;
    // Being signed out stops only an opening; a palette that is already open can still be closed.
    if (!state->palette_open && signed_out_here()) return;
    state->palette_choice.reset();
    state->palette_open = !state->palette_open;
    opened = state->palette_open;
  }
  palette_opened(opened);
}

void MainView::close_palette() {
  state()->palette_open = false;
  render_bar();
  render_palette();
}

void MainView::palette_opened(bool opened) {
  if (opened) state()->palette_text.clear();
  render_bar();
  render_palette();
  // The task owns a shared pointer, which keeps the view alive while it runs.
  if (opened) start([](std::shared_ptr<MainView> me) { return count_tiles(std::move(me)); });
}

void MainView::palette_layout() {
  {
    auto state = this->state();
    set_split(*state, !state->layout_split);
  }
  render();
}

}  // namespace zarno::main_view
