/*
 * Keeps the list of rules in step with the service while this window changes it. A move or a
 * switch goes through change_rule_now, which alters the list at once and leaves change_rule_task
 * to place the stored rule or restore the old list; a deletion waits for the service first. What
 * the service has accepted is also noted in the pending and deleted fields, and adopt_rules lays
 * these notes over each list it is given. Applying a rule takes two requests, a count that becomes
 * state.plan and a commit once that plan is confirmed.
 */
#include <algorithm>
#include <map>
#include <optional>
#include <ranges>
#include <string>
#include <utility>
#include <vector>

#include "src/settings_view/controller.hpp"
#include "src/settings_view/inputs.hpp"
#include "src/settings_view/neighbour.hpp"
#include "src/settings_view/page_text.hpp"
#include "src/settings_view/records.hpp"
#include "src/settings_view/rule_list.hpp"

namespace zarno::settings_view {

void renumber(std::vector<text::Rule>& rules) {
  for (std::size_t at = 0; at < rules.size(); ++at) {
    rules[at].position = static_cast<std::int64_t>(at);
  }
}

namespace {

// Puts each moved rule that the list shows elsewhere back in its place, nearest the top first so
// that a later one does not shift an earlier one again; a rule shown in its place, or no longer
// listed, needs no entry any more.
void keep_places(std::map<std::string, std::size_t>& places, std::vector<text::Rule>& fresh) {
  // A copy of the entries, sorted by place, so that the loop can erase from the map as it goes.
  std::vector<std::pair<std::size_t, std::string>> order;
  for (const auto& [id, place] : places) order.emplace_back(place, id);
  std::ranges::sort(order);
  for (const auto& [place, id] : order) {
    auto rule = std::ranges::find(fresh, id, &text::Rule::id);
    const auto at = static_cast<std::size_t>(rule - fresh.begin());
    if (rule == fresh.end() || at == place) {
      places.erase(id);
      continue;
    }
    // With fresh as b, c, a and a wanted at 0, a is found at 2, taken out and put in at min(0, 2)
    // = 0, which gives a, b, c. The entry stays for the next list, which may still show the old
    // order.
    auto moved = std::move(*rule);
    fresh.erase(rule);
    const auto to = std::min(place, fresh.size());
    fresh.insert(fresh.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
  }
}

}  // namespace

void adopt_rules(SettingsState& state, std::vector<text::Rule> fresh) {
  const auto listed = [&](const std::string& id) {
    return std::ranges::any_of(fresh, [&](const auto& rule) { return rule.id == id; });
  };
  // The order of these four steps matters. listed reads fresh as it stands at the call, so the
  // added rules must join it before the deletion marks are checked. The marks must be checked
  // before the deleted rules are filtered out, or every mark would look settled and be forgotten.
  std::erase_if(state.pending_added, [&](const auto& rule) { return listed(rule.id); });
  for (const auto& rule : state.pending_added) fresh.push_back(rule);
  std::erase_if(state.deleted_rules, [&](const std::string& id) { return !listed(id); });
  std::erase_if(fresh, [&](const auto& rule) { return state.deleted_rules.contains(rule.id); });
  for (auto entry = state.pending_enabled.begin(); entry != state.pending_enabled.end();) {
    auto rule = std::ranges::find_if(fresh, [&](const auto& r) { return r.id == entry->first; });
    if (rule == fresh.end() || rule->enabled == entry->second) {
      entry = state.pending_enabled.erase(entry);
      continue;
    }
    rule->enabled = entry->second;
    ++entry;
  }
  // Places count in the list without the deleted rules, so this follows the filter above. renumber
  // comes last because it overwrites the positions with the final order.
  keep_places(state.pending_places, fresh);
  renumber(fresh);
  state.rules = std::move(fresh);
}

namespace {

// Whether a change gives the rule an enabled flag of its own, or keeps the one it has.
enum class Enabled { off, on, keep };

async::Task<void> load_rules_task(std::shared_ptr<SettingsView> view, std::uint64_t start) {
  auto rules = co_await view->client().rules();
  if (!rules) {
    view->fail(rules.error());
    co_return;
  }
  const bool kept = view->with_state([&](SettingsState& state) {
    // A change begun since start, or any work still under way, may have made this list out of
    // date, so it is dropped without a render.
    if (state.generation != start || state.busy) return false;
    adopt_rules(state, *std::move(rules));
    return true;
  });
  if (kept) view->render();
}

// A button that moved its rule as far as it goes rests, and loses the keyboard: it stays with
// the rule, on the same button while the rule can go further that way, else on the rule's Edit,
// which never rests.
void follow_moved_rule(SettingsView& view, const std::string& id, int step) {
  const auto [at, count] = view.with_state([&](SettingsState& state) {
    auto found = std::ranges::find_if(state.rules, [&](const auto& rule) { return rule.id == id; });
    return std::pair(found - state.rules.begin(), std::ssize(state.rules));
  });
  // Of three rules, one moved down to index 2 has at + 1 = 3, which is not below 3, so the focus
  // goes to its Edit. One moved up to index 1 stays on its up button.
  const bool further = step < 0 ? at > 0 : at + 1 < count;
  view.focus_on(!further ? "rule-edit-phone" : step < 0 ? "rule-up-phone" : "rule-down-phone", id);
}

async::Task<void> change_rule_task(std::shared_ptr<SettingsView> view, std::string id,
                                   text::RuleRequest request, std::vector<text::Rule> snapshot,
                                   std::uint64_t generation, Enabled enabled, int step) {
  auto stored = co_await view->client().replace_rule(id, std::move(request));
  if (!stored) {
    view->with_state([&](SettingsState& state) { state.rules = std::move(snapshot); });
    view->fail(stored.error());
    co_return;
  }
  const bool current = view->with_state([&](SettingsState& state) {
    // A later change owns the list now; its own reply places it.
    if (state.generation != generation) return false;
    // Noted so that adopt_rules can hold the flag against a list that does not show it yet. A move
    // passes keep, since it sets no flag of its own.
    if (enabled != Enabled::keep) state.pending_enabled[stored->id] = stored->enabled;
    // The rule is taken out first, so its place counts among the others. The position is raised to
    // 0 before the cast, where -1 would become a huge number and land at the end. With two others,
    // a stored position of 9 gives 2, the end.
    std::erase_if(state.rules, [&](const auto& rule) { return rule.id == stored->id; });
    const auto at = std::min(static_cast<std::size_t>(std::max<std::int64_t>(stored->position, 0)),
                             state.rules.size());
    state.rules.insert(state.rules.begin() + static_cast<std::ptrdiff_t>(at), *stored);
    if (step != 0) state.pending_places[stored->id] = at;
    renumber(state.rules);
    return true;
  });
  if (!current) co_return;
  view->done();
  // The service may have placed the rule elsewhere than the first guess, so the focus is settled
  // again.
  if (step != 0) follow_moved_rule(*view, id, step);
}

// The rule moved or switched at once; the service is told afterwards.
void change_rule_now(SettingsView& view, const std::string& id, int step, Enabled enabled) {
  struct Change {
    text::RuleRequest request;
    std::vector<text::Rule> snapshot;
    std::uint64_t generation = 0;
  };
  auto change = view.with_state([&](SettingsState& state) -> std::optional<Change> {
    auto found = std::ranges::find_if(state.rules, [&](const auto& rule) { return rule.id == id; });
    if (found == state.rules.end()) return std::nullopt;
    // The snapshot is taken before the list changes, for change_rule_task to restore if the
    // request fails. rule is a copy as well, since the erase below ends found.
    Change out{.snapshot = state.rules};
    auto rule = *found;
    const bool on = enabled == Enabled::keep ? rule.enabled : enabled == Enabled::on;
    out.request = {.name = rule.name, .q = rule.q, .actions = rule.actions, .enabled = on};
    // renumber keeps each position equal to the index, so adding the step gives the wanted place.
    if (step != 0) out.request.position = rule.position + step;
    const auto old_index = static_cast<std::size_t>(found - state.rules.begin());
    state.rules.erase(found);
    std::size_t index = old_index;
    // Of A, B, C, moving C by -1 gives place 1: taking C out leaves A, B, and putting it in at 1
    // gives A, C, B. A step above the top keeps the old index, and one past the end is cut to the
    // end.
    if (step != 0 && rule.position + step >= 0)
      index = static_cast<std::size_t>(rule.position + step);
    index = std::min(index, state.rules.size());
    rule.enabled = on;
    state.rules.insert(state.rules.begin() + static_cast<std::ptrdiff_t>(index), std::move(rule));
    renumber(state.rules);
    state.busy = true;
    state.error.clear();
    // The new number makes loads started earlier fail their check in load_rules_task and
    // refresh_task, and lets change_rule_task tell whether a later change has begun.
    out.generation = ++state.generation;
    return out;
  });
  if (!change) return;
  view.render();
  if (step != 0) follow_moved_rule(view, id, step);
  view.start([&](std::shared_ptr<SettingsView> held) {
    return change_rule_task(std::move(held), id, std::move(change->request),
                            std::move(change->snapshot), change->generation, enabled, step);
  });
}

async::Task<void> delete_rule_task(std::shared_ptr<SettingsView> view, std::string id) {
  auto deleted = co_await view->client().delete_rule(id);
  if (!deleted) {
    view->fail(deleted.error());
    co_return;
  }
  // Looked up while the rule is still in the list, because its neighbour is found from its own id.
  const auto [next, phone] = view->with_state([&](SettingsState& state) {
    return std::pair(neighbour(state.rules | std::views::transform(&text::Rule::id), id),
                     state.phone_form);
  });
  view->with_state([&](SettingsState& state) {
    std::erase_if(state.rules, [&](const auto& rule) { return rule.id == id; });
    state.deleted_rules.insert(id);
    // Left in pending_added, the rule would be appended again by each adopt_rules, and its mark in
    // deleted_rules would never be dropped.
    std::erase_if(state.pending_added, [&](const auto& rule) { return rule.id == id; });
    renumber(state.rules);
    state.delete_asked.reset();
    // The offer to apply a rule goes with the rule: its Confirm would name a rule that is gone.
    if (state.plan && state.plan->rule == id) state.plan.reset();
  });
  view->done();
  // The question's buttons went with the rule: the keyboard stays in the list, on its neighbour,
  // or on the page's + when no rule is left.
  if (next) {
    view->focus_on("rule-delete-phone", *next);
  } else {
    view->focus_on(phone ? "head-action-phone" : "head-action");
  }
}

async::Task<void> count_rule_task(std::shared_ptr<SettingsView> view, std::string id,
                                  std::string name, std::string query) {
  auto counted = co_await view->client().apply_rule(id, {.commit = false});
  if (!counted) {
    view->fail(counted.error());
    co_return;
  }
  const bool phone = view->with_state([&](SettingsState& state) {
    state.busy = false;
    // The plan carries the rule's id, which confirm_plan passes on for the commit.
    state.plan = Plan{.text = rules::plan_text(counted->count, name, query), .rule = id};
    return state.phone_form;
  });
  view->render();
  // The Apply pressed went busy while counting, and a control that goes disabled gives the
  // keyboard away: the plan's Confirm takes it, as the next step of the gesture.
  view->focus_on(phone ? "plan-confirm-phone" : "plan-confirm");
}

async::Task<void> confirm_plan_task(std::shared_ptr<SettingsView> view, std::string id) {
  auto applied = co_await view->client().apply_rule(id, {.commit = true});
  if (!applied) {
    view->fail(applied.error());
    co_return;
  }
  view->with_state([](SettingsState& state) { state.plan.reset(); });
  view->done();
  view->focus_on("rule-apply-phone", id);
}

}  // namespace

void SettingsView::load_rules(std::uint64_t start) {
  this->start([start](std::shared_ptr<SettingsView> view) {
    return load_rules_task(std::move(view), start);
  });
}

void SettingsView::rule_toggled(std::string id, bool on) {
  // Step 0 leaves the position out of the request and the rule at its index.
  change_rule_now(*this, id, 0, on ? Enabled::on : Enabled::off);
}

void SettingsView::move_rule(std::string id, int step) {
  change_rule_now(*this, id, step, Enabled::keep);
}

void SettingsView::ask_delete_rule(std::string id) {
  with_state([&](SettingsState& state) { state.delete_asked = std::move(id); });
  render_rules();
}

void SettingsView::cancel_delete_rule() {
  // Taken and cleared in one step under the lock, so the id is still at hand for the focus once
  // the question is gone.
  auto asked =
      with_state([](SettingsState& state) { return std::exchange(state.delete_asked, {}); });
  render_rules();
  if (asked) focus_on("rule-delete-phone", *asked);
}

void SettingsView::delete_rule(std::string id) {
  mark_busy();
  start([&](std::shared_ptr<SettingsView> view) {
    return delete_rule_task(std::move(view), std::move(id));
  });
}

void SettingsView::apply_rule(std::string id) {
  // Copied now, because the list may change while the service counts.
  auto [name, query] = with_state([&](SettingsState& state) {
    const auto found =
        std::ranges::find_if(state.rules, [&](const auto& rule) { return rule.id == id; });
    if (found == state.rules.end()) return std::pair<std::string, std::string>();
    return std::pair(found->name, found->q);
  });
  mark_busy();
  start([&](std::shared_ptr<SettingsView> view) {
    return count_rule_task(std::move(view), std::move(id), std::move(name), std::move(query));
  });
}

void SettingsView::confirm_plan() {
  // Copied, not taken: the plan stays in the state until the service has applied it, and
  // confirm_plan_task clears it then.
  auto plan = with_state([](SettingsState& state) { return state.plan; });
  if (!plan) return;
  mark_busy();
  start([&](std::shared_ptr<SettingsView> view) {
    return confirm_plan_task(std::move(view), std::move(plan->rule));
  });
}

void SettingsView::cancel_plan() {
  auto plan = with_state([](SettingsState& state) { return std::exchange(state.plan, {}); });
  render();
  if (plan) focus_on("rule-apply-phone", plan->rule);
}

void SettingsView::render_rules() {
  const auto workflow = app_->workflow.get();
  const auto* flow = workflow ? &*workflow : nullptr;
  with_state([&](SettingsState& state) {
    std::vector<Rule> rows;
    for (std::size_t at = 0; at < state.rules.size(); ++at) {
      const auto& rule = state.rules[at];
      // The first rule cannot go up nor the last one down, so a single rule has both off. While
      // delete_asked is empty no row is confirming, since an empty optional equals no id.
      rows.push_back({.id = rule.id,
                      .name = rule.name,
                      .q = rule.q,
                      .does = rules::does(rule, flow),
                      .enabled = rule.enabled,
                      .up = at > 0,
                      .down = at + 1 < state.rules.size(),
                      .confirming = state.delete_asked == rule.id,
                      .ask = "Delete " + rule.name + "?"});
    }
    handle_.set_list(input::rules.index, into_values(rows));
    handle_.set_input(input::rules_shape.index, json::Value(rows.empty() ? "empty" : "list"));
  });
  // Takes the state lock itself, so it is called after the block above.
  render_rule_editor();
}

}  // namespace zarno::settings_view
