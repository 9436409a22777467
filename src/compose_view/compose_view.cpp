/*
 * Carries what the user does in the window's fields into the message held by the application
 * state, and draws the window again from that message. A field change goes through `edit`, which
 * alters the message in its slot and then calls `render`; `render` works on a fresh copy, fills
 * the slots and has the desk copy follow. Choosing another sender also hands the signature swap to
 * `seed_body`, since the page holds its own body text. Focus goes round through `compose_resume`:
 * `remember_place` writes it, and `place_caret` takes it out once.
 */
#include "src/compose_view/compose_view.hpp"

#include <cstdint>
#include <optional>
#include <utility>

#include "platform/src/async/blocking.hpp"
#include "platform/src/async/time.hpp"
#include "platform/src/log.hpp"
#include "src/compose_view/drawn.hpp"
#include "src/compose_view/slots.hpp"
#include "src/compose_view/unsent.hpp"
#include "src/engine/main_window.hpp"
#include "src/text/quoting.hpp"

namespace zarno::compose_view {

// `application_` and `invoke_` are built from the members `app_` and `window_`, not from the
// parameters, which have been moved from by then. This relies on the class declaring `app_` and
// `window_` before them, because members are initialised in declaration order.
ComposeView::ComposeView(std::shared_ptr<app::App> app, ravu::ui::ViewHandle handle,
                         std::shared_ptr<ravu::ui::NativeWindow> window,
                         engine::RuntimeHandle runtime)
    : app_(std::move(app)),
      handle_(std::move(handle)),
      window_(std::move(window)),
      runtime_(std::move(runtime)),
      application_(std::make_unique<app::EngineApplication>(app_)),
      invoke_(std::make_shared<client::WindowInvoke>(window_)) {}

void ComposeView::spawn(async::Task<void> task) {
  if (auto started = runtime_.spawn(std::move(task))) started->detach();
}

// With no main window open the form is desk.
compose::BodyForm ComposeView::form() const {
  auto main = main_window(*app_);
  return main && main->phone() ? compose::BodyForm::phone : compose::BodyForm::desk;
}

void ComposeView::from_changed(std::string text) {
  edit([&](Message& message) { message.from = std::move(text); });
}
void ComposeView::to_changed(std::string text) {
  edit([&](Message& message) { message.to = compose::typed_addresses(text, message.people); });
}
void ComposeView::cc_changed(std::string text) {
  edit([&](Message& message) { message.cc = compose::typed_addresses(text, message.people); });
}
void ComposeView::bcc_changed(std::string text) {
  edit([&](Message& message) { message.bcc = compose::typed_addresses(text, message.people); });
}
void ComposeView::subject_changed(std::string text) {
  edit([&](Message& message) { message.subject = std::move(text); });
}
void ComposeView::subject_selected(std::string selection) {
  auto read = json::read<compose::Caret>(selection);
  if (!read) {
    log::error("compose subject", read.error().full());
    return;
  }
  // A payload that cannot be read returned above, so the last good selection stands.
  std::lock_guard hold(subject_mutex_);
  subject_selection_ = *read;
}

void ComposeView::show_extra() {
  edit([](Message& message) { message.extra = true; });
  // The button goes as the fields come: the caret goes on into Cc, where the press meant to
  // write, and not back to To, the window's first field.
  const auto* cc = ravu::ui::node_named(Compose::descriptor().nodes,
                                        form() == compose::BodyForm::phone ? "cc-phone" : "cc");
  if (cc != nullptr) handle_.focus(cc->node);
}

void ComposeView::remember_place() {
  const auto focused = handle_.focused();
  const auto message = app_->compose_message.get();
  if (!focused || !message) {
    // An old place is cleared too, so that `place_caret` finds none left from an earlier message.
    app_->compose_resume.set(std::nullopt);
    return;
  }
  // The caret stays empty for the body here; `body_changed` fills it in from the page's answer
  // when draft and node still match.
  app::ComposePlace place{.draft = message->id, .node = *focused};
  // The body's selection comes with the editor's last content; the Subject's is known here.
  if (const auto* subject = ravu::ui::node_named(Compose::descriptor().nodes, "subject");
      subject != nullptr && subject->node == *focused) {
    std::lock_guard hold(subject_mutex_);
    place.caret = subject_selection_;
  }
  app_->compose_resume.set(std::move(place));
}

void ComposeView::place_caret() {
  const auto message = app_->compose_message.get();
  // The place is taken out whether or not it fits, so it is used at most once and one kept for
  // another draft is discarded here.
  const auto resume =
      app_->compose_resume.with([](auto& slot) { return std::exchange(slot, std::nullopt); });
  if (message && resume && resume->draft == message->id) {
    const auto* subject = ravu::ui::node_named(Compose::descriptor().nodes, "subject");
    if (resume->caret && subject != nullptr && subject->node == resume->node) {
      json::Object select;
      select["anchor"] = resume->caret->anchor;
      select["focus"] = resume->caret->focus;
      json::Object request;
      request["op"] = "focus";
      request["node"] = resume->node;
      request["select"] = std::move(select);
      handle_.queue_focus(std::move(request));
      return;
    }
    // A body's selection is not passed on here: `write_seed` has put it in the seed, which it must
    // do before this method empties the slot.
    handle_.focus(resume->node);
    return;
  }
  if (!message || !message->starts_in_body()) return;
  if (const auto* body = ravu::ui::node_named(Compose::descriptor().nodes, "body")) {
    handle_.focus(body->node);
  }
}

void ComposeView::toggle_from() {
  const auto open = handle_.input(input::from_open.index);
  // A value that is not a boolean counts as closed, so the first toggle opens the picker.
  handle_.set_input(input::from_open.index, !(open.is_bool() && open.as_bool()));
}

void ComposeView::close_from() { handle_.set_input(input::from_open.index, false); }

void ComposeView::from_pick(std::string_view email) {
  handle_.set_input(input::from_open.index, false);
  const auto identities = app_->identities.get();
  auto signature = [&](std::string_view address) -> std::optional<std::string> {
    // An address without an identity is treated like an identity without a signature.
    const auto found = std::ranges::find(identities, address, &server::IdentityRecord::email);
    return found != identities.end() ? found->signature : std::nullopt;
  };
  compose::SignatureSwap swap;
  edit([&](Message& message) {
    // Both signatures are looked up before `from` is overwritten below; afterwards the old one
    // could no longer be found.
    const auto old_signature = signature(message.from);
    const auto new_signature = signature(email);
    message.opening.body_html =
        text::with_signature(message.opening.body_html, old_signature, new_signature);
    message.body_html = text::with_signature(message.body_html, old_signature, new_signature);
    message.from = std::string(email);
    swap = {.old_block = text::signature_block(old_signature),
            .new_block = text::signature_block(new_signature)};
  });
  // The body held here is the page's last change message; keys may have reached the page since,
  // so the page swaps the signature in its own content.
  seed_body(std::move(swap));
}

void ComposeView::render() {
  const auto identities = app_->identities.get();
  const auto message = app_->compose_message.get();
  if (!message) return;
  const auto drawn = draw(*message, identities, form());
  std::string refused;
  {
    std::lock_guard hold(refused_mutex_);
    if (refused_ && refused_->first != message->id) refused_.reset();
    if (refused_) refused = refused_->second;
  }
  std::string refusal;
  {
    std::lock_guard hold(send_refused_mutex_);
    // The reason is asked for again at each render, so its words follow the edits made since the
    // send was refused.
    auto why = send_refused_ == message->id ? message->refusal() : std::nullopt;
    if (why) {
      refusal = *std::move(why);
    } else {
      // Once the message may go, the refusal is forgotten: clearing a field again later shows no
      // notice until another send is refused.
      send_refused_.reset();
    }
  }
  window_->batch([&] {
    for (const auto& [slot, value] : drawn.inputs) handle_.set_input(slot, value);
    for (const auto& [slot, rows] : drawn.lists) handle_.set_list(slot, rows);
    // Both notices are set even when empty, which wipes words shown by an earlier render.
    handle_.set_input(input::refused_files.index, json::Value(std::string_view(refused)));
    handle_.set_input(input::send_refused.index, json::Value(std::string_view(refusal)));
  });
  copy_soon();
}

void ComposeView::copy_soon() {
  auto self = weak_from_this().lock();
  // Only the first change of a round starts a task. With a delay of one second, changes at 0 s and
  // 0.4 s share the copy made at about 1 s.
  if (!self || copy_due_.exchange(true)) return;
  // The view is a parameter and not a capture: a coroutine keeps its parameters in its frame,
  // while this temporary lambda and its captures would be gone before the sleep ends.
  spawn([](std::shared_ptr<ComposeView> view) -> async::Task<void> {
    co_await async::sleep(kCopyDelay);
    // A change from here on is copied by the next round.
    view->copy_due_.store(false);
    co_await async::blocking([&] { unsent::copy_written(*view->app_); });
  }(std::move(self)));
}

void ComposeView::refuse(const std::vector<std::string>& reasons) {
  const auto id = app_->compose_message.with(
      [](const std::optional<Message>& message) { return message ? message->id : std::string(); });
  {
    std::lock_guard hold(refused_mutex_);
    // New reasons replace the earlier ones and are not added to them.
    refused_.reset();
    if (!reasons.empty()) {
      std::string words;
      // The line break goes between reasons only: "a" and "b" become "a\nb".
      for (const auto& reason : reasons) words += (words.empty() ? "" : "\n") + reason;
      refused_.emplace(id, std::move(words));
    }
  }
  // Called after the lock's scope has ended, because `render` locks `refused_mutex_` itself and
  // would deadlock otherwise.
  render();
}

void say(const app::App& app, std::string text) {
  if (auto main = main_window(app)) {
    main->flash("error", std::move(text));
  } else {
    log::error("compose", text);
  }
}

void drafts_changed(const app::App& app) {
  if (auto main = main_window(app)) main->refresh();
}

std::shared_ptr<MainWindow> main_window(const app::App& app) {
  if (auto stand_in = app.main_window.get().lock()) return stand_in;
  return app.main_view();
}

}  // namespace zarno::compose_view
