/*
 * Carries verbs out on one or many rows of the list, hiding the rows they take first and sending
 * the request afterwards. A failure brings rows back into the list, while a success keeps them
 * hidden and records them in hidden_batches under the current generation. One path waits out an
 * undo window before it sends, one sends at once, and the bulk path sends a single batch request
 * or, for file verbs, works through the targets one by one. They meet in the shared window state,
 * held in short scopes that close before a render, a refresh or a co_await.
 */
#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "server/src/bucket/action/batch_records.hpp"
#include "src/engine/compose_window.hpp"
#include "src/main_view/batch/leaving.hpp"
#include "src/main_view/batch/run.hpp"
#include "src/main_view/batch/takes.hpp"
#include "src/main_view/batch/told.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/list/id_set.hpp"
#include "src/main_view/list/reading.hpp"
#include "src/main_view/list/selection.hpp"
#include "src/main_view/list/shown.hpp"
#include "src/main_view/shell/notice.hpp"

namespace zarno::main_view {
namespace {

// The rows a verb takes from the list shown now.
std::vector<std::string> taken(const MainState& state, const Shown& shown,
                               const std::optional<model::WorkflowResponse>& workflow,
                               const Verb& verb, std::span<const Target> targets) {
  // Query and view come from the state and the rows from the list built out of it, so both must be
  // of the same moment; the callers compute them within one hold of the state.
  return takes(
      {.query = state.query, .view = state.view, .workflow = workflow, .rows = shown.targets}, verb,
      targets);
}

// The person's own verb takes the conversation held open beside the list out of it: the reader
// steps off it onto the row the cursor waits on, as it steps off a row that leaves the list, and
// the keys go back to that row. Gives whether it stepped.
bool step_off_held(MainState& state, const Shown& before,
                   const std::optional<model::WorkflowResponse>& workflow, const Verb& verb,
                   const Target& target) {
  if (held_open(state, before) != target.id) return false;
  // The held conversation need not be among the shown rows, so takes is asked with the target
  // standing in as the only row. The list's own rules then still decide whether the verb would
  // take it.
  const auto one = std::span(&target, 1);
  if (takes({.query = state.query, .view = state.view, .workflow = workflow, .rows = one}, verb,
            one)
          .empty()) {
    return false;
  }
  // The cursor's row becomes the one read before the hold is dropped. Callers that want to restore
  // the reader must save reading before this call.
  state.reading = state.aimed;
  state.held_open.reset();
  return true;
}

// Keeps the first target of each sender, and every target without one.
std::vector<Target> one_per_sender(std::vector<Target> targets) {
  std::set<std::string> seen;
  // insert reports false for an address already seen, which erases the repeat and keeps the order.
  // Rows from a, b, a and two without a sender become a, b and the two without.
  std::erase_if(targets, [&](const Target& target) {
    return target.sender && !seen.insert(*target.sender).second;
  });
  return targets;
}

// Row m2 with the reason "gone" gives "m2: gone"; an empty reason gives "m2: it failed".
std::string failure_line(std::string_view id, std::string_view reason) {
  return std::format("{}: {}", id, reason.empty() ? "it failed" : reason);
}

// Runs a window's task while holding the view, which its job uses.
async::Task<void> keep_alive([[maybe_unused]] std::shared_ptr<MainView> view,
                             async::Task<void> task) {
  // The shared pointer is a by-value parameter, so the coroutine frame owns it until the inner
  // task ends.
  co_await std::move(task);
}

// A bulk run after its rows left the list: what it sent, what it skipped, and how to put the
// selection back.
struct BulkRun {
  Verb verb;
  std::string notice;
  // For a sender verb these hold one row per sender, each with an address; only they go into the
  // request.
  std::vector<Target> sent;
  // Rows without a sender under a sender verb. They count as failed although no request names
  // them.
  std::vector<Target> skipped;
  // Sent and skipped together, counted after repeated senders were dropped.
  std::size_t total = 0;
  // Each row that left the list, with the request target whose failure brings it back.
  std::vector<std::pair<std::string, std::string>> pairs;
  // The selection and the list as they were when the rows left, compared after the reply so that a
  // selection or list changed meanwhile is not overwritten.
  struct Snapshot {
    std::optional<std::uint64_t> stamp;
    bool selecting = false;
    std::string view;
    std::string query;
    // Whether each target left the list, in which case the marks were cleared at once.
    bool all_left = false;
  };
  std::optional<Snapshot> snapshot;
  // The verb's entry among the senders' rows kept out of pages that land meanwhile.
  std::optional<std::uint64_t> leaving;

