/*
 * Decides which shown rows a verb takes away, in two steps. First the list and the verb choose a
 * rule: no rows, the targets themselves, or each row from the targets' senders. Then that rule is
 * applied to the shown rows, so an id that is not on screen is never returned.
 */
#include "src/main_view/batch/takes.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "src/main_view/list/list_names.hpp"

namespace zarno::main_view {
namespace {

enum class Leaves { none, targets, senders };

// False for verbs other than Screen, whatever the verdicts.
bool verdict_in(const Verb& verb, std::initializer_list<std::string_view> verdicts) {
  const auto* screen = verb.as<verbs::Screen>();
  return screen && std::ranges::contains(verdicts, screen->verdict);
}

bool removes(const Verb& verb) {
  return verb.is<verbs::Move>() || verb.is<verbs::Later>() || verb.is<verbs::Trash>() ||
         verb.is<verbs::Delete>();
}

// The checks run from special lists to ordinary views and the first match decides, so their order
// matters. DropDraft comes first because it takes its target from whatever list is shown.
Leaves leaving(const ListShown& list, const Verb& verb) {
  if (verb.is<verbs::DropDraft>()) return Leaves::targets;
  const auto built_in = more_for(list.query);
  if (built_in == "Trash") {
    return verb.is<verbs::Move>() || verb.is<verbs::Delete>() ? Leaves::targets : Leaves::none;
  }
  if (list.query == declined_query) {
    if (removes(verb)) return Leaves::targets;
    return verdict_in(verb, {"in", "pending"}) ? Leaves::senders : Leaves::none;
  }
  // The name alone is not enough: a query shown over this view makes it a different list.
  if (list.query.empty() && list.view == "requests") {
    if (removes(verb)) return Leaves::targets;
    return verdict_in(verb, {"in", "out"}) || verb.is<verbs::Route>() ? Leaves::senders
                                                                      : Leaves::none;
  }
  if (built_in == "Later") {
    return verb.is<verbs::Move>() || verb.is<verbs::Unlater>() || verb.is<verbs::Trash>() ||
                   verb.is<verbs::Delete>()
               ? Leaves::targets
               : Leaves::none;
  }
  // From here on only a view's own list counts, and without a loaded workflow its rules are
  // unknown, so nothing leaves.
  if (!list.query.empty() || !list.workflow) return Leaves::none;
  const auto& views = list.workflow->views;
  const auto view = std::ranges::find(views, list.view, &model::WorkflowViewResponse::name);
  if (view == views.end()) return Leaves::none;
  if (verdict_in(verb, {"out", "pending"})) return Leaves::senders;
  if (const auto* move = verb.as<verbs::Move>()) {
    // Moving a row to the view it is already shown in leaves it in place.
    return move->view != list.view ? Leaves::targets : Leaves::none;
  }
  if (verb.is<verbs::Later>() || verb.is<verbs::Delete>()) return Leaves::targets;
  if (verb.is<verbs::Trash>()) return view->routable ? Leaves::targets : Leaves::none;
  return Leaves::none;
}

}  // namespace

std::vector<std::string> takes(const ListShown& list, const Verb& verb,
                               std::span<const Target> targets) {
  std::vector<std::string> ids;
  switch (leaving(list, verb)) {
    case Leaves::none: break;
    case Leaves::targets: {
      // The set views the ids held by list.rows and must not outlive them.
      std::unordered_set<std::string_view> shown;
      for (const auto& row : list.rows) shown.insert(row.id);
      for (const auto& target : targets) {
        if (shown.contains(target.id)) ids.push_back(target.id);
      }
      break;
    }
    case Leaves::senders:
      for (const auto& row : list.rows) {
        // The check on row.sender matters: two absent senders compare equal, so a target without
        // one would otherwise take each row that has none.
        const bool theirs = row.sender && std::ranges::any_of(targets, [&](const Target& target) {
                              return target.sender == row.sender;
                            });
        if (theirs) ids.push_back(row.id);
      }
      break;
  }
  return ids;
}

}  // namespace zarno::main_view
