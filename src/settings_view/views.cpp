#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/async/time.hpp"
#include "platform/src/log.hpp"
#include "platform/src/text.hpp"
#include "src/engine/main_window.hpp"
#include "src/settings_view/controller.hpp"
#include "src/settings_view/inputs.hpp"
#include "src/settings_view/page_text.hpp"
#include "src/settings_view/records.hpp"

namespace zarno::settings_view {
namespace {

// One change of the workflow; every one answers with the whole workflow after it.
struct WorkflowChange {
  enum class Kind {
    add_view,
    rename_view,
    remove_view,
    add_space,
    rename_space,
    remove_space
  } kind;
  // The view or space changed, or the space that receives a new view.
  std::string name;
  std::string label;
  // For a rename, what the main window needs to follow it: the renamed view's place among the
  // workflow's views, and the workflow as it was before a space's rename.
  std::optional<std::size_t> position;
  std::optional<model::WorkflowResponse> before;
  // For a removal, the control that takes the keyboard once the removed row's buttons are gone,
  // and the row it lies in.
  std::optional<std::pair<std::string_view, std::optional<std::string>>> refocus;
};

// Where the keyboard goes when a view is removed: its space's new-view field. A removal asks
// nothing, so the keyboard must not land on another row's Remove, where one more Enter would
// take that view as well.
std::pair<std::string_view, std::optional<std::string>> after_view_removed(
    const model::WorkflowResponse& workflow, std::string_view name) {
  const auto removed = std::ranges::find(workflow.views, name, &model::WorkflowViewResponse::name);
  if (removed == workflow.views.end()) return {"new-space-phone", std::nullopt};
  return {"new-view", removed->space};
}

// Tells the open main window how a rename ended, so that it stays on the renamed view or space.
void follow_rename(app::App& app, const WorkflowChange& change,
                   const model::WorkflowResponse* after) {
  using Kind = WorkflowChange::Kind;
  auto main = app.main_view();
  if (!main) return;
  const auto* before = change.before ? &*change.before : nullptr;
  if (change.kind == Kind::rename_view) {
    if (after != nullptr && change.position && *change.position < after->views.size()) {
      main->track_view_rename(std::pair<std::string, std::optional<std::string>>{
          change.name, after->views[*change.position].name});
    } else {
      main->track_view_rename(std::nullopt);
    }
  } else if (change.kind == Kind::rename_space) {
    if (after != nullptr) {
      main->track_space_rename(change.name, before, after);
    } else {
      main->cancel_space_rename();
    }
  }
}

// How long a change of the workflow waits at most for the device's copy to show it, and how
// often the copy is read meanwhile.
constexpr auto kCopyWait = std::chrono::seconds(5);
constexpr auto kCopyLook = std::chrono::milliseconds(40);

// Reads the workflow as both windows read it, from the device's copy while that copy answers,
// until it is the one the service answered a change with. The change is made on the hosted
// workspace and reaches the copy a moment later; a read of the copy in between gives the names
// before the change, which would otherwise replace the new ones on the page and take away the
// row that the keyboard goes back to.
async::Task<void> until_copy_shows(client::Client client, const model::WorkflowResponse& changed) {
  while (true) {
    auto read = co_await client.request<model::WorkflowResponse>("/workflow", client::Method::get);
    if (!read || *read == changed) co_return;
    co_await async::sleep(kCopyLook);
  }
}

async::Task<void> workflow_task(std::shared_ptr<SettingsView> view, WorkflowChange change) {
  using Kind = WorkflowChange::Kind;
  const auto client = view->client();
  client::ApiResult<model::WorkflowResponse> reply;
  switch (change.kind) {
    case Kind::add_view:
      reply = co_await client.add_view({.label = change.label, .space = change.name});
      break;
    case Kind::rename_view:
      reply = co_await client.rename_view(change.name, {.label = change.label, .space = {}});
      break;
    case Kind::remove_view: reply = co_await client.delete_view(change.name); break;
    case Kind::add_space: reply = co_await client.add_space({.label = change.label}); break;
    case Kind::rename_space:
      reply = co_await client.rename_space(change.name, {.label = change.label});
      break;
    case Kind::remove_space: reply = co_await client.delete_space(change.name); break;
  }
  if (!reply) {
    follow_rename(*view->app(), change, nullptr);
    view->fail(reply.error());
    // A refused removal leaves its row where it was, with the reason under it: the keyboard goes
    // back to the Remove it pressed, which went still while the service was asked.
    if (change.kind == Kind::remove_view) view->focus_on("view-remove-phone", change.name);
    if (change.kind == Kind::remove_space) view->focus_on("space-remove", change.name);
    co_return;
  }
  // Any read of the workflow that leaves from here on finds the change, and one that left before
  // is not kept over it (the cache's stamp moves on below).
  if (!co_await async::timeout(kCopyWait, until_copy_shows(client, *reply))) {
    log::warn("settings", "the device's copy does not show the workflow's change yet");
  }
  follow_rename(*view->app(), change, &*reply);
  // A renamed view or space may come back under a new name: the keyboard goes back to the pencil
  // at the same place, so that one can go on from there.
  if (change.kind == Kind::rename_view && change.position &&
      *change.position < reply->views.size()) {
    change.refocus = {"view-rename-phone", reply->views[*change.position].name};
  }
  if (change.kind == Kind::rename_space && change.before) {
    const auto& spaces = change.before->spaces;
    const auto at = static_cast<std::size_t>(
        std::ranges::find(spaces, change.name, &model::WorkflowSpaceResponse::name) -
        spaces.begin());
    if (at < reply->spaces.size()) change.refocus = {"space-rename", reply->spaces[at].name};
  }
  view->app()->workflow.set(*std::move(reply));
  if (change.kind == Kind::remove_space) {
    // The service may have moved the start space off the removed one.
    auto start = co_await client.start_space();
    view->app()->start_space.set(start ? *std::move(start) : std::nullopt);
  }
  view->with_state([&](SettingsState& state) {
    switch (change.kind) {
      case Kind::add_view: state.new_views.erase(change.name); break;
      case Kind::add_space: state.new_space.clear(); break;
      case Kind::rename_view: state.view_rename.reset(); break;
      case Kind::rename_space: state.space_rename.reset(); break;
      default: break;
    }
  });
  view->done();
  if (change.refocus) view->focus_on(change.refocus->first, change.refocus->second);
}

async::Task<void> start_space_task(std::shared_ptr<SettingsView> view, std::string name) {
  json::Object body;
  body["start_space"] = name == "main" ? json::Value(nullptr) : json::Value(name);
  auto stored = co_await view->client().request<server::bucket::Settings>(
      "/settings", client::Method::put, json::Value(std::move(body)), true);
  if (!stored) {
    view->fail(stored.error());
    co_return;
  }
  view->app()->start_space.set(std::move(stored->start_space));
  view->done();
}

}  // namespace

void SettingsView::render_views() {
  copy_forms_soon();
  const auto workflow = app_->workflow.get();
  const auto start_space = app_->start_space.get();
  const auto err = [](const SettingsState& state, std::string_view key) {
    return views::error_for(key, state.error_key, state.error);
  };
  // Nothing is offered to add while the server is known to be away.
  const bool reachable = app_->sync_status.get().reachable != false;
  with_state([&](SettingsState& state) {
    const auto set = [&](ravu::ui::InputSlot slot, json::Value value) {
      handle_.set_input(slot.index, std::move(value));
    };
    set(input::new_space, json::Value(std::string_view(state.new_space)));
    set(input::can_add_space,
        json::Value(reachable && !state.busy && !platform::text::is_blank(state.new_space)));
    set(input::new_space_error, json::Value(err(state, "new-space")));
    set(input::start_space_error, json::Value(err(state, "start-space")));
    set(input::start_space, json::Value(start_space.value_or("main")));
    set(input::start_space_shown,
        json::Value(!app_->memberships.get().empty() && workflow && workflow->spaces.size() >= 2));
    std::vector<Pick> picks;
    std::vector<Space> spaces;
    if (workflow) {
      for (const auto& space : workflow->spaces) {
        picks.push_back({space.name, space.label});
        const bool renaming = state.space_rename && state.space_rename->name == space.name;
        std::vector<const model::WorkflowViewResponse*> members;
        for (const auto& v : workflow->views) {
          if (v.space == space.name) members.push_back(&v);
        }
        std::vector<ViewRow> rows;
        for (std::size_t at = 0; at < members.size(); ++at) {
          const auto& v = *members[at];
          const bool in_dialog = state.view_rename && state.view_rename->name == v.name;
          rows.push_back({.edge = at + 1 < members.size() ? "bottom" : "none",
                          .name = v.name,
                          .label = v.label,
                          .glyph = views::glyph(v.icon),
                          .tint = views::tint(v.name),
                          .editable = at > 0,
                          .error = in_dialog ? std::string() : err(state, v.name)});
        }
        const auto draft = state.new_views.find(space.name);
        const std::string new_view = draft == state.new_views.end() ? "" : draft->second;
        spaces.push_back(
            {.name = space.name,
             .label = space.label,
             .heading = workflow->spaces.size() != 1,
             .editable = space.name != "main",
             .renaming = renaming,
             .draft = renaming ? state.space_rename->draft : space.label,
             .error = err(state, "space:" + space.name),
             .views = std::move(rows),
             .new_view = new_view,
             .add_error = err(state, "new-view:" + space.name),
             .can_add = reachable && !state.busy && !platform::text::is_blank(new_view)});
      }
    }
    handle_.set_list(input::start_spaces.index, into_values(picks));
    // The dialog steps aside while the question whether to drop its name is open, and comes back
    // with it on "Keep editing".
    set(input::view_rename_open, json::Value(state.view_rename && !state.discard_open));
    set(input::view_draft,
        json::Value(state.view_rename ? std::string_view(state.view_rename->draft) : ""));
    set(input::view_rename_error,
        json::Value(state.view_rename ? err(state, state.view_rename->name) : std::string()));
    handle_.set_list(input::spaces.index, into_values(spaces));
  });
}

namespace {

// Stores the control that the change's failure belongs to, starts the change and its task. With
// the server away nothing is sent, and the control says why; `before` runs only for a change
// that goes.
template <class Make, class Before = void (*)()>
void start_change(SettingsView& view, std::string key, Make make, Before before = [] {}) {
  view.with_state([&](SettingsState& state) {
    state.error_key = std::move(key);
    state.views_target = state.error_key;
  });
  if (view.refused_while_away()) return;
  before();
  view.mark_busy();
  view.start(std::move(make));
}

}  // namespace

void SettingsView::rename_view(std::string_view name) {
  const auto workflow = app_->workflow.get();
  std::optional<Relabel> rename;
  if (workflow) {
    for (const auto& v : workflow->views) {
      if (v.name == name) rename = Relabel{v.name, v.label};
    }
  }
  with_state([&](SettingsState& state) { state.view_rename = std::move(rename); });
  render_views();
}

void SettingsView::view_label_changed(std::string text) {
  with_state([&](SettingsState& state) {
    if (state.view_rename) state.view_rename->draft = std::move(text);
  });
  render_views();
}

void SettingsView::cancel_rename_view() {
  with_state([](SettingsState& state) { state.view_rename.reset(); });
  render_views();
}

void SettingsView::save_view() {
  auto rename = with_state([](SettingsState& state) { return state.view_rename; });
  if (!rename) return;
  WorkflowChange change{WorkflowChange::Kind::rename_view, rename->name, rename->draft};
  if (const auto workflow = app_->workflow.get()) {
    const auto found =
        std::ranges::find(workflow->views, rename->name, &model::WorkflowViewResponse::name);
    if (found != workflow->views.end()) {
      change.position = static_cast<std::size_t>(found - workflow->views.begin());
    }
  }
  start_change(
      *this, rename->name,
      [&](std::shared_ptr<SettingsView> view) {
        return workflow_task(std::move(view), std::move(change));
      },
      [&] {
        // Until the reply, the main window holds on to the view it may be showing.
        if (auto main = app_->main_view()) {
          main->track_view_rename(
              std::pair<std::string, std::optional<std::string>>{rename->name, std::nullopt});
        }
      });
}

void SettingsView::remove_view(std::string name) {
  start_change(*this, name, [&](std::shared_ptr<SettingsView> view) {
    WorkflowChange change{WorkflowChange::Kind::remove_view, name, {}};
    if (const auto workflow = app_->workflow.get()) {
      change.refocus = after_view_removed(*workflow, name);
    }
    return workflow_task(std::move(view), std::move(change));
  });
}

void SettingsView::new_view_changed(std::string space, std::string text) {
  with_state([&](SettingsState& state) { state.new_views[std::move(space)] = std::move(text); });
  render_views();
}

void SettingsView::add_view(std::string space) {
  const auto label = with_state([&](SettingsState& state) {
    const auto draft = state.new_views.find(space);
    return draft == state.new_views.end() ? std::string() : draft->second;
  });
  start_change(*this, "new-view:" + space, [&](std::shared_ptr<SettingsView> view) {
    return workflow_task(std::move(view), {WorkflowChange::Kind::add_view, space, label});
  });
}

void SettingsView::new_space_changed(std::string text) {
  with_state([&](SettingsState& state) { state.new_space = std::move(text); });
  render_views();
}

void SettingsView::add_space() {
  const auto label = with_state([](SettingsState& state) { return state.new_space; });
  start_change(*this, "new-space", [&](std::shared_ptr<SettingsView> view) {
    return workflow_task(std::move(view), {WorkflowChange::Kind::add_space, {}, label});
  });
}

void SettingsView::rename_space(std::string_view name) {
  const auto workflow = app_->workflow.get();
  std::optional<Relabel> rename;
  if (workflow) {
    for (const auto& space : workflow->spaces) {
      if (space.name == name) rename = Relabel{space.name, space.label};
    }
  }
  with_state([&](SettingsState& state) { state.space_rename = std::move(rename); });
  render_views();
}

void SettingsView::space_label_changed(std::string text) {
  with_state([&](SettingsState& state) {
    if (state.space_rename) state.space_rename->draft = std::move(text);
  });
  render_views();
}

void SettingsView::cancel_rename_space() {
  const auto closed =
      with_state([](SettingsState& state) { return std::exchange(state.space_rename, {}); });
  render_views();
  // The field goes with the rename: the keyboard goes back to the pencil that opened it.
  if (closed) focus_on("space-rename", closed->name);
}

void SettingsView::save_space() {
  auto rename = with_state([](SettingsState& state) { return state.space_rename; });
  if (!rename) return;
  WorkflowChange change{WorkflowChange::Kind::rename_space, rename->name, rename->draft};
  change.before = app_->workflow.get();
  start_change(
      *this, "space:" + rename->name,
      [&](std::shared_ptr<SettingsView> view) {
        return workflow_task(std::move(view), std::move(change));
      },
      [&] {
        if (auto main = app_->main_view()) {
          main->track_space_rename(rename->name, change.before ? &*change.before : nullptr,
                                   nullptr);
        }
      });
}

void SettingsView::remove_space(std::string name) {
  start_change(*this, "space:" + name, [&](std::shared_ptr<SettingsView> view) {
    WorkflowChange change{WorkflowChange::Kind::remove_space, name, {}};
    // The keyboard goes to the new-space field, for the reason a view's removal sends it to its
    // space's new-view field.
    change.refocus = {"new-space-phone", std::nullopt};
    return workflow_task(std::move(view), std::move(change));
  });
}

void SettingsView::start_space_selected(std::string name) {
  // The choice stays live while a save runs, so as not to drop the keyboard; a pick made
  // meanwhile is let go, and the choice shows the saved space again.
  bool busy = false;
  with_state([&](const SettingsState& state) { busy = state.busy; });
  if (busy) {
    render_views();
    return;
  }
  start_change(*this, "start-space", [&](std::shared_ptr<SettingsView> view) {
    return start_space_task(std::move(view), std::move(name));
  });
}

}  // namespace zarno::settings_view
