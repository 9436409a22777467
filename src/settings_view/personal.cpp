
#include "platform/src/log.hpp"
#include "src/engine/compose_window.hpp"
#include "src/engine/main_window.hpp"
#include "src/engine/quitting.hpp"
#include "src/engine/window_ops.hpp"
#include "src/settings_view/controller.hpp"
#include "src/settings_view/inputs.hpp"

namespace zarno::settings_view {
namespace {

// The address that must be typed to delete the account: the signed-in person's, once the
// members are loaded.
std::string own_email(const SettingsState& state) {
  for (const auto& person : state.people) {
    if (person.person == state.you) return person.email;
  }
  return {};
}

}  // namespace

void SettingsView::render_personal() {
  const bool signed_in = app_->signed_in();
  const auto [deleting, signing_out, typed, email, busy] = with_state([](SettingsState& state) {
    return std::tuple(state.delete_me_open, state.sign_out_open, state.delete_me_email,
                      own_email(state), state.busy);
  });
  handle_.set_input(input::personal_delete.index, json::Value(deleting));
  handle_.set_input(input::personal_signout.index, json::Value(signing_out));
  handle_.set_input(input::can_sign_out.index, json::Value(signed_in));
  handle_.set_input(input::personal_email.index, json::Value(std::string_view(typed)));
  handle_.set_input(input::personal_ask.index, json::Value("Type " + email + " to confirm."));
  handle_.set_input(input::personal_can_delete.index,
                    json::Value(!busy && !email.empty() && typed == email));
}

void SettingsView::offer_sign_out() {
  app::ask_over_message<SettingsView>(
      *this, [](SettingsView& view, std::optional<std::string> draft) {
        view.with_state([&](SettingsState& state) { state.sign_out_draft = std::move(draft); });
        view.ask_sign_out();
      });
}

void SettingsView::ask_sign_out() {
  with_state([](SettingsState& state) { state.sign_out_open = true; });
  render_personal();
  if (auto focused = app::window_ops()->focus("settings"); !focused) {
    log::error("settings", focused.error().full());
  }
}

void SettingsView::cancel_sign_out() {
  auto draft = with_state([](SettingsState& state) {
    state.sign_out_open = false;
    return std::exchange(state.sign_out_draft, std::nullopt);
  });
  render_personal();
  if (!draft) return;
  if (auto main = app_->main_view()) main->compose(compose::Start::Draft(*std::move(draft)));
}

void SettingsView::sign_out() {
  const bool asked = with_state([](SettingsState& state) { return state.sign_out_open; });
  if (!asked) return;
  mark_busy();
  start([](std::shared_ptr<SettingsView> view) { return sign_out_now(std::move(view)); });
}

async::Task<void> SettingsView::sign_out_now(std::shared_ptr<SettingsView> view) {
  // As from the main window: the account's open work ends first, while it still has the account.
  // A window that could not keep its work holds the sign-out back; it has said why. So does a
  // message sent that has not gone out yet.
  if (!co_await quitting::settle(view->app())) {
    view->with_state([](SettingsState& state) {
      state.sign_out_open = false;
      state.busy = false;
    });
    view->render();
    co_return;
  }
  if (auto unsent = co_await quitting::unsent_mail(view->app())) {
    view->with_state([](SettingsState& state) { state.sign_out_open = false; });
    view->fail(*std::move(unsent));
    co_return;
  }
  auto signed_out = co_await view->client().sign_out();
  if (!signed_out) {
    view->fail(signed_out.error());
    co_return;
  }
  // The window closes with the ended session, as every window that held the account does
  // (`signed_out`).
  view->with_state([](SettingsState& state) {
    state.sign_out_open = false;
    state.busy = false;
  });
}

void SettingsView::signed_out() {
  if (auto failed = close_window()) log::error("close settings", *failed);
}

void SettingsView::offer_delete_me() {
  with_state([](SettingsState& state) { state.delete_me_open = true; });
  render();
}

void SettingsView::cancel_delete_me() {
  with_state([](SettingsState& state) {
    state.delete_me_open = false;
    state.delete_me_email.clear();
    state.error.clear();
  });
  render();
}

void SettingsView::personal_email_changed(std::string text) {
  with_state([&](SettingsState& state) { state.delete_me_email = std::move(text); });
  render_personal();
}

void SettingsView::delete_me() {
  const auto can = handle_.input(input::personal_can_delete.index);
  if (!can.is_bool() || !can.get_bool()) return;
  const bool asked = with_state([](SettingsState& state) { return state.delete_me_open; });
  if (!asked) return;
  mark_busy();
  start([](std::shared_ptr<SettingsView> view) { return delete_me_now(std::move(view)); });
}

async::Task<void> SettingsView::delete_me_now(std::shared_ptr<SettingsView> view) {
  auto deleted = co_await view->client().delete_me();
  if (!deleted) {
    view->fail(deleted.error());
    co_return;
  }
  // Deleting the account signed the device out, which closes the window (`signed_out`).
  view->with_state([](SettingsState& state) { state.busy = false; });
}

void SettingsView::open_me() { open_section_key(SectionId::accounts); }

}  // namespace zarno::settings_view
