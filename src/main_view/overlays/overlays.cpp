/*
 * Carries the overlays' part of the window state into the window's inputs and handles the events
 * that change it. A handler changes the state in a short scope or a single statement, lets go of
 * it and then calls render_overlays, which takes the state again and sends the inputs of each
 * overlay. An overlay is open while its optional or flag in the state is set, so closing one means
 * resetting that and drawing again.
 */
#include <format>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/log.hpp"
#include "src/engine/time_texts.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/inputs.hpp"
#include "src/main_view/list/list_facts.hpp"
#include "src/main_view/overlays/hold.hpp"
#include "src/main_view/overlays/overlay_rows.hpp"

namespace zarno::main_view {
namespace {

using platform::json::Value;

Value text(std::string_view words) { return Value(boost::json::string_view(words)); }

// The rows are taken by value because each is moved into its JSON value.
template <class Row>
std::vector<Value> values(std::vector<Row> rows) {
  std::vector<Value> out;
  out.reserve(rows.size());
  for (auto& row : rows) out.push_back(std::move(row).into_value());
  return out;
}

}  // namespace

void MainView::render_overlays() {
  const auto zone = time::desktop_zone();
  // The date field's least day: today only before its 09:00, which a held date stands for; a
  // day whose 09:00 has passed would be offered and then refused.
  auto first_day = time::first_hold_day(zone);
  // A failure is only logged; the overlays are still drawn, and the date field gets an empty least
  // day further down.
  if (!first_day) log::error("today", first_day.error().full());
  const auto& h = handle_;
  {
    auto state = this->state();
    if (const auto& hold = state->hold) {
      // With no pick yet, `none` is passed on as a real choice, so a row that reads as `none` is
      // lit instead of no row.
      const auto until = hold->until.value_or(Until::none);
      const auto wire_until = wire(until);
      h.set_input(input::hold_open.index, true);
      h.set_input(input::hold_title.index, text("Move to Later"));
      // Confirming and the warning below are judged from the same zone, choice and day; keep their
      // arguments alike so that they agree.
      h.set_input(input::hold_can_confirm.index, !dialogs::hold_bad(zone, wire_until, hold->day));
      h.set_input(input::until.index, text(wire_until));
      h.set_input(input::hold_message.index, text("Until"));
      h.set_list(input::until_options.index, values(dialogs::until_rows(until)));
      // The day is sent even while its field is hidden, and picking another choice does not clear
      // it, so a typed day is there again on return.
      h.set_input(input::day_shown.index, until == Until::day);
      h.set_input(input::day.index, text(hold->day));
      h.set_input(input::day_warning.index,
                  text(dialogs::day_warning(zone, wire_until, hold->day)));
      h.set_input(input::clear_on_reply.index, hold->clear_on_reply);
    } else {
      // A closed dialog gets only its open flag; its other inputs are left as they were last set.
      h.set_input(input::hold_open.index, false);
    }
    h.set_input(input::today.index, text(first_day ? *first_day : std::string()));
    if (const auto& move = state->row_move) {
      h.set_input(input::row_move_open.index, true);
      h.set_list(input::row_move_entries.index, values(move->entries));
    } else {
      h.set_input(input::row_move_open.index, false);
    }
    h.set_input(input::row_approve_open.index, state->row_approve.has_value());
    if (const auto& purge = state->purge) {
      h.set_input(input::purge_open.index, true);
      h.set_input(input::purge_message.index, text(dialogs::purge_message(purge->targets.size())));
    } else {
      h.set_input(input::purge_open.index, false);
    }
    h.set_input(input::help_open.index, state->help_open);
    h.set_input(input::signout_open.index, state->signout_open);
    // Both are needed, so a `rename_asked` left over without a rename shows no question.
    h.set_input(input::rename_discard_open.index, state->renaming && state->rename_asked);
    // The key help keeps its words readable in a narrow window: one column of keys, not two.
    const bool one_column = state->size_class == "compact" || state->size_class == "w800";
    h.set_input(input::help_columns.index, one_column ? 1.0 : 2.0);
    // The rows are ordered for a given number of columns, so this must agree with `help_columns`.
    // Five rows ordered for two columns run 0, 3, 1, 4, 2, which would read wrongly in one.
    h.set_list(input::bindings.index,
               values(dialogs::help_rows(app_->can_write(), one_column ? 1 : 2)));
  }
  render_notice();
}

void MainView::open_hold(std::vector<Target> targets, bool batch) {
  {
    auto state = this->state();
    std::optional<std::uint64_t> stamp;
    if (batch && state->frozen) stamp = state->frozen->stamp;
    // A new dialog replaces one already open, dropping its pick and its day. The stamp of the
    // frozen list is kept only for a batch.
    state->hold = HoldDialog{.frozen_stamp = stamp, .targets = std::move(targets)};
  }
  window_->batch([&] { render_overlays(); });
}

void MainView::ask_purge(std::vector<Target> targets, bool batch) {
  // A refused request leaves the state as it was, including a purge dialog that is already open.
  if (targets.empty() || !stream::deletable(workflow()) || !can_purge()) return;
  state()->purge = PurgeDialog{.targets = std::move(targets), .batch = batch};
  window_->batch([&] { render_overlays(); });
}

void MainView::until_pick(std::string_view key) {
  if (const auto until = from_wire<Until>(key)) until_selected(*until);
}

void MainView::until_selected(Until until) {
  if (!app_->can_write()) return;
  {
    auto state = this->state();
    // A pick that arrives after the dialog has closed is dropped without drawing.
    if (!state->hold) return;
    state->hold->until = until;
  }
  render_overlays();
}

void MainView::day_changed(std::string day) {
  {
    auto state = this->state();
    // Without an open dialog the text is dropped, though the overlays are still drawn.
    if (state->hold) state->hold->day = std::move(day);
  }
  render_overlays();
}

void MainView::clear_on_reply_toggled(bool on) {
  {
    auto state = this->state();
    if (state->hold) state->hold->clear_on_reply = on;
  }
  render_overlays();
}

void MainView::close_hold() {
  // The handle from state() lives only to the end of this statement, so render_overlays can take
  // its own.
  state()->hold.reset();
  render_overlays();
  keys_to_list();
}

void MainView::close_purge() {
  state()->purge.reset();
  render_overlays();
}

void MainView::close_row_move() {
  state()->row_move.reset();
  render_overlays();
}

void MainView::close_row_approve() {
  state()->row_approve.reset();
  render_overlays();
}

}  // namespace zarno::main_view
