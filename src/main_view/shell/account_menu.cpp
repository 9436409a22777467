/*
 * Carries out picks from the bar and account menu, and runs the sign-out question from offer to
 * close. Menu handlers change a flag in the shared state and then redraw the part that shows it.
 * Sign-out passes through offer_signout, ask_signout and close_signout, with an unfinished message
 * parked in the state meanwhile.
 */
#include "platform/src/log.hpp"
#include "src/engine/compose_window.hpp"
#include "src/engine/settings_window.hpp"
#include "src/engine/window_ops.hpp"
#include "src/main_view/controller.hpp"

namespace zarno::main_view {

namespace {

// The rest of `text` after `prefix`, when it begins with it.
std::optional<std::string_view> after(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  return text.substr(prefix.size());
}

}  // namespace

// "space:abc" picks space "abc"; a key with neither prefix does nothing.
void MainView::switch_to(std::string_view key) {
  if (auto space = after(key, "space:")) {
    pick_space(*space);
  } else if (auto workspace = after(key, "workspace:")) {
    switch_workspace(std::string(*workspace));
  }
}

void MainView::toggle_me() {
  {
    auto state = this->state();
    state->me_open = !state->me_open;
  }
  render_bar();
}

void MainView::close_me() {
  state()->me_open = false;
  render_bar();
  keys_home();
}

void MainView::me_desk_pick(std::string_view key) {
  // Closing comes first, so its keys_home cannot take the keyboard back from what the pick opens.
  // An unknown key just closes the menu.
  close_me();
  if (key == "check") {
    request_check_mail();
  } else if (key == "signout") {
    offer_signout();
  } else if (key == "settings") {
    open_settings(settings_view::seed::Plain{});
  } else if (key == "shortcuts") {
    show_help(true);
  }
}

void MainView::bar_pick(std::string_view key) {
  close_me();
  if (auto word = after(key, "sort:")) {
    sort_selected(*word);
  } else if (key == "select") {
    if (!app_->can_write()) return;
    state()->selecting = true;
    render();
  } else if (key == "signout") {
    offer_signout();
  }
}

void MainView::offer_signout() {
  if (!app_->signed_in()) return;
  // The draft, if there is one, is parked before the question shows, so that close_signout can
  // reopen it.
  app::ask_over_message<MainView>(*this, [](MainView& view, std::optional<std::string> draft) {
    view.state()->signout_draft = std::move(draft);
    view.ask_signout();
  });
}

void MainView::ask_signout() {
  state()->signout_open = true;
  render_overlays();
  if (auto focused = app::window_ops()->focus("main"); !focused) {
    log::error("main", focused.error().full());
  }
}

void MainView::close_signout() {
  std::optional<std::string> draft;
  {
    auto state = this->state();
    state->signout_open = false;
    // The exchange empties the parked draft, so closing a second time cannot open the message
    // again.
    draft = std::exchange(state->signout_draft, std::nullopt);
  }
  render_overlays();
  keys_home();
  if (draft) compose(compose::Start::Draft(std::move(*draft)));
}

void MainView::start_fresh() {
  {
    auto state = this->state();
    auto next = MainState::fresh();
    next.size_class = state->size_class;
    // The count goes on across the reset, 4 becoming 5, and does not fall back to the fresh
    // state's value.
    next.generation = state->generation + 1;
    *state = std::move(next);
  }
  clear_drawn_rows();
  render();
}

void MainView::signed_out() {
  start_fresh();
  // The other windows held the account's mail and settings, which go with it.
  app_->composer().drop(*app_);
  if (auto settings = app_->settings_view()) settings->signed_out();
}

}  // namespace zarno::main_view
