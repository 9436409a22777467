#include "src/settings_view/controller.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "platform/src/log.hpp"
#include "platform/src/text.hpp"
#include "server/src/workspaces/ids.hpp"
#include "src/engine/main_window.hpp"
#include "src/engine/window_ops.hpp"
#include "src/settings_view/view.hpp"

namespace zarno::settings_view {

SettingsView::SettingsView(Parts parts, SettingsState state)
    : app_(std::move(parts.app)),
      handle_(std::move(parts.handle)),
      window_(std::move(parts.window)),
      invoke_(std::move(parts.invoke)),
      application_(app_),
      runtime_(parts.runtime),
      state_(std::move(state)) {}

std::shared_ptr<SettingsView> SettingsView::open(Parts parts) {
  bool phone = false;
  if (auto main = parts.app->main_view()) phone = main->phone();
  auto app = parts.app;
  auto state = fresh_state(phone);
  if (auto draft = app->invite_draft.with(
          [](std::optional<InviteDraft>& kept) { return std::exchange(kept, std::nullopt); })) {
    state.invite_email = std::move(draft->email);
    state.invite_role = std::move(draft->role);
  }
  auto view = std::make_shared<SettingsView>(std::move(parts), std::move(state));
  app->settings_window.set(view);
  auto seed = app->settings_seed.with(
      [](SettingsSeed& pending) { return std::exchange(pending, seed::Plain{}); });
  view->apply_seed(seed);
  view->refresh();
  view->start([](std::shared_ptr<SettingsView> me) { return recover_forms(std::move(me)); });
  // The window's close button asks first when there are changes, so the window closes only when
  // told to.
  view->window_->hold_close(true);
  view->start([](std::shared_ptr<SettingsView> me) { return watch_close(me, me->window_); });
  return view;
}

void SettingsView::apply_seed(const SettingsSeed& seed) {
  if (std::holds_alternative<seed::Plain>(seed)) {
    render();
    return;
  }
  with_state([&](SettingsState& state) {
    reset_page(state);
    state.index_shown = false;
    if (const auto* rule = std::get_if<seed::Rule>(&seed)) {
      state.section = SectionId::rules;
      auto editor = text::rule_form(std::nullopt);
      editor.conditions.push_back(rule->condition);
      state.rule_opened = editor;
      state.rule_editor = std::move(editor);
      return;
    }
    state.section = SectionId::accounts;
    if (std::holds_alternative<seed::NewAccount>(seed)) {
      state.account_form = text::account_fields(std::nullopt);
    }
  });
  render();
}

void SettingsView::open_section(std::string_view key) {
  if (auto section = section_from_key(key)) open_section_key(*section);
}

void SettingsView::section_selected(const std::vector<std::string>& keys) {
  if (!keys.empty()) open_section(keys.front());
}

void SettingsView::open_section_key(SectionId section) {
  if (ask_before_leaving({.kind = Leaving::Kind::section, .section = section})) return;
  close_page();
  with_state([&](SettingsState& state) {
    state.index_shown = false;
    state.section = section;
  });
  render();
  switch (section) {
    case SectionId::assistants:
      with_state([](SettingsState& state) {
        state.activity.clear();
        state.activity_loaded = false;
      });
      load_assistants();
      break;
    case SectionId::rules:
      load_rules(with_state([](SettingsState& state) { return state.generation; }));
      break;
    case SectionId::storage: load_storage(); break;
    default: break;
  }
}

void SettingsView::back() {
  if (ask_before_leaving({.kind = Leaving::Kind::back})) return;
  const bool assistant_open = with_state([](SettingsState& state) {
    if (state.phone_form && !state.account_form && !state.rule_editor && !state.assistant_page) {
      state.index_shown = true;
    }
    return state.assistant_page.has_value();
  });
  close_page();
  if (assistant_open) reload_activity();
}

void SettingsView::escape() {
  // Escape in an open dialog is the dialog's own: it closes it and leaves the page and the window
  // as they are, for the next Escape.
  if (escape_dialog()) return;
  // What is typed on the page of spaces and views is not thrown away unasked, nor saved by Escape.
  if (escape_drafts()) return;
  // The workspace's name as typed is saved as its Enter would, and then Escape goes on.
  if (escape_workspace_name()) return;
  // A question asked in a row is the innermost thing open: Escape answers it with Cancel, and
  // leaves the page and the window as they are.
  const auto [asked, on_account] = with_state([](SettingsState& state) {
    return std::pair(state.delete_asked.has_value(), state.account_form.has_value());
  });
  if (asked) {
    on_account ? cancel_remove_identity() : cancel_delete_rule();
    return;
  }
  // So is the bar that asks before a rule is applied to the mail already stored: Escape is its
  // Cancel.
  if (with_state([](SettingsState& state) { return state.plan.has_value(); })) {
    cancel_plan();
    return;
  }
  const auto [form_open, changed] = with_state([](SettingsState& state) {
    return std::pair(state.account_form || state.rule_editor, form_changed(state));
  });
  // Saving an account form connects the account, and saving a rule sets it to work on arriving
  // mail, so Escape neither saves nor drops the changes: it asks.
  if (changed) {
    // Asked from the sidebar, Keep editing takes the keyboard back to the form, as after a click
    // there.
    const auto focused = handle_.focused();
    const auto* node =
        focused ? ravu::ui::node_descriptor(Settings::descriptor().nodes, *focused) : nullptr;
    const bool outside = node != nullptr && (node->id == "sections" || node->id == "me-card");
    with_state([&](SettingsState& state) {
      state.discard_open = true;
      state.asked_outside = outside;
    });
    render();
    return;
  }
  if (form_open) {
    close_page();
    return;
  }
  escape_window();
}

bool SettingsView::escape_dialog() {
  const auto workflow = app_->workflow.get();
  const auto [identity, identity_changed, rename, invite] = with_state([](SettingsState& state) {
    return std::tuple(state.identity_form.has_value(),
                      state.identity_form && state.identity_form != state.identity_opened,
                      state.view_rename, state.invite_open);
  });
  // Escape never adds or changes a sending address: an untouched dialog closes, and a changed
  // one asks whether to drop what was typed, as the account form does.
  if (identity) {
    if (!identity_changed) {
      cancel_identity();
      return true;
    }
    // The dialog comes back on Keep editing with the keyboard in the field it was in.
    const auto focused = handle_.focused();
    const auto* node =
        focused ? ravu::ui::node_descriptor(Settings::descriptor().nodes, *focused) : nullptr;
    with_state([&](SettingsState& state) {
      state.discard_open = true;
      state.identity_keyboard = node != nullptr ? node->id.value_or("") : std::string();
    });
    render();
    return true;
  }
  // A view's name is not changed by Escape: an untouched name closes the dialog, and a changed one
  // asks whether to drop it, as the identity dialog does.
  if (rename) {
    const auto stored = [&]() -> std::optional<std::string> {
      if (!workflow) return std::nullopt;
      const auto found =
          std::ranges::find(workflow->views, rename->name, &model::WorkflowViewResponse::name);
      return found == workflow->views.end() ? std::nullopt : std::optional(found->label);
    }();
    if (stored == rename->draft) {
      cancel_rename_view();
      return true;
    }
    with_state([](SettingsState& state) { state.discard_open = true; });
    render();
    return true;
  }
  // An invitation is not sent on Escape, since it mails someone; the address typed stays for
  // when the dialog opens again.
  if (invite) {
    with_state([](SettingsState& state) {
      state.invite_open = false;
      state.error.clear();
    });
    render();
    return true;
  }
  return false;
}

void SettingsView::escape_window() {
  // The address typed for an invitation, which Escape did not send, is kept for the next window.
  auto invite = with_state([](SettingsState& state) {
    return !platform::text::is_blank(state.invite_email)
               ? std::optional(InviteDraft{state.invite_email, state.invite_role})
               : std::nullopt;
  });
  if (invite) app_->invite_draft.set(std::move(invite));
  if (auto failed = close_window()) {
    with_state([&](SettingsState& state) {
      state.error = *std::move(failed);
      state.busy = false;
    });
    render();
  }
}

bool SettingsView::ask_before_leaving(Leaving leaving) {
  const bool asked = with_state([&](SettingsState& state) {
    const bool changed = form_changed(state) ||
                         (leaving.kind == Leaving::Kind::window &&
                          ((state.identity_form && state.identity_form != state.identity_opened) ||
                           (state.section == SectionId::views && new_drafts_typed(state))));
    if (changed && !state.discard_open) {
      state.discard_open = true;
      state.leaving = leaving;
    }
    return changed;
  });
  if (asked) render();
  return asked;
}

async::Task<void> SettingsView::watch_close(std::weak_ptr<SettingsView> held,
                                            std::shared_ptr<ravu::ui::NativeWindow> window) {
  while (co_await window->close_requested()) {
    auto view = held.lock();
    if (view && view->ask_before_leaving({.kind = Leaving::Kind::window})) continue;
    if (view) {
      view->close();
    } else {
      window->hold_close(false);
      if (auto closed = app::window_ops()->close("settings"); !closed) {
        log::error("close settings", closed.error().full());
      }
    }
  }
}

void SettingsView::keep_editing() {
  const auto back_to = with_state([](SettingsState& state) {
    state.discard_open = false;
    const bool away = std::exchange(state.leaving, std::nullopt).has_value() ||
                      std::exchange(state.asked_outside, false);
    return away ? state.worked_in : std::nullopt;
  });
  render();
  // After Escape in the form the keyboard returns with the question's closing; a click on Back
  // or on the sidebar, or Escape there, had taken it away first.
  if (back_to) {
    json::Object request;
    request["op"] = "focus";
    request["node"] = back_to->first;
    if (back_to->second) request["key"] = *back_to->second;
    handle_.queue_focus(std::move(request));
  }
}

void SettingsView::discard_changes() {
  // Discard goes on where the person was going; "Back" goes where Discard after Escape goes.
  const auto leaving = with_state([](SettingsState& state) {
    auto leaving = std::exchange(state.leaving, std::nullopt);
    if (leaving && leaving->kind == Leaving::Kind::section) reset_page(state);
    return leaving;
  });
  if (leaving && leaving->kind == Leaving::Kind::window) {
    close();
    return;
  }
  if (leaving && leaving->kind == Leaving::Kind::section) {
    open_section_key(leaving->section);
    return;
  }
  // The question stands in front of the identity dialog or of the page: dropping the changes
  // closes what it was asked over.
  // On the page of spaces and views it was asked, in Escape's order, over the Rename view dialog,
  // the new space and views typed, or a space's changed name: Discard puts back what was there.
  // The keyboard goes back to the pencil of the rename dropped. Over new names typed with no
  // rename open, the Escape was the window's own, and Discard finishes it.
  std::optional<std::pair<std::string_view, std::string>> pencil;
  bool closes = false;
  const auto [identity, on_views, account, rule, phone] = with_state([&](SettingsState& state) {
    state.discard_open = false;
    state.asked_outside = false;
    const bool on_page = state.section == SectionId::views && !state.identity_form;
    const bool typed = on_page && new_drafts_typed(state);
    if (on_page && state.view_rename) {
      pencil.emplace("view-rename-phone", std::exchange(state.view_rename, {})->name);
    } else if (typed) {
      state.new_space.clear();
      state.new_views.clear();
      closes = !state.space_rename;
    } else if (on_page && state.space_rename) {
      pencil.emplace("space-rename", std::exchange(state.space_rename, {})->name);
    }
    return std::tuple(
        state.identity_form.has_value(), on_page,
        state.editing_account ? std::optional(state.editing_account->name) : std::nullopt,
        state.rule_editor ? state.rule_editor->id : std::nullopt, state.phone_form);
  });
  if (identity) {
    cancel_identity();
    return;
  }
  if (closes) {
    escape_window();
    return;
  }
  // The fields stay, emptied or with their old names, with the keyboard where it was.
  if (on_views) {
    render();
    if (pencil) focus_on(pencil->first, pencil->second);
    return;
  }
  close_page();
  // The keyboard goes back to what opened the page: the account's row or the rule's Edit, and for
  // a new one the head's Add.
  if (account) {
    focus_list_row("accounts-phone", *account);
  } else if (rule) {
    focus_on("rule-edit-phone", *rule);
  } else {
    focus_on(phone ? "head-action-phone" : "head-action");
  }
}

bool SettingsView::escape_drafts() {
  const auto workflow = app_->workflow.get();
  const auto [on_page, space, typed] = with_state([](SettingsState& state) {
    return std::tuple(state.section == SectionId::views, state.space_rename,
                      new_drafts_typed(state));
  });
  // Drafts left on the page when another section opened are not sent from there.
  if (!on_page) return false;
  // A space or a view typed but not added is not made by Escape, nor thrown away unasked; nor is
  // a space's name changed: an untouched rename ends, and the window waits for the next Escape.
  const auto stored = [&]() -> std::optional<std::string> {
    if (!workflow || !space) return std::nullopt;
    const auto found =
        std::ranges::find(workflow->spaces, space->name, &model::WorkflowSpaceResponse::name);
    return found == workflow->spaces.end() ? std::nullopt : std::optional(found->label);
  }();
  const bool space_changed = space && stored != space->draft;
  if (!typed && space && !space_changed) {
    cancel_rename_space();
    return true;
  }
  if (!typed && !space_changed) return false;
  with_state([](SettingsState& state) { state.discard_open = true; });
  render();
  return true;
}

bool SettingsView::escape_workspace_name() {
  const auto selected = app_->selected.get();
  const bool changed = with_state([&](SettingsState& state) {
    const bool typed = state.section == SectionId::people && state.typed_workspace_name &&
                       *state.typed_workspace_name != (selected ? selected->name : std::string());
    if (typed) state.escape_when_saved = true;
    return typed;
  });
  if (changed) rename_workspace();
  return changed;
}

void SettingsView::close() {
  if (auto failed = close_window()) log::error("close settings", *failed);
}

std::optional<std::string> SettingsView::close_window() const {
  window_->hold_close(false);
  auto closed = app::window_ops()->close("settings");
  if (!closed) {
    window_->hold_close(true);
    return closed.error().full();
  }
  return std::nullopt;
}

void SettingsView::close_page() {
  with_state([](SettingsState& state) { reset_page(state); });
  render();
}

void SettingsView::mark_busy() {
  with_state([](SettingsState& state) {
    state.busy = true;
    ++state.generation;
    state.error.clear();
  });
  render();
}

void SettingsView::done() {
  with_state([](SettingsState& state) {
    state.busy = false;
    ++state.generation;
  });
  render();
  if (auto main = app_->main_view()) main->render();
}

void SettingsView::focus_on(std::string_view name, std::optional<std::string_view> row) const {
  handle_.focus_named(name, row);
}

void SettingsView::focus_list_row(std::string_view list, std::string_view key) const {
  const auto* node = ravu::ui::node_named(Settings::descriptor().nodes, list);
  if (node == nullptr) return;
  json::Object request;
  request["op"] = "focus";
  request["node"] = node->node;
  request["row"] = key;
  handle_.queue_focus(std::move(request));
}

void SettingsView::fail(std::string text) {
  with_state([&](SettingsState& state) {
    state.error = std::move(text);
    state.busy = false;
    state.escape_when_saved = false;
  });
  render();
}

void SettingsView::fail(const client::ApiError& error) {
  // With the server known to be away, its absence is the reason, in the words of the page's own
  // offline line, rather than the transport's bare "Request failed".
  if (error.is<client::ApiError::Message>() && app_->sync_status.get().reachable == false) {
    fail(std::string(kServerAway));
    return;
  }
  fail(error.text());
}

bool SettingsView::refused_while_away() {
  if (app_->sync_status.get().reachable != false) return false;
  fail(std::string(kServerAway));
  return true;
}

std::size_t SettingsView::waiting(std::optional<std::string_view> client) const {
  const auto pending = client::pending_requests(app_->assistant_activity.get(), server::now_ms());
  if (!client) return pending.size();
  return static_cast<std::size_t>(
      std::ranges::count(pending, *client, &client::AssistantActivity::client));
}

}  // namespace zarno::settings_view