  // The name the request and its failures use for a target: the sender for sender verbs, the row
  // id otherwise. Sent targets of a sender verb have an address, so the empty fallback is not
  // reached for them.
  std::string key(const Target& target) const {
    return verb.on_sender() ? target.sender.value_or("") : target.id;
  }
};

async::Task<void> run_bulk(std::shared_ptr<MainView> view, BulkRun bulk) {
  // The batch action is dereferenced without a check, so the verb must have one. File verbs are
  // turned off to run_files before this point.
  server::action::BatchRequest request{.action = *bulk.verb.batch_action(), .targets = {}};
  for (const auto& target : bulk.sent) request.targets.push_back(bulk.key(target));
  auto reply = co_await view->client().json<server::action::BatchResponse>(client::Method::post,
                                                                           "/batch", request);
  // Pairs with the +1 made in bulk, and comes before the reply is looked at so that the count
  // drops on success and failure alike.
  view->inflight(-1);
  // Failures are keyed by request target. If the whole request failed, each target gets that
  // error; otherwise a target the reply does not list as failed counts as done.
  std::map<std::string, std::string> failures;
  if (!reply) {
    for (const auto& target : request.targets) failures[target] = reply.error().text();
  } else {
    for (auto& failure : reply->failed) failures[failure.target] = std::move(failure.error);
  }
  std::vector<std::string> lines;
  std::vector<Target> failed;
  // With 5 targets, 1 skipped and 1 refused, failed ends up holding 2 and the notice reports 3
  // done.
  for (const auto& target : bulk.skipped) {
    lines.push_back(failure_line(target.id, kNoSender));
    failed.push_back(target);
  }
  for (const auto& target : bulk.sent) {
    const auto found = failures.find(bulk.key(target));
    if (found == failures.end()) continue;
    lines.push_back(failure_line(target.id, found->second));
    failed.push_back(target);
  }
  {
    auto state = view->state();
    if (bulk.leaving) {
      // The entry covers all the senders of the run, so a single success is enough to settle it as
      // done.
      const bool any_done = std::ranges::any_of(
          bulk.sent, [&](const Target& target) { return !failures.contains(bulk.key(target)); });
      senders_settled(*state, *bulk.leaving, any_done);
    }
    std::vector<std::string> settled;
    // Several rows can share one key: if sender a had m1 and m4 taken from the list, a failure for
    // a brings both back.
    for (const auto& [row, key] : bulk.pairs) {
      if (failures.contains(key)) {
        state->hidden.erase(row);
      } else {
        settled.push_back(row);
      }
    }
    // Rows whose change went through stay in hidden and are noted under the generation current
    // now, before the refresh below asks for the list again.
    if (!settled.empty()) state->hidden_batches.emplace_back(state->generation, std::move(settled));
    std::vector<std::string> failed_ids;
    failed_ids.reserve(failed.size());
    for (const auto& target : failed) failed_ids.push_back(target.id);
    // Two ways to leave the failed rows selected. If the marks were kept and the same frozen
    // selection still stands, the failed ids are handed on through after_batch. If they were
    // cleared, the selection is rebuilt here from the failed rows, but only when nothing has been
    // frozen since and the view and query are unchanged.
    if (const auto& snap = bulk.snapshot; snap && snap->stamp) {
      if (!snap->all_left && state->frozen && state->frozen->stamp == *snap->stamp) {
        state->after_batch = std::pair(state->generation, std::optional(std::move(failed_ids)));
      } else if (snap->all_left && !failed.empty() && !state->frozen && state->view == snap->view &&
                 state->query == snap->query) {
        state->marked = std::move(failed_ids);
        state->frozen = Frozen{.targets = failed, .stamp = *snap->stamp};
        state->selecting = snap->selecting;
      }
    }
  }
  view->refresh();
  view->render();
  const auto outcome =
      told(bulk.verb, bulk.notice,
           {.total = bulk.total, .done = bulk.total - failed.size(), .failures = lines});
  view->flash(outcome.glyph, outcome.text);
}

// Tries the targets strictly one after another; an ordinary failure is noted and the next target
// still runs, while a cancel ends the whole run.
async::Task<void> run_files(std::shared_ptr<MainView> view, std::vector<Target> targets,
                            std::string notice, Verb verb) {
  std::vector<std::string> lines;
  std::size_t not_done = 0;
  std::size_t not_attempted = 0;
  bool cancelled = false;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    auto done = co_await run(verb, targets[i], view->client());
    if (done) continue;
    if (done.error().is<client::ApiError::Cancelled>()) {
      cancelled = true;
      // The cancelled target counts as not done but gets no failure line. With 5 targets, no
      // earlier failure and a cancel at index 2, not_done is 3, not_attempted is 2 and the notice
      // reports 2 done.
      not_done += targets.size() - i;
      not_attempted = targets.size() - i - 1;
      break;
    }
    ++not_done;
    lines.push_back(failure_line(targets[i].id, done.error().text()));
  }
  {
    auto state = view->state();
    // Passes no list of failed ids, unlike the bulk request, which names them.
    state->after_batch = std::pair(state->generation, std::nullopt);
  }
  view->refresh();
  view->render();
  const auto outcome = told(verb, notice,
                            {.total = targets.size(),
                             .done = targets.size() - not_done,
                             .failures = lines,
                             .cancelled = cancelled,
                             .not_attempted = not_attempted});
  view->flash(outcome.glyph, outcome.text);
}

}  // namespace

