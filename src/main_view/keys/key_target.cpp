/*
 * Settles which row or thread a key acts on, so that the handlers share one answer. A thread open
 * as a page comes first, then one held open beside the list, then the cursor row. Marks are
 * reported next to the key, and they rule out the page.
 */
#include "src/main_view/keys/key_target.hpp"

#include <utility>
#include <vector>

#include "src/main_view/keys/cursor.hpp"
#include "src/main_view/list/reading.hpp"

namespace zarno::main_view::keys {

std::optional<Target> reading_target(const MainState& state) {
  const auto id = reading_id(state);
  if (!id) return std::nullopt;
  Target target{.id = *id};
  if (const auto& thread = state.reader.thread; thread && thread->id == *id) {
    for (const auto& message : thread->response.messages) {
      if (message.from && message.from->contains('@')) {
        target.sender = message.from;
        break;
      }
    }
    target.has_state = thread->response.state.has_value();
  }
  return target;
}

std::optional<Target> KeyTarget::target() const {
  if (!key) return std::nullopt;
  // The open thread is tried before the rows, since the list may no longer hold it.
  if (open && open->id == *key) return open;
  const auto* row = shown.target(*key);
  if (row == nullptr) return std::nullopt;
  return *row;
}

std::optional<KeyTarget> key_target(const MainState& state, Shown shown,
                                    std::optional<Target> reading) {
  if (state.busy) return std::nullopt;
  KeyTarget result{.marking = !state.marked.empty(), .kind = shown.kind};
  const bool files = shown.kind == ListKind::files;
  if (!result.marking && state.page && !files && !reader_follows(state)) {
    result.key = *state.page;
    if (const auto* row = shown.target(*state.page)) {
      result.open = *row;
    } else if (reading && reading->id == *state.page) {
      result.open = std::move(reading);
    } else {
      // Neither the list nor the reader can describe the page, so the target carries its id alone
      // and the key still has something to act on.
      result.open = Target{.id = *state.page};
    }
  } else if (const auto held = held_open(state, shown); held && reading && reading->id == *held) {
    // The conversation beside the list left it through a change made elsewhere: the keys stay
    // on it, in the reader that holds them, rather than on a row the person never chose.
    result.key = reading->id;
    result.open = std::move(reading);
  } else {
    result.key = cursor_row(shown, state.aimed);
  }
  // Marks alone are enough for a result, so a caller has to test marking before it relies on a
  // key.
  if (!result.key && !result.marking) return std::nullopt;
  // The rows are moved last, because the lookups above still read them.
  result.shown = std::move(shown);
  return result;
}

}  // namespace zarno::main_view::keys
