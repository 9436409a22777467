#include "src/main_view/list/selection.hpp"

#include <algorithm>
#include <unordered_map>

#include "src/main_view/list/id_set.hpp"
#include "src/main_view/list/list_keys.hpp"
#include "src/main_view/list/reading.hpp"
#include "src/main_view/list/shown.hpp"

namespace zarno::main_view {
namespace {

// The application-wide marking counter: every freeze of the marked rows takes the next value.
std::atomic<std::uint64_t> marking_counter{0};

std::vector<Target> admit(std::vector<Target> frozen, const Shown& shown) {
  std::unordered_map<std::string, std::size_t> at;
  for (std::size_t i = 0; i < frozen.size(); ++i) at[frozen[i].id] = i;
  std::optional<std::size_t> after;
  std::size_t inserted = 0;
  for (const auto& target : shown.targets) {
    if (auto found = at.find(target.id); found != at.end()) {
      after = found->second + inserted;
      continue;
    }
    const std::size_t place = after ? *after + 1 : 0;
    frozen.insert(frozen.begin() + static_cast<std::ptrdiff_t>(place), target);
    ++inserted;
    after = place;
  }
  return frozen;
}

std::vector<std::string> ids_of(const Shown& shown) {
  std::vector<std::string> ids;
  ids.reserve(shown.targets.size());
  for (const auto& target : shown.targets) ids.push_back(target.id);
  return ids;
}

// The row that takes over from `row` when it vanished from `before` and is not in `now`.
void step_off(std::optional<std::string>& row, const std::vector<std::string>& before,
              const std::vector<std::string>& now) {
  if (row && std::ranges::contains(before, *row) && !std::ranges::contains(now, *row)) {
    row = stream::neighbour(before, now, *row);
  }
}

// Whether the row `id` stands above the row `below` in the list.
bool stands_above(const Shown& shown, const std::optional<std::string>& id,
                  std::string_view below) {
  if (!id) return false;
  const auto& rows = shown.targets;
  const auto at = std::ranges::find(rows, *id, &Target::id);
  return at != rows.end() && std::ranges::find(at, rows.end(), below, &Target::id) != rows.end();
}

}  // namespace

void mark(MainState& state, const Shown& shown, std::vector<std::string> ids) {
  if (state.busy) return;
  state.marking_all = false;
  if (ids.empty()) {
    state.frozen.reset();
  } else {
    const auto stamp = ++marking_counter;
    auto rows = state.frozen ? admit(std::move(state.frozen->targets), shown) : shown.targets;
    state.frozen = Frozen{std::move(rows), stamp};
  }
  state.marked = std::move(ids);
}

std::vector<Target> marked_targets(const MainState& state) {
  std::vector<Target> out;
  if (!state.frozen) return out;
  const auto marked = id_set(state.marked);
  for (const auto& target : state.frozen->targets) {
    if (marked.contains(target.id)) out.push_back(target);
  }
  return out;
}

void follow(MainState& state, const Shown& before, const Shown& now) {
  const auto old_ids = ids_of(before);
  const auto new_ids = ids_of(now);
  if (!old_ids.empty()) {
    auto current = state.aimed && before.target(*state.aimed) ? *state.aimed : old_ids.front();
    state.aimed = std::ranges::contains(new_ids, current)
                      ? std::optional(current)
                      : stream::neighbour(old_ids, new_ids, current);
  }
  step_off(state.reading, old_ids, new_ids);
  step_off(state.page, old_ids, new_ids);
}

void land(MainState& state, std::uint64_t generation, stream::Loaded page) {
  const auto now = unix_now();
  const auto before = shown(state, now);
  state.loaded = std::move(page);
  std::erase_if(state.hidden_batches, [&](const auto& batch) {
    if (batch.first >= generation) return false;
    for (const auto& id : batch.second) state.hidden.erase(id);
    return true;
  });
  const auto after = shown(state, now);
  // Rows that a load no longer holds left through a change made elsewhere: the conversation being
  // read stays open, so that nothing the person did not open is opened or marked read. Beside the
  // list, when the cursor was on it, the keys stay on it and the reader takes them, while the
  // cursor waits on the row that took its place; a page open alone leaves the cursor on the
  // neighbour for the list it goes back to. The person's own trash and moves stepped off before
  // their load.
  const auto read = reading_id(state);
  const bool on_read = read && state.aimed == read && state.marked.empty();
  const auto reading = state.reading;
  const auto open = state.page;
  const auto aimed = state.aimed;
  follow(state, *before, *after);
  state.reading = reading;
  state.page = open;
  if (read && reader_follows(state)) {
    if (after->target(*read)) {
      // Back in the list, the conversation held open has its row and the cursor again.
      if (state.held_open == read) state.aimed = read;
      state.held_open.reset();
    } else if (on_read && before->target(*read)) {
      state.held_open = read;
      state.held_focus_due = true;
      state.held_below_aimed = stands_above(*before, state.aimed, *read);
    } else if (state.held_open == read && aimed && state.aimed != aimed) {
      // The row the cursor waited on left too: the one it moves to stands on the side it took.
      state.held_below_aimed = stands_above(*before, state.aimed, *aimed);
    }
  }
  if (state.marking_all) mark(state, *after, ids_of(*after));
}

void select_rows(MainState& state, const Shown& shown, std::vector<std::string> ids) {
  if (state.busy) return;
  if (state.selecting) {
    mark(state, shown, std::move(ids));
    return;
  }
  if (ids.size() <= 1) {
    state.clear_marks();
    if (ids.empty()) return;
    state.aimed = ids.front();
    if (reader_follows(state)) state.reading = ids.front();
    return;
  }
  const auto marked = id_set(state.marked);
  auto fresh = std::find_if(ids.rbegin(), ids.rend(),
                            [&](const std::string& id) { return !marked.contains(id); });
  state.aimed = fresh != ids.rend() ? *fresh : ids.back();
  mark(state, shown, std::move(ids));
}

std::optional<std::pair<std::vector<Target>, bool>> aim_at(MainState& state, const Shown& shown,
                                                           std::string_view id, bool take_aim) {
  const auto* target = shown.target(id);
  if (!target) return std::nullopt;
  if (state.marked.size() >= 2 && std::ranges::contains(state.marked, id)) {
    return std::pair{marked_targets(state), true};
  }
  state.clear_marks();
  if (take_aim) state.aimed = std::string(id);
  return std::pair{std::vector<Target>{*target}, false};
}

}  // namespace zarno::main_view