// Only the sign of delta matters: the count moves by one and stays between zero and the type's
// maximum. It belongs to the application, so each +1 needs its own -1 once the request has ended.
void MainView::inflight(int delta) {
  app_->actions_in_flight.with([&](std::int64_t& count) {
    if (delta < 0 && count > 0) --count;
    if (delta > 0 && count < std::numeric_limits<std::int64_t>::max()) ++count;
  });
  render_bar();
}

void MainView::undo_window(std::uint64_t id, std::string text, NoticeGlyph glyph, UndoJob job) {
  // The window is registered by the time this call returns, so an Undo pressed on the notice
  // attached next finds a window to answer. The callback takes the notice's undo away once the
  // change goes ahead.
  auto window = open_undo_window(app_, id, std::move(job), [this, id] { release(id); });
  notices().attach_undo(id, glyph, std::move(text));
  render_notice();
  // Both the callback and the jobs handed in capture a bare this, so the task must hold the view
  // for as long as it runs.
  start([window = std::move(window)](std::shared_ptr<MainView> me) mutable {
    return keep_alive(std::move(me), std::move(window));
  });
}

void MainView::release(std::uint64_t id) {
  if (notices().release(id)) render_notice();
}

void MainView::defer(std::string text, Target target, Verb verb) {
  // A draft open in the compose window leaves it now, and one whose send waits is taken back
  // from it first, so that deleting it sends nothing; an undo opens it in the compose window
  // with the words written last.
  std::optional<compose::Message> composed;
  if (verb.is<verbs::DropDraft>()) {
    composed = app_->composer().discard_draft(*app_, target.id);
    if (!composed) composed = withdraw_send(target.id);
  }
  // One id ties together the undo window, its notice and the entry in restores.
  const auto id = app_->next_undo_id();
  const auto workflow = app_->workflow.get();
  std::vector<std::string> ids;
  bool stepped_off = false;
  {
    auto state = this->state();
    const auto before_rows = shown(*state, unix_now());
    const auto& before = *before_rows;
    ids = taken(*state, before, workflow, verb, std::span(&target, 1));
    // Saved before the marks, the reader and the hidden rows change below, since an undo has to
    // return to the state before them.
    Restore restore{
        .ids = ids, .preview = state->reading, .page = state->page, .list = stream::at(*state)};
    // One taken row among the marks clears them all, not just that row.
    if (std::ranges::any_of(state->marked, [&](const std::string& row) {
          return std::ranges::contains(ids, row);
        })) {
      state->clear_marks();
    }
    // Read before the reader can move, so that the comparison below tells whether this verb moved
    // it.
    const auto was_read = reading_id(*state);
    stepped_off = step_off_held(*state, before, workflow, verb, target);
    state->hidden.insert(ids.begin(), ids.end());
    // Needs the list both before and after the rows are hidden, so it must come after the insert.
    follow(*state, before, *shown(*state, unix_now()));
    // Remembers a thread the reader was moved onto only if it was unread there. Whether it counts
    // as read waits until the change stands or is undone.
    if (const auto now_read = reading_id(*state);
        now_read && now_read != was_read && before.unread(*now_read) == true) {
      restore.passed = now_read;
    }
    state->restores[id] = std::move(restore);
  }
  render();
  if (stepped_off) keys_to_list();
  const auto glyph = verb_glyph(verb);
  undo_window(id, std::move(text), glyph,
              [this, id, ids, target = std::move(target), verb = std::move(verb),
               composed = std::move(composed)](bool go) mutable -> async::Task<void> {
                // undo() has already put the rows back by now; what remains is to reopen the draft
                // taken from the composer, if there was one.
                if (!go) {
                  if (composed) co_await app_->composer().open(app_, *std::exchange(composed, {}));
                  co_return;
                }
                // The change stands: the thread the reader stepped onto as it began is read.
                std::optional<std::string> passed;
                {
                  auto state = this->state();
                  if (auto found = state->restores.find(id); found != state->restores.end()) {
                    passed = std::exchange(found->second.passed, std::nullopt);
                  }
                }
                if (passed) seen_after_wait(std::move(*passed));
                // Such a draft needs no request: discarding it was enough. The rows stay hidden
                // and only the undo record goes.
                if (const auto* drop = verb.as<verbs::DropDraft>(); drop && !drop->stored) {
                  state()->restores.erase(id);
                  co_return;
                }
                inflight(+1);
                auto done = co_await run(verb, target, client());
                inflight(-1);
                {
                  auto state = this->state();
                  // Nothing can be undone once the request has an answer, so the record goes on
                  // success and failure alike.
                  state->restores.erase(id);
                  if (done) {
                    state->hidden_batches.emplace_back(state->generation, ids);
                  } else {
                    for (const auto& row : ids) state->hidden.erase(row);
                  }
                }
                if (done) {
                  refresh();
                } else {
                  flash(NoticeGlyph::error, done.error().text());
                }
                render();
              });
}

