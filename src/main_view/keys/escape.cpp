/*
 * Reads the window state to tell which open thing one Escape closes; the order of the tests is the
 * order of closing, so moving one changes what a press does.
 */
#include "src/main_view/keys/escape.hpp"

#include "src/main_view/list/reading.hpp"

namespace zarno::main_view::keys {

bool list_in_front(const MainState& state) {
  if (state.hold || state.purge || state.help_open) return false;
  return !state.page || reader_follows(state);
}

EscapeStep escape_step(const MainState& state) {
  if (state.hold) return EscapeStep::hold;
  if (state.purge) return EscapeStep::purge;
  if (state.help_open) return EscapeStep::help;
  if (state.palette_open) return EscapeStep::palette;
  if (state.renaming) return EscapeStep::renaming;
  if (!state.marked.empty() || state.marking_all) return EscapeStep::marks;
  // A filter behind an open page waits: this Escape closes the page, and the next finds the list
  // in front.
  if (state.filter_open && list_in_front(state)) return EscapeStep::filter;
  if (state.page) return EscapeStep::page;
  if (!state.query.empty()) return EscapeStep::leave_query;
  return EscapeStep::nothing;
}

}  // namespace zarno::main_view::keys
