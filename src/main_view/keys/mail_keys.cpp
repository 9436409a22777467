/*
 * Carries out the keys that trash, judge, pin, set a state on or route mail. Each handler asks
 * keyed() for its target and leaves when the list shown does not suit the key. It then acts on the
 * marked rows from aimed() when there are marks, and otherwise on the single row of the target.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/main_view/batch/labels.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/keys/cursor.hpp"
#include "src/main_view/menus/menus.hpp"

namespace zarno::main_view {

void MainView::trash_key_now() {
  const auto target = keyed();
  if (!target || target->kind != ListKind::mail) return;
  if (target->marking) {
    batch_trash(aimed());
  } else if (auto row = target->target()) {
    trash_row(std::move(*row));
  }
}

void MainView::verdict_key(std::string_view letter) {
  const auto target = keyed();
  if (!target) return;
  const bool declined = menus::declined_list(state()->query);
  // "a" and "d" answer in Requests, "u" only in the Declined list.
  if ((letter != "u") == declined) {
    // Outside the Declined list there is no declined sender to send back; say so rather than
    // leave the key looking dead.
    if (letter == "u" && target->kind == ListKind::mail) {
      flash(NoticeGlyph::requests, std::string(kOnlyDeclinedGoBack));
    }
    // "a" and "d" pressed in the Declined list end here as well, without a notice.
    return;
  }
  // Two cases are left after the test above: "a" or "d" outside the Declined list, and "u" inside
  // it. The first needs a list of the requests kind; the second passes whatever kind is shown.
  if (target->kind != ListKind::requests && !declined) return;
  auto [label, verb] =
      letter == "a"   ? sender_approval(workflow())
      : letter == "d" ? std::pair{std::string("Declined"), Verb{verbs::Screen{"out"}}}
                      : std::pair{std::string("Back in Requests:"), Verb{verbs::Screen{"pending"}}};
  // The label goes only with a bulk run; a single row is judged by its verb alone.
  if (target->marking) {
    bulk(aimed(), std::move(label), std::move(verb));
  } else if (auto row = target->target()) {
    verdict(std::move(*row), std::move(verb));
  }
}

void MainView::pin_key() {
  if (!app_->can_write()) return;
  const auto target = keyed();
  if (!target || target->kind == ListKind::files) return;
  if (menus::drafts_list(state()->query)) return;
  std::vector<Target> targets;
  if (target->marking) {
    targets = aimed();
  } else if (auto row = target->target()) {
    targets.push_back(std::move(*row));
  }
  // A selection with one unpinned row is pinned whole; only an all-pinned one is unpinned. A
  // conversation open though the list no longer holds it is as pinned as the reader shows it.
  const auto& shown = target->shown;
  const auto read = [&] {
    const auto& thread = state()->reader.thread;
    return thread ? std::optional(std::pair{thread->id, thread->response.pinned}) : std::nullopt;
  }();
  const bool pin = std::ranges::any_of(targets, [&](const Target& each) {
    if (const auto found = shown.index.find(each.id); found != shown.index.end()) {
      // The index may hold a position past the end of messages, so the bound comes before the
      // read; such a row gives no reason to pin.
      return found->second < shown.messages.size() && !shown.messages[found->second].pinned;
    }
    return read && read->first == each.id && !read->second;
  });
  batch_pin(std::move(targets), pin);
}

// With `pick` set the rows go to open_hold, whether or not they have a state already. Without it
// the state is set at once, and rows that have one bring up a notice instead.
void MainView::state_key_now(std::string_view text, bool pick) {
  if (text != "l") return;
  const auto target = keyed();
  if (!target || target->kind != ListKind::mail) return;
  if (menus::drafts_list(state()->query)) return;
  if (target->marking) {
    if (pick) {
      open_hold(aimed(), true);
    } else if (auto targets = aimed(); std::ranges::all_of(targets, &Target::has_state)) {
      flash(NoticeGlyph::later, std::string(kAlreadyLater));
    } else {
      batch_state(std::move(targets));
    }
  } else if (auto row = target->target()) {
    if (pick) {
      open_hold({std::move(*row)}, false);
    } else if (row->has_state) {
      flash(NoticeGlyph::later, std::string(kAlreadyLater));
    } else {
      state_row(std::move(*row), std::nullopt, std::nullopt);
    }
  }
}

void MainView::shift_number_key(std::string_view text) {
  if (!app_->can_write()) return;
  const auto target = keyed();
  if (!target || target->kind != ListKind::requests) return;
  const auto flow = workflow();
  std::vector<std::string> routable;
  if (flow) {
    const auto space = state()->space;
    // The number counts only the routable views of the current space, in the workflow's order. If
    // the first and third of three views are routable, "2" routes to the third, so a digit here
    // can mean another view than the same digit in number_key.
    for (const auto& view : flow->views) {
      if (view.routable && view.space == space) routable.push_back(view.name);
    }
  }
  const auto number = keys::key_number(text);
  // Without a workflow the list of views is empty and every number stops here.
  if (!number || *number < 1 || *number > routable.size()) return;
  auto view = routable[*number - 1];
  if (target->marking) {
    batch_route_to(aimed(), std::move(view), std::nullopt);
  } else if (auto row = target->target()) {
    verdict(std::move(*row), Verb{verbs::Route{std::move(view)}});
  }
}

}  // namespace zarno::main_view
