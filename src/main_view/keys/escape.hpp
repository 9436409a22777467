#pragma once

#include "src/main_view/state.hpp"

// What Escape closes and whether the list is in front: pure readings of the window state, made
// with the state lock held.
namespace zarno::main_view::keys {

// The list, not a page or a dialog, is in front: no hold, purge or help dialog is open, and no
// page is open unless the reader stands beside the list.
bool list_in_front(const MainState& state);

// The first of the open things that Escape closes, in its order; `leave_query` when nothing is
// open but a search or built-in list is shown; `nothing` otherwise.
enum class EscapeStep {
  hold,
  purge,
  help,
  palette,
  renaming,
  marks,
  filter,
  page,
  leave_query,
  nothing,
};
EscapeStep escape_step(const MainState& state);

}  // namespace zarno::main_view::keys
