/*
 * Builds the switch rows of two lists from the workspace preferences, and turns a flipped switch
 * back into preferences that are saved through the client. Rendering takes the held settings and
 * the app's workflow through view_switches into the two list inputs. A toggle or a click on a row
 * ends in toggle_view, which puts the new preferences into the state, renders, and only then
 * starts update_settings to send them. That coroutine restores the old preferences if saving fails
 * and otherwise adopts the settings that came back. Both lists share this path and differ only in
 * the preference key and the input slot.
 */
#include "src/settings_view/notifications.hpp"

#include <algorithm>
#include <array>
#include <format>
#include <utility>

#include "model/src/workflow.hpp"
#include "server/src/workspaces/notification_views.hpp"
#include "src/settings_view/controller.hpp"
#include "src/settings_view/inputs.hpp"

namespace zarno::settings_view {
namespace {

// Keyed by a view's name, not its label, so relabelling a view keeps its colour. A name without an
// entry gets coral from dot().
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> dots{{
    {"inbox", "tile-solid.blue"},
    {"reading", "tile-solid.orange"},
    {"records", "tile-solid.green"},
    {"requests", "tile-solid.slate"},
}};

std::string_view dot(std::string_view view) {
  const auto found =
      std::ranges::find(dots, view, &std::pair<std::string_view, std::string_view>::first);
  return found == dots.end() ? "tile-solid.coral" : found->second;
}

std::vector<std::string> names_of(const std::optional<model::WorkflowResponse>& workflow) {
  std::vector<std::string> names;
  if (!workflow) return names;
  for (const auto& view : workflow->views) names.push_back(view.name);
  return names;
}

// These are member names inside the stored preferences: with another spelling, choices already
// saved would no longer be found. update_settings also compares against notify_key to pick the
// list that gets the keyboard back.
constexpr std::string_view notify_key = "notify_views";
constexpr std::string_view badge_key = "badge_views";

}  // namespace

std::vector<ViewSwitch> view_switches(const std::optional<server::bucket::Settings>& settings,
                                      const std::optional<model::WorkflowResponse>& workflow,
                                      std::string_view key) {
  std::vector<ViewSwitch> rows;
  if (!settings || !workflow) return rows;
  const auto chosen = server::chosen_views(settings->prefs, key, names_of(workflow));
  for (const auto& view : workflow->views) {
    std::optional<std::string_view> space_label;
    // A view in no space, in "main", or in a space the workflow does not list leaves space_label
    // unset.
    if (view.space && *view.space != "main") {
      const auto space =
          std::ranges::find(workflow->spaces, *view.space, &model::WorkflowSpaceResponse::name);
      if (space != workflow->spaces.end()) space_label = space->label;
    }
    rows.push_back({.name = view.name,
                    .label = model::view_label(space_label, view.label),
                    .on = std::ranges::contains(chosen, view.name),
                    .dot = std::string(dot(view.name)),
                    .edge = rows.empty() ? "" : "top"});
  }
  return rows;
}

json::Value with_view_chosen(json::Value prefs, std::string_view key,
                             const std::vector<std::string>& view_names, std::string_view view,
                             bool on) {
  auto chosen = server::chosen_views(prefs, key, view_names);
  // Removing the view before adding it prevents duplicates: with inbox and reading chosen,
  // switching inbox on again gives reading, inbox.
  std::erase(chosen, view);
  if (on) chosen.emplace_back(view);
  json::Array list;
  for (auto& name : chosen) list.emplace_back(std::move(name));
  // Preferences that are null or otherwise not an object are replaced, since the key can only be
  // set on an object. The chosen views were read above, before this can happen.
  if (!prefs.is_object()) prefs = json::Object();
  prefs.get_object()[key] = std::move(list);
  return prefs;
}

void SettingsView::render_notifications() {
  const auto workflow = app_->workflow.get();
  // Both lists are built in one with_state call, so they show the same settings.
  auto [notify, badge] = with_state([&](SettingsState& state) {
    return std::pair(view_switches(state.settings, workflow, notify_key),
                     view_switches(state.settings, workflow, badge_key));
  });
  handle_.set_list(input::notify_views.index, into_values(notify));
  handle_.set_list(input::badge_views.index, into_values(badge));
}

void SettingsView::notify_view_toggled(std::string_view view, bool on) {
  toggle_view(notify_key, view, on);
}

void SettingsView::badge_view_toggled(std::string_view view, bool on) {
  toggle_view(badge_key, view, on);
}

void SettingsView::notify_view_activated(std::string_view view) {
  activate_view(input::notify_views, notify_key, view);
}

void SettingsView::badge_view_activated(std::string_view view) {
  activate_view(input::badge_views, badge_key, view);
}

// A click on a row carries no new value, so the opposite of what the row shows is taken from the
// list input, not from the state. A view that is not listed counts as off and is switched on.
void SettingsView::activate_view(ravu::ui::InputSlot rows, std::string_view key,
                                 std::string_view view) {
  bool on_now = false;
  for (const auto& row : handle_.list(rows.index)) {
    if (auto shown = view_switch_from_value(row); shown && shown->name == view && shown->on) {
      on_now = true;
    }
  }
  toggle_view(key, view, !on_now);
}

void SettingsView::toggle_view(std::string_view key, std::string_view view, bool on) {
  // The switches rest while the server is away, and so does a click on their rows: nothing is
  // sent that could only fail.
  if (refused_while_away()) return;
  auto held = with_state([](SettingsState& state) -> std::optional<json::Value> {
    if (!state.settings) return std::nullopt;
    return state.settings->prefs;
  });
  if (!held) return;
  auto prefs = with_view_chosen(*held, key, app_->view_names(), view, on);
  // The settings are checked again because the state was let go after the first look. The exchange
  // hands back the preferences to restore should saving fail.
  auto previous = with_state([&](SettingsState& state) -> std::optional<json::Value> {
    if (!state.settings) return std::nullopt;
    auto before = std::exchange(state.settings->prefs, prefs);
    state.busy = true;
    state.error.clear();
    ++state.generation;
    return before;
  });
  if (!previous) return;
  render();
  // The key and view are borrowed from the caller, so the task gets its own strings. They are
  // moved into the coroutine's by-value parameters, which live as long as it runs.
  start([prefs = std::move(prefs), previous = *std::move(previous), key = std::string(key),
         name = std::string(view)](std::shared_ptr<SettingsView> held) mutable {
    return update_settings(std::move(held), std::move(prefs), std::move(previous), std::move(key),
                           std::move(name));
  });
}

async::Task<void> SettingsView::update_settings(std::shared_ptr<SettingsView> view,
                                                json::Value prefs, json::Value previous,
                                                std::string key, std::string name) {
  auto saved = co_await view->client().update_settings(std::move(prefs));
  if (!saved) {
    // Only the preferences go back; the other settings stay as they are now.
    view->with_state([&](SettingsState& state) {
      if (state.settings) state.settings->prefs = std::move(previous);
    });
    view->fail(saved.error());
  } else {
    view->with_state([&](SettingsState& state) {
      // Copied before the next line moves the whole answer away.
      state.pending_prefs = saved->prefs;
      state.settings = *std::move(saved);
    });
    view->app_->settings.set(view->snapshot().settings);
    view->done();
  }
  // The switches rest while the change is saved, which takes the keyboard from the one that was
  // switched; it goes back to it, so that the next key carries on from there.
  const bool phone = view->with_state([](SettingsState& state) { return state.phone_form; });
  // Reached after success and failure alike. For badge_key on a phone the group is
  // "badge-view-phone", and the view's name picks the row in it.
  view->focus_on(
      std::format("{}-view-{}", key == notify_key ? "notify" : "badge", phone ? "phone" : "desk"),
      name);
}

}  // namespace zarno::settings_view
