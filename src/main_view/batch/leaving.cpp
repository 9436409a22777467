/*
 * Keeps the hidden row ids in step with the sender verbs that are still listed as leaving.
 * senders_settled stamps or drops a verb once it is answered; keep_senders_out, run for each
 * landed page, releases the old ones before it applies the rest.
 */
#include "src/main_view/batch/leaving.hpp"

#include <algorithm>

#include "src/main_view/batch/takes.hpp"
#include "src/main_view/list/selection.hpp"
#include "src/main_view/list/shown.hpp"

namespace zarno::main_view {

void keep_senders_out(MainState& state, const std::optional<model::WorkflowResponse>& workflow,
                      std::uint64_t generation) {
  std::erase_if(state.leaving, [&](const LeavingSenders& verb) {
    // A verb settled at generation 5 still holds for a load of generation 5, which may have been
    // read before it, and is released by one of 6.
    if (!verb.settled || *verb.settled >= generation) return false;
    for (const auto& id : verb.ids) state.hidden.erase(id);
    return true;
  });
  if (state.leaving.empty()) return;
  const auto now = unix_now();
  const auto before = shown(state, now);
  for (auto& verb : state.leaving) {
    const auto current = shown(state, now);
    const ListShown list{
        .query = state.query, .view = state.view, .workflow = workflow, .rows = current->targets};
    for (auto& id : takes(list, verb.verb, verb.targets)) {
      // Only newly hidden ids are recorded, so releasing this verb does not bring back rows that
      // something else hid first.
      if (state.hidden.insert(id).second) verb.ids.push_back(std::move(id));
    }
  }
  follow(state, *before, *shown(state, now));
}

void senders_settled(MainState& state, std::uint64_t id, bool done) {
  const auto verb = std::ranges::find(state.leaving, id, &LeavingSenders::id);
  if (verb == state.leaving.end()) return;
  if (done) {
    verb->settled = state.generation;
    return;
  }
  for (const auto& row : verb->ids) state.hidden.erase(row);
  state.leaving.erase(verb);
}

}  // namespace zarno::main_view
