#include "src/settings_view/controller.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

#include "platform/src/log.hpp"
#include "server/src/workspaces/ids.hpp"
#include "src/compose_view/compose_view.hpp"
#include "src/compose_view/window_ops.hpp"
#include "src/main_view/approval/approval.hpp"
#include "src/main_view/controller.hpp"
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
  if (auto main = parts.app->main_view()) phone = main->state()->phone;
  auto app = parts.app;
  auto view = std::make_shared<SettingsView>(std::move(parts), fresh_state(phone));
  app->settings_window.set(view);
  auto seed = app->settings_seed.with(
      [](SettingsSeed& pending) { return std::exchange(pending, seed::Plain{}); });
  view->apply_seed(seed);
  view->refresh();
  return view;
}

std::expected<void, std::string> show(app::App& app, SettingsSeed seed) {
  auto focused = app.settings_window.with(
      [&](std::weak_ptr<SettingsView>& slot) -> std::optional<std::expected<void, std::string>> {
        auto view = slot.lock();
        if (!view) return std::nullopt;
        view->apply_seed(seed);
        if (auto focus = compose_view::window_ops()->focus("settings"); !focus) {
          return std::unexpected(focus.error().full());
        }
        return std::expected<void, std::string>{};
      });
  if (focused) return *focused;
  app.settings_seed.set(std::move(seed));
  return compose_view::create_window(app, "settings");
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
  // A name being changed is not thrown away: Escape saves a changed one, and the window closes
  // once the workspace has it.
  if (escape_rename()) return;
  // A question asked in a row is the innermost thing open: Escape answers it with Cancel, and
  // leaves the page and the window as they are.
  const auto [asked, on_account] = with_state([](SettingsState& state) {
    return std::pair(state.delete_asked.has_value(), state.account_form.has_value());
  });
  if (asked) {
    on_account ? cancel_remove_identity() : cancel_delete_rule();
    return;
  }
  const auto [form_open, changed] = with_state([](SettingsState& state) {
    const bool account_changed =
        state.account_form && *state.account_form != text::account_fields(state.editing_account);
    const bool rule_changed = state.rule_editor && state.rule_editor != state.rule_opened;
    return std::pair(state.account_form || state.rule_editor, account_changed || rule_changed);
  });
  // Saving an account form connects the account, and saving a rule sets it to work on arriving
  // mail, so Escape neither saves nor drops the changes: it asks.
  if (changed) {
    with_state([](SettingsState& state) { state.discard_open = true; });
    render();
    return;
  }
  if (form_open) {
    close_page();
    return;
  }
  escape_window();
}

void SettingsView::escape_window() {
  if (auto failed = close_window()) {
    with_state([&](SettingsState& state) {
      state.error = *std::move(failed);
      state.busy = false;
    });
    render();
  }
}

void SettingsView::keep_editing() {
  with_state([](SettingsState& state) { state.discard_open = false; });
  render();
}

void SettingsView::discard_changes() { close_page(); }

bool SettingsView::escape_rename() {
  const auto workflow = app_->workflow.get();
  // The name as the workflow holds it, to tell whether the draft changes it.
  const auto stored = [&](const auto& list, const Relabel& rename) {
    const auto found = std::ranges::find(list, rename.name, [](const auto& e) { return e.name; });
    return found == list.end() ? std::optional<std::string>() : found->label;
  };
  const auto [view, space] = with_state(
      [](SettingsState& state) { return std::pair(state.view_rename, state.space_rename); });
  const bool view_changed = view && (!workflow || stored(workflow->views, *view) != view->draft);
  const bool space_changed =
      space && (!workflow || stored(workflow->spaces, *space) != space->draft);
  if (view && !view_changed) cancel_rename_view();
  if (space && !space_changed) cancel_rename_space();
  if (!view_changed && !space_changed) return false;
  with_state([](SettingsState& state) { state.close_when_renamed = true; });
  view_changed ? save_view() : save_space();
  return true;
}

void SettingsView::close() {
  if (auto failed = close_window()) log::error("close settings", *failed);
}

std::optional<std::string> SettingsView::close_window() const {
  auto closed = compose_view::window_ops()->close("settings");
  if (!closed) return closed.error().full();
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
  const auto* node = ravu::ui::node_named(Settings::descriptor().nodes, name);
  if (node == nullptr) return;
  json::Object request;
  request["op"] = "focus";
  request["node"] = node->node;
  if (row) request["key"] = *row;
  handle_.queue_focus(std::move(request));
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

std::size_t SettingsView::waiting(std::optional<std::string_view> client) const {
  const auto pending =
      main_view::approval::pending(app_->assistant_activity.get(), server::now_ms());
  if (!client) return pending.size();
  return static_cast<std::size_t>(
      std::ranges::count(pending, *client, &client::AssistantActivity::client));
}

}  // namespace zarno::settings_view