std::optional<compose::Message> MainView::withdraw_send(std::string_view draft) {
  auto taken = app_->composer().withdraw_send(*app_, draft);
  if (!taken) return std::nullopt;
  // The send's own undo window is over too, so its notice must stop offering an undo.
  release(taken->window);
  return std::move(taken->message);
}

void MainView::undo() {
  const auto id = notices().get().undo;
  if (!id) return;
  // Nothing is restored unless the window takes the undo. If its wait has already ended, the
  // change goes ahead and the rows must stay out.
  auto fate = app_->take_undo_window(*id);
  if (!fate || !fate->send(app::Fate::undo)) return;
  // The thread the reader stepped onto stays as it was once the reader goes back from it.
  std::optional<std::string> still_read;
  {
    auto state = this->state();
    // extract removes the record together with reading it, so it is used once.
    auto restore = state->restores.extract(*id);
    if (restore && !restore.mapped().ids.empty()) {
      const auto& back = restore.mapped();
      for (const auto& row : back.ids) state->hidden.erase(row);
      // The cursor, the reader and the page go back only to the list they left: over another
      // list they would show a thread it does not, while the keys act on its own rows.
      if (back.list == stream::at(*state)) {
        // The cursor goes to the first of the returned rows. The reader and the page go back only
        // if they were on one of those rows; otherwise they stay where they are now.
        state->aimed = back.ids.front();
        if (back.preview && std::ranges::contains(back.ids, *back.preview)) {
          state->reading = back.preview;
        }
        if (back.page && std::ranges::contains(back.ids, *back.page)) state->page = back.page;
      }
    }
    // If the reader still rests on the thread it was moved to, it did not go back, and the thread
    // is treated as seen after all.
    if (restore && restore.mapped().passed && reading_id(*state) == restore.mapped().passed) {
      still_read = restore.mapped().passed;
    }
  }
  release(*id);
  if (still_read) seen_after_wait(std::move(*still_read));
  render();
}

