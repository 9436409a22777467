#include <atomic>
#include <limits>

#include "platform/src/async/concurrently.hpp"
#include "platform/src/async/time.hpp"
#include "platform/src/log.hpp"
#include "server/src/api/send_records.hpp"
#include "src/client/paths.hpp"
#include "src/compose/body_exchange.hpp"
#include "src/compose_view/compose_view.hpp"
#include "src/compose_view/slots.hpp"
#include "src/compose_view/unsent.hpp"
#include "src/engine/main_window.hpp"
#include "src/engine/window_ops.hpp"

namespace zarno::compose_view {
namespace {

// The controller of the open window; the slot holds no other kind.
std::shared_ptr<ComposeView> live_view(const app::App& app) {
  return std::dynamic_pointer_cast<ComposeView>(app.compose_window.get().lock());
}

std::optional<Message> take_message(app::App& app) {
  return app.compose_message.with(
      [](std::optional<Message>& message) { return std::exchange(message, std::nullopt); });
}

// Puts a message back into an empty compose slot; false, and the message left as it is, when
// another has taken the slot.
bool put_back(app::App& app, Message& message) {
  return app.compose_message.with([&](std::optional<Message>& slot) {
    if (slot) return false;
    slot = std::move(message);
    return true;
  });
}

void close_compose(ravu::ui::NativeWindow& window) {
  window.hold_close(false);
  if (auto closed = app::window_ops()->close("compose"); !closed) {
    log::error("compose", closed.error().full());
  }
}

// Closes the window of the view in the slot and empties the slot: a message opened from now on
// gets a window of its own, also while the closed one's view is still on its way out, which would
// otherwise take it in and never show it.
void close_slot(app::App& app) {
  app.compose_window.with([](std::weak_ptr<app::ComposeWindow>& slot) {
    if (auto view = std::dynamic_pointer_cast<ComposeView>(slot.lock())) {
      close_compose(view->window());
    }
    slot.reset();
  });
}

// Puts a message that could not be saved back into the window. When another message has taken
// the slot meanwhile, this one is opened again in its place, so that the other is kept by the
// draft rule and neither is lost.
async::Task<void> restore(std::shared_ptr<app::App> app, Message message) {
  if (put_back(*app, message)) co_return;
  co_await open(std::move(app), std::move(message));
}

}  // namespace

server::api::DraftRequest draft_request(const Message& message) {
  return {.from = message.from,
          .to = compose::named_field(message.to, message.people),
          .subject = message.subject,
          .body_html = message.body_html,
          .body_text = message.body_text,
          .reply_to = message.reply_to,
          .attachments = message.attachments,
          .cc = compose::named_field(message.cc, message.people),
          .bcc = compose::named_field(message.bcc, message.people)};
}

bool holds_content(const server::api::DraftRequest& draft) {
  return !draft.to.empty() || !draft.cc.empty() || !draft.bcc.empty() || !draft.subject.empty() ||
         !draft.body_html.empty() || !draft.attachments.empty();
}

async::Task<client::ApiResult<void>> store_draft(client::Client client, std::string id,
                                                 server::api::DraftRequest draft) {
  auto stored = co_await client.json<server::bucket::Draft>(
      client::Method::put, "/drafts/" + client::percent_encode(id), draft);
  if (!stored) co_return std::unexpected(std::move(stored).error());
  co_return client::ApiResult<void>{};
}

async::Task<client::ApiResult<void>> keep(client::Client client, Message message) {
  if (message.contents() == message.opening) co_return client::ApiResult<void>{};
  auto draft = draft_request(message);
  if (holds_content(draft)) {
    co_return co_await store_draft(std::move(client), std::move(message.id), std::move(draft));
  }
  if (!message.stored) co_return client::ApiResult<void>{};
  auto dropped = co_await client.drop_draft(message.id);
  if (!dropped) co_return std::unexpected(std::move(dropped).error());
  co_return client::ApiResult<void>{};
}

async::Task<void> open(std::shared_ptr<app::App> app, Message message) {
  auto view = live_view(*app);
  // A message is still in the slot when the window is reused, or when a window that was to show
  // it never opened: it is kept before the new one takes its place.
  if (auto previous = take_message(*app)) {
    auto main = view ? nullptr : main_window(*app);
    std::optional<client::Client> client;
    if (view) {
      client = view->client();
    } else if (main) {
      client = main->client();
    }
    auto kept = client ? co_await keep(*client, *previous)
                       : client::ApiResult<void>(std::unexpected(
                             client::ApiError::message("no window to keep the message from")));
    if (!kept) {
      // The unsaved message stays; the new one goes to the drafts, so that neither is lost.
      say(*app, kept.error().text());
      co_await restore(app, *std::move(previous));
      if (client) {
        if (auto saved = co_await keep(*client, std::move(message)); !saved) {
          say(*app, saved.error().text());
        }
        drafts_changed(*app);
      }
      co_return;
    }
    co_await unsent::removed(app, previous->id);
    drafts_changed(*app);
  }
  app->compose_message.set(std::move(message));
  // The window may have opened while the previous message was kept, for another open: it seeded
  // itself from the slot as it was then, so it is looked for again and seeded with this message.
  view = live_view(*app);
  if (!view) {
    // A new window seeds itself from the slot; one that another open made meanwhile shows it too.
    if (auto created = app::create_window(*app, "compose"); !created && !live_view(*app)) {
      app->compose_not_coming();
      say(*app, "compose: " + created.error());
    }
    co_return;
  }
  view->seed_body();
  view->render();
  view->place_caret();
  if (view->shown()) {
    app->compose_window_shown();
    if (auto focused = app::window_ops()->focus("compose"); !focused) {
      log::error("compose", focused.error().full());
    }
  }
}

async::Task<bool> ComposeView::wait_for_editor(async::oneshot::Receiver<bool> done) {
  auto self = shared_from_this();
  auto outcome = co_await async::first_of(
      done.receive(), async::first_of(window_->closed(), async::sleep(kFlushLimit)));
  if (outcome.index() == 0) co_return std::get<0>(outcome).has_value();
  if (std::get<1>(outcome).index() == 0) co_return false;
  // The page did not answer: it is gone or hangs. The body held from its last report is used, and
  // a late answer finds nothing pending.
  std::lock_guard hold(pending_mutex_);
  pending_flush_.reset();
  co_return true;
}

async::Task<bool> ComposeView::finish(std::shared_ptr<MainWindow> main) {
  auto self = shared_from_this();
  auto permit = co_await finishing_.acquire();
  struct Held {
    std::string id;
    std::string html;
  };
  const auto held = app_->compose_message.with([&](const std::optional<Message>& message) {
    if (!message || (main && !message->addressed())) return std::optional<Held>();
    return std::optional<Held>(Held{message->id, message->body_html});
  });
  if (!held) co_return !app_->compose_message.get().has_value();

  auto [sender, receiver] = async::oneshot::channel<bool>();
  {
    std::lock_guard hold(pending_mutex_);
    const auto number = app_->next_sequence();
    pending_flush_ = PendingFlush{held->id, number, std::move(sender)};
    const auto request = json::write(
        compose::FlushRequest{.flush = number, .html = held->html, .signature = pending_swap_});
    handle_.set_input(input::body.index, json::Value(std::string_view(request)));
  }
  if (!co_await wait_for_editor(std::move(receiver))) co_return false;

  auto message = app_->compose_message.with([&](std::optional<Message>& slot) {
    if (!slot || slot->id != held->id || (main && !slot->addressed())) {
      return std::optional<Message>();
    }
    return std::exchange(slot, std::nullopt);
  });
  if (!message) co_return false;

  if (main) {
    // Until its send is answered the message is in no draft: the desk's copy says it is unsent,
    // and the Message-ID it keeps tells after a stop whether it went.
    if (!message->message_id) message->message_id = outgoing_message_id();
    co_await unsent::written(app_, unsent::Stage::queued, *message);
    send_later(main, app_, *std::move(message));
  } else {
    auto kept = co_await keep(client(), *message);
    drafts_changed(*app_);
    if (!kept) {
      // The message is back in its window before the window says why, so that whoever reads
      // the error finds it there.
      const auto why = kept.error().text();
      co_await restore(app_, *std::move(message));
      say(*app_, why);
      co_return false;
    }
    co_await unsent::removed(app_, message->id);
  }
  // Another message opened in the window while this one was saved or handed over: the window
  // stays for it. The look, the close and the emptied slot are one step under the slot's lock,
  // so that an open finds either this window with its message in it or none, and then makes one.
  co_return app_->compose_window.with([this](std::weak_ptr<app::ComposeWindow>& slot) {
    if (app_->compose_message.get()) return false;
    close_compose(*window_);
    if (slot.lock().get() == this) slot.reset();
    return true;
  });
}

void ComposeView::leave_keys_to_main(std::optional<std::uint32_t> pressed) {
  window_->pass_held_keys("main");
  app_->compose_put_away(pressed);
}

void ComposeView::close(std::optional<std::uint32_t> pressed) {
  auto self = weak_from_this().lock();
  if (!self) return;
  leave_keys_to_main(pressed);
  spawn([](std::shared_ptr<ComposeView> view) -> async::Task<void> {
    co_await view->finish(nullptr);
  }(std::move(self)));
}

void ComposeView::watch_close() {
  std::weak_ptr<app::App> app = app_;
  quit_step_ = quitting::steps().add([app]() -> async::Task<bool> {
    auto live = app.lock();
    return live ? put_away(std::move(live)) : []() -> async::Task<bool> { co_return true; }();
  });
  spawn(watch());
}

async::Task<void> ComposeView::watch() {
  auto self = shared_from_this();
  // Every close request is answered, also after a finish that kept the message in the window.
  while (co_await window_->close_requested()) co_await finish(nullptr);
}

std::optional<Message> discard_draft(app::App& app, std::string_view draft_id) {
  auto taken = app.compose_message.with([&](std::optional<Message>& message) {
    if (!message || message->id != draft_id) return std::optional<Message>();
    return std::exchange(message, std::nullopt);
  });
  if (!taken) return std::nullopt;
  close_slot(app);
  unsent::remove_apart(app, taken->id);
  return taken;
}

void drop(app::App& app) {
  if (auto taken = take_message(app)) unsent::remove_apart(app, taken->id);
  close_slot(app);
}

async::Task<bool> put_away(std::shared_ptr<app::App> app) {
  if (auto view = live_view(*app)) {
    view->remember_place();
    co_return co_await view->finish(nullptr);
  }
  auto waiting = take_message(*app);
  if (!waiting) co_return true;
  auto main = main_window(*app);
  if (!main) {
    co_await restore(app, *std::move(waiting));
    co_return false;
  }
  auto kept = co_await keep(main->client(), *waiting);
  if (!kept) {
    say(*app, kept.error().text());
    co_await restore(app, *std::move(waiting));
    co_return false;
  }
  co_await unsent::removed(app, waiting->id);
  drafts_changed(*app);
  co_return true;
}

namespace {

class Composing final : public app::Composer {
 public:
  async::Task<void> open(std::shared_ptr<app::App> app, Message message) const override {
    return compose_view::open(std::move(app), std::move(message));
  }
  std::optional<Message> discard_draft(app::App& app, std::string_view draft_id) const override {
    return compose_view::discard_draft(app, draft_id);
  }
  std::optional<app::App::WaitingSend> withdraw_send(app::App& app,
                                                     std::string_view draft_id) const override {
    return compose_view::withdraw_send(app, draft_id);
  }
  void drop(app::App& app) const override { compose_view::drop(app); }
  async::Task<bool> put_away(std::shared_ptr<app::App> app) const override {
    return compose_view::put_away(std::move(app));
  }
  async::Task<void> recover(std::shared_ptr<app::App> app,
                            std::shared_ptr<MainWindow> main) const override {
    const auto opening = app->workspace_generation();
    if (recovered_.exchange(opening) == opening) return []() -> async::Task<void> { co_return; }();
    return compose_view::recover(std::move(app), std::move(main));
  }

 private:
  // The workspace opening whose copies were last looked for.
  mutable std::atomic<std::uint64_t> recovered_ = std::numeric_limits<std::uint64_t>::max();
};

}  // namespace

std::shared_ptr<const app::Composer> composer() { return std::make_shared<Composing>(); }

}  // namespace zarno::compose_view
