/*
 * Turns what a person does to mail rows, or to the thread in the reader, into verbs with the
 * notice that goes with them. Actions on several rows go to bulk, most on a single row to defer,
 * and a sender's verdict to act. What trashing means depends on the list on screen, and a move
 * depends on the workflow and on whether this is a phone. Values needed from the window state are
 * copied out first, so it is not held while the verb is handed on.
 */
#include <algorithm>
#include <utility>

#include "src/main_view/batch/labels.hpp"
#include "src/main_view/batch/takes.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/list/list_names.hpp"
#include "src/main_view/list/reading.hpp"

namespace zarno::main_view {
namespace {

// A target for the thread open in the reader, or for a draft: its id alone.
Target bare(std::string id) { return Target{.id = std::move(id)}; }

}  // namespace

void MainView::batch_read(std::vector<Target> targets, bool seen) {
  bulk(std::move(targets), seen ? "Marked read" : "Marked unread", Verb{verbs::Read{seen}});
}

void MainView::batch_pin(std::vector<Target> targets, bool pinned) {
  bulk(std::move(targets), pinned ? "Pinned" : "Unpinned", Verb{verbs::Pin{pinned}});
}

void MainView::batch_state(std::vector<Target> targets) {
  bulk(std::move(targets), "Moved to Later:", Verb{verbs::Later{}});
}

// Both options go unchanged into the verb; the callers here, move_to_view and thread_state, leave
// them empty.
void MainView::state_row(Target target, std::optional<std::string> until,
                         std::optional<std::string> cancel) {
  defer("Moved to Later", std::move(target),
        Verb{verbs::Later{.until = std::move(until), .cancel = std::move(cancel)}});
}

// With `many` false only the first target counts, and an empty list does nothing.
void MainView::clear_state(std::vector<Target> targets, bool many) {
  if (many) {
    bulk(std::move(targets), "Removed from Later:", Verb{verbs::Unlater{}});
  } else if (!targets.empty()) {
    defer("Removed from Later", std::move(targets.front()), Verb{verbs::Unlater{}});
  }
}

void MainView::batch_trash(std::vector<Target> targets) {
  const auto query = state()->query;
  // One action with three meanings: a draft is deleted, a row already in Trash goes to ask_purge,
  // and a row of another list is moved to Trash. trash_row makes the same choice for a single row,
  // so the two must change together.
  if (query == drafts_query) {
    bulk(std::move(targets), "Deleted", Verb{verbs::DropDraft{true}});
  } else if (more_for(query) == "Trash") {
    ask_purge(std::move(targets), true);
  } else {
    bulk(std::move(targets), "Trashed", Verb{verbs::Trash{}});
  }
}

void MainView::trash_row(Target target) {
  const auto query = state()->query;
  if (query == drafts_query) {
    delete_draft(target.id, true);
  } else if (more_for(query) == "Trash") {
    ask_purge({std::move(target)}, false);
  } else {
    defer("Moved to Trash", std::move(target), Verb{verbs::Trash{}});
  }
}

// `stored` tells whether the service holds the draft. When it is false, run succeeds without a
// request.
void MainView::delete_draft(std::string draft, bool stored) {
  defer("Draft deleted", bare(std::move(draft)), Verb{verbs::DropDraft{stored}});
}

void MainView::move_to_view(std::vector<Target> targets, std::string view, bool many) {
  // The single-row paths below take the front element, which an empty list does not have.
  if (targets.empty()) return;
  // Handled before the workflow is looked at, so moving to Later works even when no workflow is
  // loaded.
  if (view == "later") {
    if (state()->phone) {
      open_hold(std::move(targets), many);
    } else if (many) {
      batch_state(std::move(targets));
    } else {
      state_row(std::move(targets.front()), std::nullopt, std::nullopt);
    }
    return;
  }
  const auto workflow = app_->workflow.get();
  if (!workflow) return;
  const auto found = std::ranges::find(workflow->views, view, &model::WorkflowViewResponse::name);
  // A name the workflow does not have moves nothing and shows no notice.
  if (found == workflow->views.end()) return;
  // The verb carries the view's name, which goes into the request, while the notices use its
  // label.
  Verb move{verbs::Move{found->name}};
  if (many) {
    bulk(std::move(targets), "Moved to " + found->label + ":", std::move(move));
  } else {
    defer("Moved to " + found->label, std::move(targets.front()), std::move(move));
  }
}

void MainView::batch_route_to(std::vector<Target> targets, std::string view,
                              std::optional<std::string> notice) {
  // Rows without a sender are dropped only when the caller brings its own notice; otherwise the
  // list goes on whole.
  if (notice) {
    std::erase_if(targets, [](const Target& target) { return !target.sender; });
  } else {
    notice = "Approved to " + view_label(app_->workflow.get(), view) + ":";
  }
  bulk(std::move(targets), *std::move(notice), Verb{verbs::Route{std::move(view)}});
}

void MainView::verdict(Target target, Verb verb) {
  // The verdict is on the sender's address, so without one nothing is changed or sent.
  if (!target.sender) {
    flash(NoticeGlyph::error, "That sender has no address to screen.");
    return;
  }
  {
    auto state = this->state();
    if (!reader_follows(*state)) state->page.reset();
  }
  act(std::move(verb), std::move(target));
}

// With `pick` the choice of a time opens even for a thread already in Later. Without it such a
// thread only gets a notice, and another one moves there with no time set.
void MainView::thread_state(bool pick) {
  std::optional<std::string> id;
  bool later = false;
  {
    auto state = this->state();
    id = reading_id(*state);
    // The loaded thread counts only if it is the one being read; while its id differs, its state
    // says nothing about this one.
    later = state->reader.thread && state->reader.thread->id == id &&
            state->reader.thread->response.state.has_value();
  }
  if (!id) return;
  if (!pick && later) {
    flash(NoticeGlyph::later, std::string(kAlreadyLater));
  } else if (pick) {
    open_hold({bare(*id)}, false);
  } else {
    state_row(bare(*id), std::nullopt, std::nullopt);
  }
}

// Toggles the pin. With no thread loaded in the reader it counts as unpinned, so the verb pins it.
void MainView::pin_thread() {
  std::optional<std::string> id;
  bool pinned = false;
  {
    auto state = this->state();
    id = reading_id(*state);
    pinned = state->reader.thread && state->reader.thread->response.pinned;
  }
  if (!id) return;
  batch_pin({bare(*id)}, !pinned);
}

void MainView::batch_back_to_screener() {
  auto targets = aimed();
  // Only a row with a sender can go back, as the "pending" verdict is given to an address.
  std::erase_if(targets, [](const Target& target) { return !target.sender; });
  bulk(std::move(targets), "Back in Requests:", Verb{verbs::Screen{"pending"}});
}

}  // namespace zarno::main_view
