/*
 * Runs the form that adds or edits one rule, from opening it to storing it. edit_rule_now puts a
 * form in state.rule_editor, the handlers change it through edit_form, which renders after each
 * edit, and render_rule_editor turns it into rows for the window. Rows are keyed by their index in
 * the form, so handlers look a key up again with at_key and move the focus after an addition or a
 * removal. Saving goes through save_rule_task, which closes the page only once the service has
 * stored the rule.
 */
#include <algorithm>
#include <format>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "src/settings_view/controller.hpp"
#include "src/settings_view/inputs.hpp"
#include "src/settings_view/page_text.hpp"
#include "src/settings_view/records.hpp"
#include "src/settings_view/rule_list.hpp"

namespace zarno::settings_view {
namespace {

using StoredAction = text::RuleAction;

// The views a rule can put mail in (routable only) or test for, as picks.
std::vector<Pick> view_picks(const model::WorkflowResponse* workflow, bool routable_only) {
  // Without a workflow there are no picks, and first_key then gives an empty key.
  std::vector<Pick> picks;
  if (!workflow) return picks;
  for (const auto& view : workflow->views) {
    if (routable_only && !view.routable) continue;
    picks.push_back({.key = view.name, .label = rules::view_label(workflow, view.name)});
  }
  return picks;
}

std::string first_key(const std::vector<Pick>& picks) {
  return picks.empty() ? std::string() : picks.front().key;
}

const char* type_word(const StoredAction& action) {
  // Indexed by the alternative the action holds, so the words must follow the order of the
  // variant's alternatives, one word for each. They are also the keys of the action_types list and
  // the names action_type_selected tests for.
  static constexpr const char* words[] = {"put_in_view", "set_state", "add_tag", "mark_read"};
  return words[action.action.index()];
}

std::string target_of(const StoredAction& action) {
  if (const auto* put = std::get_if<StoredAction::PutInView>(&action.action)) return put->view;
  if (const auto* state = std::get_if<StoredAction::SetState>(&action.action)) return state->state;
  if (const auto* tag = std::get_if<StoredAction::AddTag>(&action.action)) return tag->tag;
  return {};
}

// Rows are keyed from 0 and labelled from 1: the action at 0 has the key "0" and the title Action
// 1. Handlers get the key back as the place to edit.
RuleAction action_row(const StoredAction& action, std::size_t at) {
  const auto n = at + 1;
  RuleAction row{.at = std::to_string(at),
                 .title = std::format("Action {}", n),
                 .type = type_word(action),
                 .type_label = std::format("Action {} type", n),
                 .target = target_of(action)};
  if (std::holds_alternative<StoredAction::PutInView>(action.action)) {
    row.target_label = std::format("Action {} view", n);
    row.target_kind = TargetKind::view;
  } else if (std::holds_alternative<StoredAction::AddTag>(action.action)) {
    row.target_label = std::format("Action {} tag", n);
    row.target_kind = TargetKind::tag;
  } else {
    // SetState ends here too: its target is filled in, but it has no target kind or label.
    row.target_kind = TargetKind::none;
  }
  return row;
}

Condition condition_row(const text::RuleCondition& condition, std::size_t at) {
  const auto n = at + 1;
  // A view condition has its value picked from the views, not typed: for that kind takes_value is
  // false and picks_view is true, so the two are never both set.
  return {.at = std::to_string(at),
          .kind = condition.kind,
          .kind_label = std::format("Condition {}", n),
          .takes_value =
              text::needs_value(condition.kind) && condition.kind != text::ConditionKind::view,
          .picks_view = condition.kind == text::ConditionKind::view,
          .value = condition.value,
          .value_label = std::format("Condition {} value", n),
          .placeholder = std::string(rules::placeholder(condition.kind))};
}

// The parameters are held by value because the coroutine outlives the call that starts it, and
// view keeps the SettingsView alive across the wait. A failure returns before close_page, so the
// page is not closed on a rule that was not stored.
async::Task<void> save_rule_task(std::shared_ptr<SettingsView> view, text::RuleRequest request,
                                 std::optional<std::string> id) {
  const auto client = view->client();
  auto stored = id ? co_await client.replace_rule(*id, std::move(request))
                   : co_await client.create_rule(std::move(request));
  if (!stored) {
    view->fail(stored.error());
    co_return;
  }
  view->with_state([&](SettingsState& state) {
    auto found =
        std::ranges::find_if(state.rules, [&](const auto& rule) { return rule.id == stored->id; });
    if (found != state.rules.end()) {
      *found = *stored;
    } else {
      state.rules.push_back(*stored);
      // adopt_rules puts the rule back from here when a list read from the service does not hold
      // it yet.
      state.pending_added.push_back(*stored);
    }
  });
  view->close_page();
  view->done();
  // The editor's controls went with it: the keyboard goes to the saved rule's card, on the button
  // that opens it again.
  view->focus_on("rule-edit-phone", stored->id);
}

}  // namespace

void SettingsView::render_rule_editor() {
  // flow points into this local, so the local must live as long as flow is used.
  const auto workflow = app_->workflow.get();
  const auto* flow = workflow ? &*workflow : nullptr;
  const auto routable = view_picks(flow, true);
  const auto every = view_picks(flow, false);
  // With the server away the rule could not be stored: Save rests, and the page says why.
  const bool away = app_->sync_status.get().reachable == false;
  with_state([&](SettingsState& state) {
    std::vector<Condition> conditions;
    std::vector<RuleAction> actions;
    if (state.rule_editor) {
      const auto& form = *state.rule_editor;
      for (std::size_t at = 0; at < form.conditions.size(); ++at) {
        conditions.push_back(condition_row(form.conditions[at], at));
      }
      for (std::size_t at = 0; at < form.actions.size(); ++at) {
        actions.push_back(action_row(form.actions[at], at));
      }
      const auto set = [&](ravu::ui::InputSlot slot, json::Value value) {
        handle_.set_input(slot.index, std::move(value));
      };
      set(input::rule_name, json::Value(std::string_view(form.name)));
      set(input::rule_enabled, json::Value(form.enabled));
      set(input::rule_advanced, json::Value(form.query.has_value()));
      set(input::rule_q, json::Value(form.query ? *form.query : text::rule_query(form.conditions)));
      handle_.set_list(input::action_types.index,
                       into_values(std::vector<Pick>{{"put_in_view", "Put in view"},
                                                     {"set_state", "Later"},
                                                     {"add_tag", "Add tag"},
                                                     {"mark_read", "Mark read"}}));
      handle_.set_list(input::rule_views.index, into_values(routable));
      handle_.set_list(input::condition_views.index, into_values(every));
      set(input::can_save, json::Value(!state.busy && !away));
    }
    // Sent with the editor closed too, when both lists are empty, so no rows of an earlier form
    // stay behind. The inputs set above keep their last values then.
    handle_.set_list(input::conditions.index, into_values(conditions));
    handle_.set_list(input::rule_actions.index, into_values(actions));
  });
}

void SettingsView::head_action() {
  const auto section = with_state([](SettingsState& state) { return state.section; });
  if (section == SectionId::accounts) open_account_now(std::nullopt);
  if (section == SectionId::rules) edit_rule_now(std::nullopt);
}

void SettingsView::edit_rule_now(std::optional<std::string> id) {
  // An id that is no longer in the list gives no rule, so it is treated the same as no id at all.
  const auto rule = with_state([&](SettingsState& state) -> std::optional<text::Rule> {
    if (!id) return std::nullopt;
    auto found = std::ranges::find_if(state.rules, [&](const auto& r) { return r.id == *id; });
    if (found == state.rules.end()) return std::nullopt;
    return *found;
  });
  auto form = text::rule_form(rule);
  with_state([&](SettingsState& state) {
    // Keeps the form as it was opened; the edits below change rule_editor only.
    state.rule_opened = form;
    state.rule_editor = std::move(form);
  });
  with_state([](SettingsState& state) { state.delete_asked.reset(); });
  with_state([](SettingsState& state) { state.error.clear(); });
  render();
}

void SettingsView::save_rule_now(text::RuleRequest request, std::optional<std::string> id) {
  // The lambda captures by reference and moves from its captures, which relies on start calling it
  // once, before this method returns.
  start([&](std::shared_ptr<SettingsView> view) {
    return save_rule_task(std::move(view), std::move(request), std::move(id));
  });
}

namespace {

// Runs `edit` on the open form; nothing happens while the editor is closed. A reason the form
// was refused for goes once the edit answers it, and the page's line under the title, the query
// the form builds, follows every edit.
template <class Edit>
void edit_form(SettingsView& view, Edit edit) {
  view.with_state([&](SettingsState& state) {
    if (!state.rule_editor) return;
    // Read before the edit and again after it: the error goes only if it is the very text the form
    // was refused for and the form now has another problem or none. An error with any other text
    // stays.
    const auto refused = text::rule_problem(*state.rule_editor);
    edit(*state.rule_editor);
    if (refused && state.error == *refused && text::rule_problem(*state.rule_editor) != refused) {
      state.error.clear();
    }
  });
  view.render();
}

// The element of `list` that the row key names, or null.
template <class T>
T* at_key(std::vector<T>& list, std::string_view key) {
  // A key that is no index, or lies past the end, gives null, and the callers then change nothing.
  // The pointer holds only until the list changes.
  const auto index = rules::index_key(key);
  if (!index || *index >= list.size()) return nullptr;
  return &list[*index];
}

// A row taken out of the form: its place, and how many rows are left.
struct Removed {
  std::size_t index = 0;
  std::size_t left = 0;
};

template <class T>
std::optional<Removed> remove_at(std::vector<T>& list, std::string_view key) {
  auto* element = at_key(list, key);
  if (element == nullptr) return std::nullopt;
  // Worked out before the erase, which invalidates element.
  const auto index = static_cast<std::size_t>(element - list.data());
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
  return Removed{index, list.size()};
}

// The rows are keyed by their place, so the next row now has the removed one's key: the keyboard
// goes to its Remove, to the Remove of the row before when the last went, or to the button that
// adds one when none is left.
void follow_removed_row(const SettingsView& view, Removed removed, std::string_view remove,
                        std::string_view add) {
  if (removed.left == 0) {
    view.focus_on(add);
  } else {
    // With three rows, removing the one at 0 gives min(0, 1) = 0, the row that moved up. Removing
    // the one at 2 gives min(2, 1) = 1, the row before. left is at least 1 here, so left - 1
    // cannot wrap.
    view.focus_on(remove, std::to_string(std::min(removed.index, removed.left - 1)));
  }
}

}  // namespace

void SettingsView::rule_name_changed(std::string text) {
  edit_form(*this, [&](text::RuleForm& form) { form.name = std::move(text); });
}

void SettingsView::rule_enabled_toggled(bool on) {
  edit_form(*this, [&](text::RuleForm& form) { form.enabled = on; });
}

void SettingsView::add_condition() {
  // Stays empty when the editor is closed and the edit does not run, and the focus is then left
  // alone. The new row's key is the size before the push: with two conditions it is 2. The focus
  // waits for edit_form to return because that is where the new row is rendered.
  std::optional<std::size_t> added;
  edit_form(*this, [&](text::RuleForm& form) {
    added = form.conditions.size();
    form.conditions.push_back({});
  });
  // A new condition asks for its value first, so what is typed next goes there.
  if (added) focus_on("condition-value-phone", std::to_string(*added));
}

void SettingsView::remove_condition(std::string_view at) {
  std::optional<Removed> removed;
  edit_form(*this, [&](text::RuleForm& form) { removed = remove_at(form.conditions, at); });
  if (removed) follow_removed_row(*this, *removed, "condition-remove-phone", "add-condition");
}

void SettingsView::condition_kind_selected(std::string_view at, text::ConditionKind kind) {
  const auto workflow = app_->workflow.get();
  const auto first_view = first_key(view_picks(workflow ? &*workflow : nullptr, false));
  edit_form(*this, [&](text::RuleForm& form) {
    if (auto* condition = at_key(form.conditions, at)) {
      condition->kind = kind;
      // The old value belonged to the old kind, so it is replaced even when the same kind is
      // picked again. A view condition starts on the first view, or on an empty value when there
      // is none.
      condition->value = kind == text::ConditionKind::view ? first_view : std::string();
    }
  });
}

void SettingsView::condition_value_changed(std::string_view at, std::string text) {
  edit_form(*this, [&](text::RuleForm& form) {
    if (auto* condition = at_key(form.conditions, at)) condition->value = std::move(text);
  });
}

void SettingsView::add_action() {
  const auto workflow = app_->workflow.get();
  // Can be moved from inside the edit, because edit_form runs the edit at most once.
  auto view = first_key(view_picks(workflow ? &*workflow : nullptr, true));
  std::optional<std::size_t> added;
  edit_form(*this, [&](text::RuleForm& form) {
    added = form.actions.size();
    form.actions.push_back({StoredAction::PutInView{std::move(view)}});
  });
  // As with a condition, the keyboard goes to what was added: the new action's type comes first.
  if (added) focus_on("action-type-phone", std::to_string(*added));
}

void SettingsView::remove_action(std::string_view at) {
  std::optional<Removed> removed;
  edit_form(*this, [&](text::RuleForm& form) { removed = remove_at(form.actions, at); });
  if (removed) follow_removed_row(*this, *removed, "action-remove-phone", "add-action");
}

void SettingsView::action_type_selected(std::string_view at, std::string_view type) {
  const auto workflow = app_->workflow.get();
  auto view = first_key(view_picks(workflow ? &*workflow : nullptr, true));
  edit_form(*this, [&](text::RuleForm& form) {
    auto* action = at_key(form.actions, at);
    if (!action) return;
    // The old target goes with the old action, and put_in_view starts on the first routable view.
    // A type that matches none of the three names becomes mark_read.
    if (type == "put_in_view") {
      *action = {StoredAction::PutInView{view}};
    } else if (type == "set_state") {
      *action = {StoredAction::SetState{"later"}};
    } else if (type == "add_tag") {
      *action = {StoredAction::AddTag{}};
    } else {
      *action = {StoredAction::MarkRead{}};
    }
  });
}

void SettingsView::set_action_target(std::string_view at, std::string text) {
  edit_form(*this, [&](text::RuleForm& form) {
    auto* action = at_key(form.actions, at);
    if (!action) return;
    // Each type names its field differently, so if constexpr is needed: a plain if would not
    // compile for the other types. MarkRead has no branch, and the text is dropped.
    std::visit(
        [&](auto& a) {
          using A = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<A, StoredAction::PutInView>) {
            a.view = std::move(text);
          } else if constexpr (std::is_same_v<A, StoredAction::SetState>) {
            a.state = std::move(text);
          } else if constexpr (std::is_same_v<A, StoredAction::AddTag>) {
            a.tag = std::move(text);
          }
        },
        action->action);
  });
}

}  // namespace zarno::settings_view
