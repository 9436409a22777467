/*
 * Carries out what was chosen in the overlays: hold-until, delete forever, move and approve. Each
 * handler takes its pending record out of the state with an exchange, which closes the overlay and
 * leaves nothing for a second confirmation to act on. It then redraws the overlays and passes the
 * record's targets or row to the action. Without the right to write, the record stays where it is.
 */
#include <optional>
#include <string>
#include <utility>

#include "src/engine/time_texts.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/overlays/hold.hpp"

namespace zarno::main_view {

void MainView::commit_hold() {
  if (!app_->can_write()) return;
  auto hold = std::exchange(state()->hold, std::nullopt);
  if (!hold) return;
  render_overlays();
  // The keys go back to the list before the checks below, so this happens even when the hold comes
  // to nothing.
  keys_to_list();
  if (hold->frozen_stamp) {
    // The selection the dialog was opened for has gone: nothing to do, nothing to say.
    const auto& frozen = state()->frozen;
    if (!frozen || frozen->stamp != *hold->frozen_stamp) return;
  }
  const auto zone = time::desktop_zone();
  const auto until = wire(hold->until.value_or(Until::none));
  // Judged by the clock at the moment of confirming: a day whose time has come, or that cannot be
  // read, ends here without a notice. Failures of hold_until below are flashed.
  if (dialogs::hold_bad(zone, until, hold->day)) return;
  auto moment = dialogs::hold_until(zone, until, hold->day);
  if (!moment) {
    flash(NoticeGlyph::error, moment.error().text());
    return;
  }
  // Left empty, the hold has no cancel condition; "reply" is set only when the dialog asked for
  // it.
  std::optional<std::string> cancel;
  if (hold->clear_on_reply) cancel = "reply";
  // A frozen stamp marks a hold on a marked selection, which runs as one batch; without it only
  // the first target is held.
  if (hold->frozen_stamp) {
    bulk(std::move(hold->targets), "Moved to Later:",
         Verb{verbs::Later{.until = std::move(*moment), .cancel = std::move(cancel)}});
  } else if (!hold->targets.empty()) {
    state_row(std::move(hold->targets.front()), std::move(*moment), std::move(cancel));
  }
}

void MainView::commit_purge() {
  if (!app_->can_write()) return;
  auto purge = std::exchange(state()->purge, std::nullopt);
  if (!purge) return;
  render_overlays();
  // The batch flag, not the number of targets, decides between the bulk action and the single one.
  if (purge->batch) {
    bulk(std::move(purge->targets), "Deleted", Verb{verbs::Delete{}});
  } else if (!purge->targets.empty()) {
    act(Verb{verbs::Delete{}}, std::move(purge->targets.front()));
  }
}

void MainView::row_move_pick(std::string_view key) {
  if (!app_->can_write()) return;
  auto move = std::exchange(state()->row_move, std::nullopt);
  if (!move) return;
  render_overlays();
  // The key is passed on with its prefix; the other two entries become ordinary menu commands on
  // the same row.
  if (key.size() >= 5 && key.starts_with("move:")) {
    mail_move_menu(move->row, key);
  } else if (key == "clear-state") {
    mail_menu(move->row, MailCommand::clear_state);
  } else if (key == "back-to-screener") {
    mail_menu(move->row, MailCommand::back_to_screener);
  }
}

void MainView::row_approve_pick(std::string_view view_key) {
  if (!app_->can_write()) return;
  auto row = std::exchange(state()->row_approve, std::nullopt);
  if (!row) return;
  render_overlays();
  sender_approve_menu(*row, std::string(view_key));
}

}  // namespace zarno::main_view