// Sends at once, with no undo window and so no restore record; only a failure returns the rows.
void MainView::act(Verb verb, Target target) {
  // The rows the verb takes leave the list at once, and on senders also the pages that land while
  // it is on its way; a failure brings them back.
  const auto workflow = app_->workflow.get();
  std::vector<std::string> ids;
  bool stepped_off = false;
  std::optional<std::uint64_t> leaving;
  {
    auto state = this->state();
    const auto before_rows = shown(*state, unix_now());
    const auto& before = *before_rows;
    ids = taken(*state, before, workflow, verb, std::span(&target, 1));
    stepped_off = step_off_held(*state, before, workflow, verb, target);
    state->hidden.insert(ids.begin(), ids.end());
    if (verb.on_sender()) {
      // The id only serves as a unique number for the entry; no undo window is opened under it.
      leaving = app_->next_undo_id();
      state->leaving.push_back({.id = *leaving, .verb = verb, .targets = {target}});
    }
    follow(*state, before, *shown(*state, unix_now()));
  }
  if (!ids.empty() || stepped_off) render();
  if (stepped_off) keys_to_list();
  inflight(+1);
  start([verb = std::move(verb), target = std::move(target), ids = std::move(ids),
         leaving](std::shared_ptr<MainView> me) {
    // The coroutine lambda captures nothing and gets everything as parameters, which live in its
    // frame. Captures would belong to the closure object, which is gone once this expression ends.
    return
        [](std::shared_ptr<MainView> view, Verb verb, Target target, std::vector<std::string> ids,
           std::optional<std::uint64_t> leaving) -> async::Task<void> {
          auto done = co_await run(std::move(verb), std::move(target), view->client());
          view->inflight(-1);
          {
            auto state = view->state();
            if (leaving) senders_settled(*state, *leaving, done.has_value());
            if (!done) {
              for (const auto& row : ids) state->hidden.erase(row);
            } else if (!ids.empty()) {
              state->hidden_batches.emplace_back(state->generation, ids);
            }
          }
          if (!done) {
            view->render();
            view->flash(NoticeGlyph::error, done.error().text());
            co_return;
          }
          view->refresh();
          view->render();
        }(std::move(me), verb, target, ids, leaving);
  });
}

// Repeated senders are dropped first, so counts and notices speak of senders, not rows: three rows
// from two senders make a total of 2.
void MainView::bulk(std::vector<Target> targets, std::string notice, Verb verb) {
  if (verb.on_sender()) targets = one_per_sender(std::move(targets));
  if (verb.on_file()) {
    bool go = false;
    {
      auto state = this->state();
      // Testing and setting busy within one hold keeps two file runs from starting together.
      go = !state->busy && !targets.empty();
      if (go) state->busy = true;
    }
    if (!go) return;
    render();
    start([targets = std::move(targets), notice = std::move(notice),
           verb = std::move(verb)](std::shared_ptr<MainView> me) {
      return run_files(std::move(me), targets, notice, verb);
    });
    return;
  }
  // A running file job blocks the other verbs as well, but they do not set busy themselves.
  if (state()->busy || targets.empty()) return;
  // A bulk delete offers no undo, so the messages these calls give back are dropped. Withdrawing a
  // waiting send keeps it from going out after its draft is deleted.
  if (verb.is<verbs::DropDraft>()) {
    for (const auto& target : targets) {
      app_->composer().discard_draft(*app_, target.id);
      withdraw_send(target.id);
    }
  }
  BulkRun run{.verb = std::move(verb), .notice = std::move(notice), .total = targets.size()};
  for (auto& target : targets) {
    (run.verb.on_sender() && !target.sender ? run.skipped : run.sent).push_back(std::move(target));
  }
  const auto workflow = app_->workflow.get();
  {
    auto state = this->state();
    const auto before_rows = shown(*state, unix_now());
    const auto& before = *before_rows;
    const auto gone = taken(*state, before, workflow, run.verb, run.sent);
    // A sender verb can take more rows than were targeted. Targeting m1 from sender a while m4
    // from a is also shown records m1 and m4, both under key a.
    for (const auto& id : gone) {
      const auto* row = before.target(id);
      run.pairs.emplace_back(id, row ? run.key(*row) : id);
      state->hidden.insert(id);
    }
    if (run.verb.on_sender() && !run.sent.empty()) {
      run.leaving = app_->next_undo_id();
      state->leaving.push_back({.id = *run.leaving, .verb = run.verb, .targets = run.sent});
    }
    // Read and Pin keep the selection as it is, so they take no snapshot and run_bulk leaves the
    // marks alone.
    if (!run.verb.is<verbs::Read>() && !run.verb.is<verbs::Pin>()) {
      const auto left = id_set(gone);
      // One skipped or remaining row is enough to keep the marks, since the selection then still
      // has something to stand on.
      const bool all_left =
          run.skipped.empty() && std::ranges::all_of(run.sent, [&](const Target& target) {
            return left.contains(target.id);
          });
      run.snapshot = BulkRun::Snapshot{
          .stamp = state->frozen ? std::optional(state->frozen->stamp) : std::nullopt,
          .selecting = state->selecting,
          .view = state->view,
          .query = state->query,
          .all_left = all_left};
      // Must follow the snapshot, which reads the frozen selection's stamp first.
      if (all_left) state->clear_marks();
    }
    follow(*state, before, *shown(*state, unix_now()));
  }
  inflight(+1);
  render();
  start([run = std::move(run)](std::shared_ptr<MainView> me) {
    return run_bulk(std::move(me), run);
  });
}

}  // namespace zarno::main_view
