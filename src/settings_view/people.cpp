/*
 * Draws the people page and carries its edits to the service. Input handlers store what is typed
 * or picked in the shared `SettingsState`; the submitting ones mark the view busy and start a
 * coroutine that awaits the client. A successful answer replaces the stored members, or for a
 * rename the app's memberships, and then the view renders again. Rows are therefore rebuilt from
 * the service's answer, not from the change that was requested.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "src/engine/main_window.hpp"
#include "src/settings_view/controller.hpp"
#include "src/settings_view/inputs.hpp"
#include "src/settings_view/page_text.hpp"
#include "src/settings_view/records.hpp"

namespace zarno::settings_view {
namespace {

// One change to the workspace's members; every one answers with the members after it.
struct PeopleChange {
  enum class Kind { invite, role, remove } kind;
  // The member changed, or the address invited.
  std::string who;
  // The role to give; a removal leaves it empty, and it is not read then.
  std::string role;
};

// Takes the change by value so its strings live in the coroutine frame across the await. The typed
// address is cleared and the dialog closed here only once an invitation succeeds, not when a role
// change or removal does.
async::Task<void> people_task(std::shared_ptr<SettingsView> view, PeopleChange change) {
  const auto client = view->client();
  const bool invite = change.kind == PeopleChange::Kind::invite;
  auto reply = invite ? co_await client.invite_person(std::move(change.who), std::move(change.role))
               : change.kind == PeopleChange::Kind::role
                   ? co_await client.change_role(std::move(change.who), std::move(change.role))
                   : co_await client.remove_person(std::move(change.who));
  if (!reply) {
    view->fail(reply.error());
    co_return;
  }
  view->with_state([&](SettingsState& state) {
    if (invite) {
      state.invite_email.clear();
      state.invite_open = false;
    }
    // Members and `you` are replaced in the same state access, since `render_people` matches one
    // against the other to mark the reader's own row.
    state.people = std::move(reply->people);
    state.you = std::move(reply->you);
    state.busy = false;
  });
  view->render();
}

// A refusal goes to `rename_error` rather than through `fail`, and the typed name is left in
// place.
async::Task<void> rename_task(std::shared_ptr<SettingsView> view, std::string name) {
  auto reply = co_await view->client().rename_workspace(std::move(name));
  if (!reply) {
    view->with_state([&](SettingsState& state) {
      state.rename_error = reply.error().text();
      state.busy = false;
      // Dropped on failure, or a later successful rename would still trigger the escape.
      state.escape_when_saved = false;
    });
    view->render();
    co_return;
  }
  const auto& app = view->app();
  const auto selected = app->selected.get();
  // Looks the selected workspace up again by id to pick up its new name; stays empty when nothing
  // was selected or the answer no longer lists it. The match is copied out before the list it
  // points into is moved away.
  std::optional<server::api::MemberOf> found;
  if (selected) {
    const auto at = std::ranges::find_if(reply->workspaces,
                                         [&](const auto& m) { return m.id == selected->id; });
    if (at != reply->workspaces.end()) found = *at;
  }
  app->selected.set(std::move(found));
  app->memberships.set(std::move(reply->workspaces));
  // Reads and resets the escape request in one step, so it is acted on once, after the new name is
  // rendered.
  const bool escape = view->with_state([](SettingsState& state) {
    state.typed_workspace_name.reset();
    state.rename_error.clear();
    state.busy = false;
    return std::exchange(state.escape_when_saved, false);
  });
  view->render();
  if (auto main = app->main_view()) main->render_palette();
  if (escape) view->escape();
}

}  // namespace

void SettingsView::render_people() {
  const auto memberships = app_->memberships.get();
  const bool admin = app_->workspace_admin();
  std::vector<Pick> workspaces;
  workspaces.reserve(memberships.size());
  for (const auto& member : memberships) workspaces.push_back({member.id, member.name});
  const auto state = snapshot();
  std::vector<PersonRow> rows;
  rows.reserve(state.people.size());
  for (const auto& person : state.people) {
    // The owner's row is never editable, even for an admin; a non-admin gets no editable row at
    // all. A state other than "invited" shows as no words.
    rows.push_back({.person = person.person,
                    .email = person.email,
                    .initials = people::initials(person.email),
                    .role_label = std::string(people::role_label(person.role)),
                    .state = person.state == "invited" ? "Invited" : "",
                    .you = person.person == state.you,
                    .editable = person.role != server::Role::owner && admin});
  }
  // Without a hosted workspace the service keeps neither a workspace name nor people.
  handle_.set_input(input::people_kept.index, json::Value(!memberships.empty()));
  handle_.set_list(input::workspaces.index, into_values(workspaces));
  handle_.set_list(input::people_rows.index, into_values(rows));
}

void SettingsView::workspace_selected(std::string id) {
  if (auto main = app_->main_view()) main->switch_workspace(std::move(id));
}

// Renders only when there was an error to remove: the first edit after a refusal clears it and
// redraws, the next finds it empty and does not.
void SettingsView::workspace_name_changed(std::string text) {
  const bool answered = with_state([&](SettingsState& state) {
    state.typed_workspace_name = std::move(text);
    return !std::exchange(state.rename_error, std::string()).empty();
  });
  if (answered) render();
}

void SettingsView::rename_workspace() {
  auto name = with_state(
      [](SettingsState& state) { return state.typed_workspace_name.value_or(std::string()); });
  mark_busy();
  // The lambda borrows the local `name`, so `start` must call it before this function returns; the
  // task then owns the string.
  start([&](std::shared_ptr<SettingsView> view) {
    return rename_task(std::move(view), std::move(name));
  });
}

void SettingsView::open_invite() {
  // The dialog speaks only of its own invitation: an earlier page error is not its own.
  with_state([](SettingsState& state) {
    state.invite_open = true;
    state.error.clear();
  });
  render();
}

// Discards the typed address but keeps the chosen role for the next time the dialog opens.
void SettingsView::close_invite() {
  with_state([](SettingsState& state) {
    state.invite_open = false;
    state.invite_email.clear();
    state.error.clear();
  });
  render();
}

void SettingsView::invite_email_changed(std::string text) {
  with_state([&](SettingsState& state) { state.invite_email = std::move(text); });
}

void SettingsView::invite_role_selected(std::string role) {
  with_state([&](SettingsState& state) { state.invite_role = std::move(role); });
}

void SettingsView::invite_person() {
  // Copies the fields instead of moving them out, so the state still holds the address if the
  // service refuses.
  auto [email, role] = with_state(
      [](SettingsState& state) { return std::pair(state.invite_email, state.invite_role); });
  mark_busy();
  start([&](std::shared_ptr<SettingsView> view) {
    return people_task(std::move(view),
                       {PeopleChange::Kind::invite, std::move(email), std::move(role)});
  });
}

void SettingsView::person_role_selected(std::string person, std::string role) {
  mark_busy();
  start([&](std::shared_ptr<SettingsView> view) {
    return people_task(std::move(view),
                       {PeopleChange::Kind::role, std::move(person), std::move(role)});
  });
}

void SettingsView::remove_person(std::string person) {
  mark_busy();
  start([&](std::shared_ptr<SettingsView> view) {
    return people_task(std::move(view), {PeopleChange::Kind::remove, std::move(person), {}});
  });
}

}  // namespace zarno::settings_view
