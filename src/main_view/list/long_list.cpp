/*
 * Splits a long loaded mail list in two and feeds the second part back in steps. carry_rest moves
 * the tail into `state.carried`, stamped with the list's place and generation. Each land_rest call
 * then puts up to `kRestStep` rows back under the loaded ones, once carrying has found that stamp
 * still matching.
 */
#include "src/main_view/list/long_list.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "src/main_view/list/selection.hpp"
#include "src/main_view/list/shown.hpp"

namespace zarno::main_view::stream {

void carry_rest(MainState& state, std::size_t drawn) {
  state.carried.reset();
  auto* rows = state.loaded ? std::get_if<MessageRows>(&state.loaded->rows) : nullptr;
  if (rows == nullptr || rows->size() <= kFirstRows) return;
  // Split as shown, the rows of the rest sort under the first ones: they only ever come below.
  const auto order = shown(state, unix_now());
  const auto& messages = order->messages;
  std::size_t first = std::max(kFirstRows, drawn);
  if (state.aimed) {
    // With the cursor at index 950, `first` becomes 1150; an aimed row that is not shown leaves it
    // unchanged.
    if (auto at = order->index.find(*state.aimed); at != order->index.end()) {
      first = std::max(first, at->second + kFirstRows);
    }
  }
  if (first >= messages.size()) return;
  MessageRows rest;
  rest.reserve(messages.size() - first);
  std::unordered_set<const model::ViewMessage*> later;
  for (std::size_t i = first; i < messages.size(); ++i) {
    rest.push_back(messages.row(i));
    // Rows are matched by address, which works because the shown order shares the loaded messages
    // instead of copying them.
    later.insert(messages.row(i).get());
  }
  MessageRows head;
  head.reserve(rows->size() - rest.size());
  for (std::size_t i = 0; i < rows->size(); ++i) {
    // Filtering the loaded rows, not the shown ones, keeps the rows not shown.
    if (!later.contains(rows->row(i).get())) head.push_back(rows->row(i));
  }
  *rows = std::move(head);
  state.carried = Carried{
      .rest = std::move(rest), .at = state.loaded->at, .generation = state.loaded->generation};
}

MessageRows* carrying(MainState& state) {
  if (!state.carried || !state.loaded || state.loaded->at != state.carried->at ||
      state.carried->at != at(state) || state.loaded->generation != state.carried->generation) {
    return nullptr;
  }
  return std::get_if<MessageRows>(&state.loaded->rows);
}

bool land_rest(MainState& state) {
  auto* rows = carrying(state);
  if (rows == nullptr) {
    state.carried.reset();
    return false;
  }
  auto& rest = state.carried->rest;
  // A rest of 4500 rows lands as 2000, 2000 and 500.
  const auto step = std::min(rest.size(), kRestStep);
  for (std::size_t i = 0; i < step; ++i) rows->push_back(rest.row(i));
  if (step == rest.size()) {
    // This destroys what `rest` refers to: do not use it below.
    state.carried.reset();
  } else {
    rest.rows().erase(rest.rows().begin(), rest.rows().begin() + static_cast<std::ptrdiff_t>(step));
  }
  // Every row marked while the list still came: the rows that come are marked with them.
  if (state.marking_all) {
    const auto now = shown(state, unix_now());
    std::vector<std::string> ids;
    ids.reserve(now->targets.size());
    for (const auto& target : now->targets) ids.push_back(target.id);
    mark(state, *now, std::move(ids));
    // Stays set until the last step lands, so that later rows get marked too.
    state.marking_all = state.carried.has_value();
  }
  return true;
}

}  // namespace zarno::main_view::stream
