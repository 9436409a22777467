/*
 * Turns keys into replies, file opens or saves, and layout changes, reading the state in short
 * scopes that end before composing, saving or rendering begins.
 */
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "src/main_view/controller.hpp"
#include "src/main_view/list/list_names.hpp"
#include "src/main_view/list/reading.hpp"

namespace zarno::main_view {

void MainView::answer_key(compose::Start (*make)(std::string)) {
  const auto target = keyed();
  if (!target || !target->key) return;
  std::optional<std::string> offered;
  bool drafts = false;
  {
    auto state = this->state();
    const auto& thread = state->reader.thread;
    // An open thread offers its last message, so with m1, m2 and m3 loaded the answer goes to m3,
    // whatever key the row has.
    if (reading_id(*state) && thread && !thread->response.messages.empty()) {
      offered = thread->response.messages.back().message_id;
    }
    drafts = state->query == drafts_query;
  }
  switch (target->kind) {
    case ListKind::mail:
      if (!drafts) compose(make(offered.value_or(*target->key)));
      return;
    case ListKind::files:
      // A file row's own key is never used as a message id: with no thread being read, the key
      // does nothing.
      if (offered) compose(make(*std::move(offered)));
      return;
    case ListKind::requests: return;
  }
}

void MainView::files_key(bool save) {
  auto target = keyed();
  if (!target || target->kind != ListKind::files) return;
  if (target->marking) {
    bulk(aimed(), save ? "Saved" : "Opened", save ? Verb{verbs::Save{}} : Verb{verbs::Open{}});
    return;
  }
  auto file = target->target();
  if (!file) return;
  // The closure owns its file, since this call's locals may be gone when it runs.
  start([file = *std::move(file), save](std::shared_ptr<MainView> me) {
    return file_now(std::move(me), file, save);
  });
}

void MainView::shift_s() {
  bool files = false;
  {
    auto state = this->state();
    files = current_page(*state).files != nullptr;
    // Only a page without files flips the split; otherwise the key saves.
    if (!files) set_split(*state, !state->layout_split);
  }
  if (files) {
    files_key(true);
  } else {
    render();
  }
}

}  // namespace zarno::main_view
