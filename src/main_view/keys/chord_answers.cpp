/*
 * Lets a key either complete a pending chord or do its own work. The handlers offer their key to
 * chord_answer, which takes the chord out of the shared state, and go on to the plain action only
 * when it returns false. Escape closes one open thing for each press, in the order that
 * escape_step gives.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "src/main_view/controller.hpp"
#include "src/main_view/keys/chord.hpp"
#include "src/main_view/keys/cursor.hpp"
#include "src/main_view/keys/escape.hpp"
#include "src/main_view/menus/menus.hpp"
#include "src/main_view/palette/places.hpp"

namespace zarno::main_view {

bool MainView::chord_answer(std::string_view key, std::optional<std::uint32_t> pressed) {
  if (!keys::answers_chord(key)) return false;
  // The chord is taken out before its time is judged, so a late second key ends it too and then
  // acts as a plain key.
  const auto chord = std::exchange(state()->chord, std::nullopt);
  if (!chord || !keys::in_time(*chord, pressed)) return false;
  if (const auto* list = keys::chord_list(key)) {
    run_query(list->query);
    keys_home();
  }
  // A digit opens no list but still counts as an answer, so "g" and then "3" does not also pick
  // the third tile.
  return true;
}

// Asks what chord_answer would decide but leaves the chord in place, so the answer can be had
// before the key is handled. Three actions stand for one fixed letter; the other two carry their
// key in the payload's text.
bool MainView::answers_chord(Action action, const Payload& payload) {
  std::string_view key;
  switch (action) {
    case Action::d_key: key = "d"; break;
    case Action::open_screener: key = "s"; break;
    case Action::f_key: key = "f"; break;
    case Action::state_key:
    case Action::number_key: key = payload.text; break;
    default: return false;
  }
  if (!keys::answers_chord(key)) return false;
  const auto state = this->state();
  return state->chord && keys::in_time(*state->chord, payload.time);
}

void MainView::open_screener(std::optional<std::uint32_t> pressed) {
  if (chord_answer("s", pressed)) return;
  {
    auto state = this->state();
    if (state->phone && menus::requests_list(state->view, state->query)) return;
  }
  pick("requests");
  keys_home();
}

void MainView::d_key(std::optional<std::uint32_t> pressed) {
  if (!app_->can_write() || chord_answer("d", pressed)) return;
  bool requests = false;
  {
    auto state = this->state();
    // When this is false the key means trash, and trash_key_now itself ignores a list that is not
    // of the mail kind.
    requests = !current_page(*state).files && menus::requests_list(state->view, state->query);
  }
  if (requests) {
    verdict_key("d");
  } else {
    trash_key_now();
  }
}

void MainView::state_key(std::string_view text, std::optional<std::uint32_t> pressed) {
  if (!app_->can_write()) return;
  if (text == "e" && chord_answer("e", pressed)) return;
  // Only "l" does anything there, so an "e" that completes no chord ends without effect.
  state_key_now(text, false);
}

void MainView::number_key(std::string_view text, std::optional<std::uint32_t> pressed) {
  if (chord_answer(text, pressed)) return;
  const auto number = keys::key_number(text);
  const auto flow = workflow();
  std::optional<std::string> view;
  {
    auto state = this->state();
    if (!state->palette_open && (state->help_open || state->purge || state->hold)) return;
    const auto tiles = palette::tiles(flow ? &*flow : nullptr, state->space);
    // With four tiles, "4" reads tiles[3], while "0" and "5" stop here. Zero has to be turned away
    // before the subtraction, which is unsigned and would wrap round.
    if (!number || *number < 1 || *number > tiles.size()) return;
    view = tiles[*number - 1];
  }
  pick(std::move(*view));
  // As a place picked on the rail does, the view's list takes the keys, wherever they were.
  keys_home();
}

void MainView::escape() {
  // A note or a name being written is kept as leaving its field keeps it, whatever Escape then
  // closes. Escape in the note only leaves it: the next one goes on to close what is open.
  save_note();
  if (leave_note()) return;
  keys::EscapeStep step;
  {
    auto state = this->state();
    // The step is chosen and the plain fields are cleared under one hold of the state, so both see
    // the same window. Steps that call other methods wait for the second switch, after the state
    // is released, because keys_home takes it again itself.
    step = keys::escape_step(*state);
    switch (step) {
      case keys::EscapeStep::hold: state->hold.reset(); break;
      case keys::EscapeStep::purge: state->purge.reset(); break;
      case keys::EscapeStep::help: state->help_open = false; break;
      case keys::EscapeStep::palette: state->palette_open = false; break;
      case keys::EscapeStep::marks: state->clear_marks(); break;
      case keys::EscapeStep::renaming:
      case keys::EscapeStep::page:
      case keys::EscapeStep::filter:
      case keys::EscapeStep::leave_query:
      case keys::EscapeStep::nothing: break;
    }
  }
  switch (step) {
    case keys::EscapeStep::renaming: escape_rename(); return;
    case keys::EscapeStep::filter: close_filter(); return;
    case keys::EscapeStep::leave_query:
      // As a place's chord does, the place left to gives its list the keys typed after Escape.
      run_query("");
      keys_home();
      return;
    case keys::EscapeStep::page: open_page(std::nullopt); return;
    case keys::EscapeStep::nothing: return;
    // Hold, purge, help, palette and marks arrive here: their fields were cleared above and only
    // the drawing is left.
    default: render();
  }
}

}  // namespace zarno::main_view
