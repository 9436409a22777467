#include "platform/src/log.hpp"
#include "src/compose/body_exchange.hpp"
#include "src/compose_view/compose_view.hpp"
#include "src/compose_view/slots.hpp"
#include "src/engine/main_window.hpp"
#include "src/engine/window_ops.hpp"
#include "src/theme/theme.hpp"

namespace zarno::compose_view {
namespace {

std::optional<compose::BodyTheme> theme_of(store::Scheme scheme) {
  switch (scheme) {
    case store::Scheme::light: return compose::BodyTheme::light;
    case store::Scheme::dark: return compose::BodyTheme::dark;
    case store::Scheme::system: break;
  }
  return std::nullopt;
}

// The pasted or dropped files that may be attached; those too large are named in `refused`. A
// record without content names no file of this message (the page leaves the content out of a file
// over the bound), so it is never attached.
std::vector<DraftAttachmentInput> bounded(std::vector<DraftAttachmentInput> files,
                                          std::vector<std::string>& refused) {
  std::erase_if(files, [&](const DraftAttachmentInput& file) {
    // The page states the size; the content is what takes the memory, so both are judged.
    const auto carried = file.content ? file.content->size() / 4 * 3 : 0;
    if (std::max<std::uint64_t>(file.size, carried) > kAttachmentLimit) {
      refused.push_back(too_large(file.filename));
      return true;
    }
    return !file.content;
  });
  return files;
}

// The editor's node, which the keyboard is given back to in the body.
std::optional<std::uint32_t> body_node() {
  const auto* body = ravu::ui::node_named(Compose::descriptor().nodes, "body");
  return body != nullptr ? std::optional(body->node) : std::nullopt;
}

}  // namespace

void ComposeView::seed_body(std::optional<compose::SignatureSwap> swap) {
  std::lock_guard hold(pending_mutex_);
  if (swap) {
    // The page's body still ends with the old block of a swap it has not taken yet.
    if (pending_swap_) swap->old_block = pending_swap_->old_block;
    swap->number = app_->next_sequence();
  }
  pending_swap_ = std::move(swap);
  write_seed();
}

void ComposeView::write_seed() {
  // The compose slot is held while the main window's form and the scheme are read, so that no
  // change of the message slips between them and the seed. A draft put away with the keyboard in
  // its body takes it back at the selection it had.
  const auto resume = app_->compose_resume.get();
  app_->compose_message.with([&](const std::optional<Message>& message) {
    if (!message) return;
    const bool resumed = resume && resume->draft == message->id && resume->node == body_node();
    const auto shape = form();
    const compose::BodySeed seed{.html = message->body_html,
                                 .form = shape,
                                 .theme = theme_of(app_->prefs.get().scheme),
                                 .limit = kAttachmentLimit,
                                 .signature = pending_swap_,
                                 .written = message->stored,
                                 .caret = resumed ? resume->caret : std::nullopt,
                                 .text_size = theme::body_size(shape == compose::BodyForm::phone)};
    handle_.set_input(input::body.index, json::Value(std::string_view(json::write(seed))));
  });
}

void ComposeView::follow_scheme() {
  // The page takes its values as they come but hands a late listener the last one alone: until it
  // has answered the seed, the seed is what it must be given.
  if (!shown_.load()) {
    seed_body();
    return;
  }
  std::lock_guard hold(pending_mutex_);
  // A message being put away or sent waits for the page to answer the flush request that the
  // body holds; a restyle in its place would leave it unanswered, and the keys typed last with
  // it. The message after it is seeded in the scheme of the moment.
  if (pending_flush_) return;
  // Nor may a restyle take the place of a swap the page has not taken: the seed is given again,
  // in the new scheme, and the page swaps once.
  if (pending_swap_) {
    write_seed();
    return;
  }
  const compose::BodyRestyle restyle{.theme = theme_of(app_->prefs.get().scheme)};
  handle_.set_input(input::body.index, json::Value(std::string_view(json::write(restyle))));
}

void ComposeView::body_changed(std::string_view payload) {
  auto posted = json::read<compose::Posted>(payload);
  if (!posted) {
    log::error("compose body", posted.error().full());
    return;
  }
  std::optional<PendingFlush> answered;
  // The page wrote this before it took the signature swap that waits for it: the window's copy is
  // ahead of it, and the swap must stay the node's value, which the echo would replace before the
  // page was given it.
  bool behind = false;
  {
    std::lock_guard hold(pending_mutex_);
    if (pending_swap_ && posted->swapped == pending_swap_->number) pending_swap_.reset();
    const auto pending =
        pending_flush_ ? std::optional<std::uint64_t>(pending_flush_->number) : std::nullopt;
    const auto route = compose::route_posted(*posted, payload, pending, pending_swap_);
    if (!route.value) return;
    if (route.answers) answered = std::exchange(pending_flush_, std::nullopt);
    behind = pending_swap_ && !route.answers;
    if (behind && !pending) {
      write_seed();
    } else {
      handle_.set_input(input::body.index, json::Value(std::string_view(*route.value)));
    }
  }
  const bool offered = !posted->files.empty();
  std::vector<std::string> refused;
  auto files = bounded(std::move(posted->files), refused);
  app_->compose_message.with([&](std::optional<Message>& message) {
    if (!message || (answered && answered->id != message->id)) return;
    if (!behind) {
      message->body_html = std::move(posted->html);
      message->body_text = std::move(posted->text);
    }
    for (auto& file : files) message->attachments.push_back(std::move(file));
  });
  // Files offered say here why any of them were not attached, or clear what was said before.
  if (offered) {
    refuse(refused);
  } else {
    render();
  }
  if (answered && posted->caret) {
    // The message is being put away: its place in the body is kept for when it comes back.
    app_->compose_resume.with([&](std::optional<app::ComposePlace>& place) {
      if (place && place->draft == answered->id && place->node == body_node()) {
        place->caret = posted->caret;
      }
    });
  }
  if (answered) answered->done.send(true);
  if (!shown_.exchange(true)) {
    app_->compose_window_shown();
    place_caret();
    if (auto shown = app::window_ops()->show("compose"); !shown) {
      log::error("compose", shown.error().full());
    }
  }
}

}  // namespace zarno::compose_view
