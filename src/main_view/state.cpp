/*
 * Builds the state for a new window and its replacement while open, and clears row marks.
 */
#include "src/main_view/state.hpp"

#include "src/engine/store.hpp"

namespace zarno::main_view {

MainState MainState::fresh() {
  MainState state;
  state.marks = store::load_marks().views;
  return state;
}

MainState MainState::renewed() const {
  auto next = fresh();
  next.size_class = size_class;
  next.generation = generation + 1;
  next.counts_asked = counts_asked;
  // With 7 asked and 5 landed, both become 7, so answers 6 and 7 come too late.
  next.counts_landed = counts_asked;
  next.rail_open = true;
  return next;
}

void MainState::clear_marks() {
  marking_all = false;
  marked.clear();
  frozen.reset();
  selecting = false;
}

}  // namespace zarno::main_view
