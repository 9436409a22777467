#include <optional>
#include <string>
#include <utility>

#include "src/engine/settings_window.hpp"
#include "src/main_view/actions.hpp"
#include "src/main_view/batch/labels.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/list/list_names.hpp"
#include "src/main_view/menus/menus.hpp"
#include "src/main_view/tree/command_surfaces.hpp"
#include "src/main_view/view.hpp"

namespace zarno::main_view {
namespace {

using ravu::ui::ViewHandle;

// Each lane answers its own actions; an action whose owner has not answered it does nothing.
bool refresh_and_sign_in(MainView& view, const ViewHandle& handle, Action action,
                         Payload& payload) {
  (void)handle, (void)payload;
  switch (action) {
    case Action::check_mail: view.request_check_mail(); return true;
    case Action::pull_check_mail: view.pull_check_mail(); return true;
    default: return false;
  }
}

bool shell(MainView& view, const ViewHandle& handle, Action action, Payload& payload) {
  (void)handle;
  switch (action) {
    case Action::sign_in: view.sign_in(); return true;
    case Action::commit_signout: view.commit_signout(); return true;
    case Action::dismiss_intro: view.dismiss_intro(); return true;
    case Action::window_sized: view.window_sized(std::move(payload.text)); return true;
    case Action::split_resized: view.split_resized(payload.number); return true;
    case Action::toggle_rail: view.toggle_rail(); return true;
    case Action::help: view.show_help(true); return true;
    case Action::close_help: view.show_help(false); return true;
    case Action::switch_to: view.switch_to(payload.text); return true;
    case Action::toggle_me: view.toggle_me(); return true;
    case Action::close_me: view.close_me(); return true;
    case Action::me_desk_pick: view.me_desk_pick(payload.key.value_or("")); return true;
    case Action::me_pick:
    case Action::me_pick_type:
    case Action::me_pick_action: view.bar_pick(payload.key.value_or("")); return true;
    case Action::close_signout: view.close_signout(); return true;
    case Action::run_search: view.run_search(); return true;
    case Action::open_search: view.open_search(); return true;
    case Action::back:
    case Action::back_key: view.open_page(std::nullopt); return true;
    case Action::write: view.write(); return true;
    default: return false;
  }
}

bool thread_list(MainView& view, const ViewHandle& handle, Action action, Payload& payload) {
  (void)handle;
  switch (action) {
    case Action::sort_selected: view.sort_selected(payload.text); return true;
    case Action::layout_selected: view.layout_selected(payload.layout); return true;
    case Action::mail_selected:
    case Action::files_selected: view.list_selected(std::move(payload.texts)); return true;
    case Action::toggle_mark: view.toggle_mark(); return true;
    case Action::select_all: view.select_all(); return true;
    case Action::clear_marks:
    case Action::done_selecting: view.clear_marks(); return true;
    case Action::show_earlier: view.show_earlier(); return true;
    case Action::batch_mark: view.batch_mark(payload.text); return true;
    case Action::batch_pick: view.batch_pick(payload.text); return true;
    case Action::mail_swipe_pin: view.swipe_pin(*payload.key); return true;
    case Action::mail_swipe_aside: view.swipe_aside(*payload.key); return true;
    case Action::mail_swipe_move: view.swipe_move(*payload.key); return true;
    case Action::mail_swipe_approve_to: view.swipe_approve_to(*payload.key); return true;
    case Action::mail_swipe_read: view.swipe_read(*payload.key); return true;
    case Action::mail_swipe_delete: view.swipe_delete(*payload.key); return true;
    case Action::mail_swipe_edit: view.swipe_edit(*payload.key); return true;
    case Action::scope_selected: view.scope_selected(payload.text); return true;
    case Action::scope_chip: view.scope_selected(*payload.key); return true;
    case Action::filter_changed: view.filter_changed(std::move(payload.text)); return true;
    case Action::toggle_filter: view.toggle_filter(); return true;
    case Action::clear_filter: view.close_filter(); return true;
    case Action::type_chip: view.type_selected(std::string(*payload.key)); return true;
    case Action::open_mail: view.open_mail(std::string(*payload.key)); return true;
    case Action::open_focused: view.open_focused(); return true;
    case Action::open_screened_out: view.open_screened_out(); return true;
    case Action::open_batch_move: view.show_batch_move(true); return true;
    case Action::close_batch_move: view.show_batch_move(false); return true;
    case Action::file_command: view.file_command(*payload.key, payload.file_command); return true;
    default: return false;
  }
}

bool keys_and_overlays(MainView& view, const ViewHandle& handle, Action action, Payload& payload) {
  (void)handle;
  switch (action) {
    // Keys and chords
    case Action::g_key: view.g_key(payload.time); return true;
    case Action::f_key: view.chord_answer("f", payload.time); return true;
    case Action::open_screener: view.open_screener(payload.time); return true;
    case Action::d_key: view.d_key(payload.time); return true;
    case Action::state_key: view.state_key(payload.text, payload.time); return true;
    case Action::number_key: view.number_key(payload.text, payload.time); return true;
    case Action::escape: view.escape(); return true;
    case Action::step_down: view.step(1, payload.flag); return true;
    case Action::step_up: view.step(-1, payload.flag); return true;
    case Action::trash_key:
      if (view.app()->can_write()) view.trash_key_now();
      return true;
    case Action::approve_key:
    case Action::deny_key:
    case Action::undeny_key:
      if (view.app()->can_write()) {
        view.verdict_key(action == Action::approve_key ? "a"
                         : action == Action::deny_key  ? "d"
                                                       : "u");
      }
      return true;
    case Action::pin_key: view.pin_key(); return true;
    case Action::reply_key:
      if (view.app()->can_write()) view.answer_key(compose::Start::Reply);
      return true;
    case Action::reply_all_key:
      if (view.app()->can_write()) view.answer_key(compose::Start::ReplyAll);
      return true;
    case Action::forward_key:
      if (view.app()->can_write()) view.answer_key(compose::Start::Forward);
      return true;
    case Action::open_files_key: view.files_key(false); return true;
    case Action::shift_s: view.shift_s(); return true;
    case Action::state_pick_key:
      if (view.app()->can_write()) view.state_key_now(payload.text, true);
      return true;
    case Action::shift_number_key: view.shift_number_key(payload.text); return true;
    // Overlays
    case Action::until_pick: view.until_pick(payload.key.value_or("")); return true;
    case Action::until_selected: view.until_selected(payload.until); return true;
    case Action::day_changed: view.day_changed(std::move(payload.text)); return true;
    case Action::clear_on_reply_toggled: view.clear_on_reply_toggled(payload.flag); return true;
    case Action::commit_hold: view.commit_hold(); return true;
    case Action::commit_purge: view.commit_purge(); return true;
    case Action::row_move_pick: view.row_move_pick(payload.key.value_or("")); return true;
    case Action::row_approve_pick: view.row_approve_pick(payload.key.value_or("")); return true;
    case Action::close_hold: view.close_hold(); return true;
    case Action::close_purge: view.close_purge(); return true;
    case Action::close_row_move: view.close_row_move(); return true;
    case Action::close_row_approve: view.close_row_approve(); return true;
    // Row menus
    case Action::mail_command:
      if (payload.key) view.mail_menu(*payload.key, payload.mail_command);
      return true;
    case Action::mail_approve:
      if (payload.key) {
        // The state's guard goes with its statement: `mail_menu` takes the lock again.
        const bool declined = menus::declined_list(view.state()->query);
        view.mail_menu(*payload.key,
                       declined ? MailCommand::back_to_screener : MailCommand::approve);
      }
      return true;
    case Action::mail_deny:
      if (payload.key) view.mail_menu(*payload.key, MailCommand::deny);
      return true;
    case Action::mail_move_to:
      if (payload.key) view.mail_move_menu(*payload.key, payload.text);
      return true;
    case Action::mail_approve_to:
      if (payload.key) view.sender_approve_menu(*payload.key, std::move(payload.text));
      return true;
    case Action::mail_route:
      if (payload.key) view.mail_route(*payload.key, std::move(payload.text));
      return true;
    case Action::thread_command: view.thread_command(payload.thread_command); return true;
    case Action::thread_move_to: view.thread_move_to(payload.text); return true;
    case Action::route_thread: view.route_thread(std::move(payload.text)); return true;
    case Action::mail_rule:
      if (payload.key) view.mail_rule(*payload.key, payload.text);
      return true;
    case Action::thread_rule: view.thread_rule(payload.text); return true;
    case Action::approve_thread_view:
      view.approve_thread_view(std::move(payload.text));
      return true;
    // The command palette and the place rows
    case Action::palette_submit: view.palette_submit(); return true;
    case Action::palette_search: view.palette_search_all(); return true;
    case Action::pick_destination:
    case Action::pick_palette_tile:
    case Action::pick_bar_tile:
    case Action::pick_aside:
      if (payload.key) view.go(*payload.key);
      return true;
    case Action::pick_rail:
      // The rail's button would keep the keys, and Enter would pick the place again.
      if (payload.key) {
        view.go(*payload.key);
        view.keys_home();
      }
      return true;
    case Action::open_palette: view.open_palette(); return true;
    case Action::toggle_palette: view.toggle_palette(); return true;
    case Action::close_palette: view.close_palette(); return true;
    case Action::palette_layout: view.palette_layout(); return true;
    case Action::palette_typed_changed:
      view.palette_typed_changed(std::move(payload.text));
      return true;
    case Action::destination_selected: view.destination_selected(payload.texts); return true;
    default: return false;
  }
}

bool reader_and_batch(MainView& view, const ViewHandle& handle, Action action, Payload& payload) {
  (void)handle;
  const auto key = [&] { return std::string(payload.key.value_or("")); };
  switch (action) {
    // The reader
    case Action::open_message: view.toggle_message(key(), true); return true;
    case Action::message_toggled: view.toggle_message(key(), payload.flag); return true;
    case Action::toggle_headers: view.toggle_headers(key()); return true;
    case Action::toggle_quote: view.toggle_quote(key()); return true;
    case Action::close_details:
      view.state()->details_open = false;
      view.render_bar();
      return true;
    case Action::note_changed: view.note_changed(std::move(payload.text)); return true;
    case Action::save_note: view.save_note(); return true;
    case Action::focus_note: view.focus_note(payload.time); return true;
    case Action::start_rename: view.start_rename(payload.time); return true;
    case Action::thread_name_changed:
      view.thread_name_changed(std::move(payload.text));
      return true;
    case Action::commit_rename: view.commit_rename(); return true;
    case Action::submit_rename: view.submit_rename(); return true;
    case Action::keep_renaming: view.keep_renaming(); return true;
    case Action::discard_rename: view.discard_rename(); return true;
    case Action::load_remote: view.load_remote(key()); return true;
    case Action::always_remote: view.always_remote(key()); return true;
    case Action::open_link: view.open_link(std::move(payload.text)); return true;
    // A message card's file rows sit in the card's row: the file is the inner row.
    case Action::open_thread_file:
      view.thread_file(std::string(payload.item.value_or(key())), false);
      return true;
    case Action::save_thread_file:
      view.thread_file(std::string(payload.item.value_or(key())), true);
      return true;
    case Action::open_file_row: view.open_file_row(key()); return true;
    // Batch verbs and the undo window
    case Action::undo: view.undo(); return true;
    case Action::notice_held: view.notice_held(payload.flag); return true;
    case Action::batch_later:
    case Action::batch_state_now:
      if (view.app()->can_write()) view.batch_state(view.aimed());
      return true;
    case Action::batch_state_pick:
      if (view.app()->can_write()) view.open_hold(view.aimed(), true);
      return true;
    case Action::batch_clear_state:
      if (view.app()->can_write()) view.clear_state(view.aimed(), true);
      return true;
    case Action::batch_move_to:
      if (view.app()->can_write()) view.move_to_view(view.aimed(), std::move(payload.text), true);
      return true;
    case Action::batch_route:
      if (view.app()->can_write()) {
        view.batch_route_to(view.aimed(), std::move(payload.text), std::nullopt);
      }
      return true;
    case Action::batch_route_senders:
      if (view.app()->can_write()) {
        auto label = view_label(view.workflow(), payload.text);
        view.batch_route_to(view.aimed(), std::move(payload.text), "Routed to " + label + ":");
      }
      return true;
    case Action::batch_mark_read: view.batch_mark("read"); return true;
    case Action::batch_move_picked:
      view.state()->batch_move_open = false;
      view.render_bar();
      view.batch_pick(key());
      return true;
    case Action::batch_back_to_screener:
      if (view.app()->can_write()) view.batch_back_to_screener();
      return true;
    case Action::pin_thread:
      if (view.app()->can_write()) view.pin_thread();
      return true;
    case Action::state_now:
    case Action::state_pick:
      if (view.app()->can_write()) view.thread_state(action == Action::state_pick);
      return true;
    // Assistant approvals
    case Action::approve_action: view.answer_approval(true); return true;
    case Action::deny_action: view.answer_approval(false); return true;
    case Action::close_approval: view.close_approval(); return true;
    default: return false;
  }
}

// The settings window, opened plainly, on the accounts, or on a new account's form.
bool settings_window(MainView& view, Action action) {
  settings_view::SettingsSeed seed;
  switch (action) {
    case Action::open_settings:
      // The palette's Settings row leaves the palette behind it.
      if (view.state()->palette_open) view.close_palette();
      seed = settings_view::seed::Plain{};
      break;
    case Action::open_account_settings: seed = settings_view::seed::Accounts{}; break;
    case Action::add_account: seed = settings_view::seed::NewAccount{}; break;
    default: return false;
  }
  view.open_settings(std::move(seed));
  return true;
}

void run(MainView& view, const ViewHandle& handle, Action action, Payload& payload) {
  refresh_and_sign_in(view, handle, action, payload) || shell(view, handle, action, payload) ||
      thread_list(view, handle, action, payload) ||
      keys_and_overlays(view, handle, action, payload) ||
      reader_and_batch(view, handle, action, payload) || settings_window(view, action);
}

}  // namespace

bool MainView::key_waits(Action action, const Payload& payload) {
  const bool step = action == Action::step_down || action == Action::step_up;
  const bool from_search = step && keys_in_search();
  {
    auto state = this->state();
    if (!state->keys_wait_for && !state->keys_going) return false;
    const bool first = state->waiting_keys.empty() && !state->keys_going;
    if (first && action == Action::run_search) return false;
    if (first && action == Action::escape && (is_search(state->query) || !state->within.empty())) {
      return false;
    }
    // A key's payload is its own fixed text: it names no row or item of the event. A step's
    // says whether it left the search field.
    Payload kept = payload;
    kept.key.reset();
    kept.item.reset();
    if (step) kept.flag = from_search;
    state->waiting_keys.emplace_back(action, std::move(kept));
  }
  // A step from the search field takes the keys off it at once, as it does once the results are
  // there: the letters typed after it are the list's keys, which wait behind it, where the field
  // would take them as words of the search.
  if (from_search) keys_to_list();
  return true;
}

void MainView::keys_may_go(std::uint64_t landed) {
  {
    auto state = this->state();
    if (!state->keys_wait_for || landed < *state->keys_wait_for || state->keys_going) return;
    state->keys_wait_for.reset();
    state->keys_going = true;
  }
  while (true) {
    std::pair<Action, Payload> next;
    {
      auto state = this->state();
      if (state->waiting_keys.empty() || state->keys_wait_for) {
        state->keys_going = false;
        return;
      }
      next = std::move(state->waiting_keys.front());
      state->waiting_keys.erase(state->waiting_keys.begin());
    }
    if (next.first == Action::run_search) {
      const bool left = return_left_search();
      if (left || !keys_in_search()) next.first = Action::open_focused;
    }
    run(*this, handle(), next.first, next.second);
  }
}

std::expected<void, ravu::ui::EventError> Zarno::dispatch(MainView& view, const ViewHandle& handle,
                                                          const ravu::ui::ActionEvent& event) {
  auto read = read_action(event);
  if (!read) return std::unexpected(read.error());
  auto& [action, payload] = *read;
  // Letters typed for a compose window that is still opening, or for one just put away, reach
  // this window.
  if (tree::fired_by_a_key(action)) {
    using Road = app::App::KeyRoad;
    const auto road = view.app()->keys_held_for_compose(payload.time);
    if (road == Road::held) return {};
    // Just after a compose window is put away, a key that only moves, shows or opens acts at
    // once; one that would change mail is dropped, and the window says so once, as the first is
    // dropped. Others of the run may have acted: the words say that some were ignored, not all.
    if (road == Road::after_put_away && tree::changes_mail(action) &&
        !view.answers_chord(action, payload)) {
      // A send's notice stays with its Undo: the words come beside it, not in its place.
      if (view.app()->tell_dropped_key())
        view.flash_beside_undo(NoticeGlyph::error,
                               "Some keys typed as the message closed were ignored");
      return {};
    }
    // The words typed for a field that could not come: their letters fire only moves and chords
    // while the notice stands, and each other one says again why it did nothing. A key that
    // writes no letter ends them; Escape, which would have left the field, only does that.
    if (road == Road::field_missing) {
      if (tree::writes_no_letter(action)) {
        view.app()->end_typing();
        if (action == Action::escape) return {};
      } else if (!tree::only_moves(action) && !view.answers_chord(action, payload)) {
        view.flash(NoticeGlyph::error,
                   view.app()->missing_field_notice() + ": the keys typed after it were ignored");
        return {};
      }
    }
  }
  // A Return typed in the search field after a Down that took the keys to the results, which
  // the field still had when it came, opens the row the Down went to. Behind keys still
  // waiting, it waits too, and is read so when its turn comes.
  if (action == Action::run_search) {
    bool behind = false;
    {
      auto state = view.state();
      behind = state->keys_going || !state->waiting_keys.empty();
    }
    if (!behind && view.return_left_search()) action = Action::open_focused;
  }
  if ((tree::fired_by_a_key(action) || action == Action::run_search) &&
      view.key_waits(action, payload)) {
    return {};
  }
  run(view, handle, action, payload);
  return {};
}

}  // namespace zarno::main_view
