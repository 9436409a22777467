/*
 * Opens, edits, saves and removes the sending identities of an account. The form lives in the
 * shared SettingsState: edit_identity_now fills it, the change handlers write into it, and
 * save_identity copies it into a task that talks to the service. The tasks update the app's
 * identity list only after the service has agreed, and then clear the form or the question and
 * report through done. A failure goes to fail and leaves the form or question in place, except
 * when the last identity is kept, which also ends the question.
 */
#include <algorithm>
#include <optional>
#include <ranges>
#include <string>
#include <utility>

#include "platform/src/text.hpp"
#include "src/settings_view/account_lists.hpp"
#include "src/settings_view/controller.hpp"
#include "src/settings_view/neighbour.hpp"

namespace zarno::settings_view {
namespace {

// A trimmed text, none when nothing is left.
std::optional<std::string> given(std::string_view text) {
  const auto trimmed = platform::text::trim(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// An absent value turns into an explicit null in the patch. A signature of only spaces is trimmed
// to nothing by given, becomes nullopt, and is sent as null instead of as an empty text.
template <class T>
json::Patch<T> patch_of(std::optional<T> value) {
  return value ? json::Patch<T>(*std::move(value)) : json::Patch<T>::null();
}

// Both parameters are taken by value because the task goes on after its caller has returned: the
// shared pointer keeps the view alive across the wait, and the form is the task's own copy.
async::Task<void> save_identity_task(std::shared_ptr<SettingsView> view, IdentityForm form) {
  auto name = given(form.name);
  auto signature = given(form.signature);
  std::string email(platform::text::trim(form.email));
  const auto client = view->client();
  client::ApiResult<server::IdentityRecord> saved;
  // An id means that the identity is stored already and gets patched. Without one it is created
  // under the account noted when the dialog was opened.
  if (form.id) {
    saved = co_await client.patch_identity(*form.id,
                                           {.name = patch_of(std::move(name)),
                                            .email = json::Patch<std::string>(std::move(email)),
                                            .signature = patch_of(std::move(signature)),
                                            .is_default = json::Patch<bool>(form.is_default)});
  } else {
    saved = co_await client.create_identity(form.account, {.name = std::move(name),
                                                           .email = std::move(email),
                                                           .signature = std::move(signature),
                                                           .is_default = form.is_default});
  }
  // The form is not reset on this path, so what the user typed is still there for another try.
  if (!saved) {
    view->fail(saved.error());
    co_return;
  }
  view->app()->identities.with([&](auto& identities) { adopt_identity(identities, *saved); });
  view->with_state([](SettingsState& state) { state.identity_form.reset(); });
  view->done();
}

// An account sends as one identity at least: the service refuses to remove its last one. The
// account's identities are read afresh first, since another window or device may have added or
// removed one since this window last loaded them; the last one is kept with why, and the keyboard
// goes back to the Remove it came from.
async::Task<void> remove_identity_task(std::shared_ptr<SettingsView> view, std::string id) {
  // The stamp is taken before the request goes out, so that refresh can be told which state of the
  // list the answer was asked against.
  const auto known = view->app()->identities.stamp();
  auto current = co_await view->client().identities();
  if (!current) {
    view->fail(current.error());
    co_return;
  }
  const auto& fresh = current->identities;
  // If the fresh list no longer has the identity, last is false and the delete request still goes
  // out; its result decides what happens next.
  const auto asked = std::ranges::find(fresh, id, &server::IdentityRecord::id);
  const bool last =
      asked != fresh.end() &&
      std::ranges::count(fresh, asked->account, &server::IdentityRecord::account) == 1;
  view->app()->identities.refresh(known, fresh);
  if (last) {
    view->with_state([](SettingsState& state) { state.delete_asked.reset(); });
    view->fail("This is the account's only identity, so it can't be removed.");
    view->focus_on("identity-remove-phone", id);
    co_return;
  }
  auto removed = co_await view->client().delete_identity(id);
  if (!removed) {
    view->fail(removed.error());
    co_return;
  }
  const auto next = view->app()->identities.with([&](auto& identities) {
    const auto gone = std::ranges::find(identities, id, &server::IdentityRecord::id);
    std::optional<std::string> next;
    if (gone != identities.end()) {
      const auto account = gone->account;
      // The neighbour has to be found while the identity is still in the list, as its place
      // decides which one is next. The filter keeps to the same account, so the focus does not
      // jump to an identity of another one. If the identity is already gone from the list, next
      // stays empty and the focus goes to Add identity.
      next = neighbour(identities | std::views::filter([&](const auto& i) {
                         return i.account == account;
                       }) | std::views::transform(&server::IdentityRecord::id),
                       id);
    }
    std::erase_if(identities, [&](const auto& i) { return i.id == id; });
    return next;
  });
  view->with_state([](SettingsState& state) { state.delete_asked.reset(); });
  view->done();
  // The row went with its question: the keyboard stays with the account's identities, on the
  // next one's Remove, or on Add identity when none is left.
  if (next) {
    view->focus_on("identity-remove-phone", *next);
  } else {
    view->focus_on("add-identity-phone");
  }
}

}  // namespace

void SettingsView::edit_identity_now(std::string_view id) {
  const auto account = with_state([](SettingsState& state) {
    return state.editing_account ? state.editing_account->name : std::string();
  });
  const auto stored = app_->identities.with([&](auto& identities) {
    std::optional<server::IdentityRecord> found;
    const auto at = std::ranges::find_if(identities, [&](const auto& i) { return i.id == id; });
    if (at != identities.end()) found = *at;
    return found;
  });
  // An id that matches no stored identity, such as the word new, leaves the form blank and without
  // an id.
  IdentityForm form{.account = account};
  if (stored) {
    form.name = stored->name.value_or("");
    form.email = stored->email;
    form.signature = stored->signature.value_or("");
    form.id = stored->id;
    form.is_default = stored->is_default;
  }
  // A new dialog starts without the reason for an earlier refusal.
  with_state([&](SettingsState& state) {
    state.error.clear();
    state.identity_keyboard.clear();
    // identity_opened gets its copy first, because the next line moves form away. It keeps the
    // values as the dialog opened, while identity_form follows the typing.
    state.identity_opened = form;
    state.identity_form = std::move(form);
  });
  with_state([](SettingsState& state) { state.delete_asked.reset(); });
  render();
}

void SettingsView::identity_field_changed(Action field, std::string text) {
  with_state([&](SettingsState& state) {
    // Text that arrives after the dialog has closed is dropped and does not bring the form back.
    if (!state.identity_form) return;
    auto& form = *state.identity_form;
    if (field == Action::identity_name_changed) {
      form.name = std::move(text);
    } else if (field == Action::identity_email_changed) {
      form.email = std::move(text);
    } else if (field == Action::identity_signature_changed) {
      form.signature = std::move(text);
    }
  });
  render_accounts();
}

void SettingsView::identity_default_toggled(bool on) {
  with_state([&](SettingsState& state) {
    if (state.identity_form) state.identity_form->is_default = on;
  });
  render_accounts();
}

void SettingsView::cancel_identity() {
  // What the dialog was refused goes with it.
  with_state([](SettingsState& state) {
    state.error.clear();
    state.identity_form.reset();
    state.identity_opened.reset();
  });
  render();
}

void SettingsView::save_identity() {
  auto form = with_state([](SettingsState& state) { return state.identity_form; });
  if (!form) return;
  // This check comes before mark_busy, so a blank address is refused without a task being started.
  if (platform::text::is_blank(form->email)) {
    fail("An email address is required.");
    return;
  }
  mark_busy();
  // The lambda refers to the local form and moves out of it, so start has to call it before this
  // method returns, and only once. The task then owns the form.
  start([&](std::shared_ptr<SettingsView> view) {
    return save_identity_task(std::move(view), *std::move(form));
  });
}

void SettingsView::ask_remove_identity(std::string id) {
  with_state([&](SettingsState& state) { state.delete_asked = std::move(id); });
  render();
}

void SettingsView::cancel_remove_identity() {
  // The exchange reads and clears the question in one step. Drawing comes next, and the focus
  // last, so that it goes to the Remove as it is drawn without the question.
  auto asked =
      with_state([](SettingsState& state) { return std::exchange(state.delete_asked, {}); });
  render();
  if (asked) focus_on("identity-remove-phone", *asked);
}

void SettingsView::remove_identity(std::string id) {
  mark_busy();
  start([&](std::shared_ptr<SettingsView> view) {
    return remove_identity_task(std::move(view), std::move(id));
  });
}

}  // namespace zarno::settings_view
