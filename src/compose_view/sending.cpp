#include <algorithm>
#include <chrono>
#include <format>
#include <functional>

#include "platform/src/async/time.hpp"
#include "platform/src/crypto.hpp"
#include "platform/src/hex.hpp"
#include "platform/src/log.hpp"
#include "server/src/api/send_records.hpp"
#include "src/compose_view/compose_view.hpp"
#include "src/compose_view/unsent.hpp"
#include "src/engine/main_window.hpp"
#include "src/engine/window_ops.hpp"

namespace zarno::compose_view {
namespace {

// The main window, created when none is open; none after the failure has been told.
std::shared_ptr<MainWindow> ensure_main(const app::App& app) {
  if (auto main = main_window(app)) return main;
  if (auto created = app::create_window(app, "main"); !created) {
    say(app, "main: " + created.error());
    return nullptr;
  }
  auto main = main_window(app);
  if (!main) say(app, "main: it did not open");
  return main;
}

// The address the message goes out from: its own, else the default identity's.
std::optional<std::string> sending_address(const app::App& app, const Message& message) {
  if (!message.from.empty()) return message.from;
  const auto identities = app.identities.get();
  if (const auto* identity = compose::default_identity(identities)) return identity->email;
  return std::nullopt;
}

server::api::SendRequest send_request(const app::App& app, const Message& message) {
  server::api::SendRequest request{.message_id = message.message_id,
                                   .draft_id = message.id,
                                   .draft_to = compose::named_field(message.to, message.people),
                                   .to = compose::named_addresses(message.to, message.people),
                                   .cc = compose::named_addresses(message.cc, message.people),
                                   .bcc = compose::named_addresses(message.bcc, message.people),
                                   .subject = message.subject,
                                   .body_text = message.body_text,
                                   .body_html = compose::sent_html(message.body_html),
                                   .from = sending_address(app, message),
                                   .reply_to = message.reply_to,
                                   .commit = true};
  if (!message.attachments.empty()) request.attachments = message.attachments;
  return request;
}

// Moves the counts of messages waiting in an undo window and of those being sent.
void count_sends(app::App& app, MainWindow& main, std::int64_t queued, std::int64_t active) {
  auto moved = [](std::uint64_t count, std::int64_t by) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(count) + by);
  };
  app.queued_sends.with([&](std::pair<std::uint64_t, std::uint64_t>& counts) {
    counts.first = moved(counts.first, queued);
    counts.second = moved(counts.second, active);
  });
  main.render_bar();
}

// How long a message queued on the device is watched for its delivery, and how often.
constexpr auto kDeliveryWatch = std::chrono::minutes(5);
constexpr auto kDeliveryStep = std::chrono::seconds(1);

// Whether the send that the device queued for the draft has left its queue, delivered, within
// the watch; false when it is still waiting, was refused (it stays, blocked, and the status bar
// counts it), or the sign-in changed meanwhile.
async::Task<bool> delivered(std::shared_ptr<MainWindow> main, std::shared_ptr<app::App> app,
                            std::string draft_id, std::uint64_t generation) {
  for (std::int64_t step = 0; step < kDeliveryWatch / kDeliveryStep; ++step) {
    co_await async::sleep(kDeliveryStep);
    if (app->session_generation() != generation) co_return false;
    auto queue = co_await main->client().actions();
    if (!queue) continue;
    const auto* send = queued_send(*queue, draft_id);
    if (send == nullptr) co_return true;
    if (send->status == "blocked") co_return false;
  }
  co_return false;
}

// Says "Sent" once the message the device queued has gone. It may wait for the service for
// minutes, so it runs apart from the send: the send is done, and kept, once the device has it.
async::Task<void> tell_delivery(std::shared_ptr<MainWindow> main, std::shared_ptr<app::App> app,
                                std::string draft_id, std::uint64_t generation) {
  if (!co_await delivered(main, app, std::move(draft_id), generation)) co_return;
  main->refresh();
  main->flash("send", "Sent");
}

// Takes the waiting send out of the application's list: its message, or none when the send was
// taken back meanwhile.
std::optional<app::App::WaitingSend> take_waiting(
    app::App& app, const std::function<bool(const app::App::WaitingSend&)>& which) {
  return app.waiting_sends.with([&](std::vector<app::App::WaitingSend>& waiting) {
    const auto found = std::ranges::find_if(waiting, which);
    if (found == waiting.end()) return std::optional<app::App::WaitingSend>();
    auto taken = std::optional(std::move(*found));
    waiting.erase(found);
    return taken;
  });
}

// What runs when the undo window ends: the message goes back to the compose window when undone,
// and is sent otherwise. A failed send brings it back too, unless the sign-in ended meanwhile,
// which took the user's messages with it. A send taken back (its draft deleted) does nothing.
async::Task<void> after_undo_time(std::shared_ptr<MainWindow> main, std::shared_ptr<app::App> app,
                                  std::uint64_t window, bool run) {
  auto waiting = take_waiting(*app, [&](const auto& send) { return send.window == window; });
  count_sends(*app, *main, -1, run && waiting ? 1 : 0);
  if (!waiting) co_return;
  auto message = std::move(waiting->message);
  if (!run) {
    co_await open(app, std::move(message));
    co_return;
  }
  const auto generation = app->session_generation();
  co_await unsent::written(app, unsent::Stage::sending, message);
  auto reply = co_await main->client().json<server::api::SendResponse>(
      client::Method::post, "/send", send_request(*app, message));
  count_sends(*app, *main, 0, -1);
  if (reply && reply->committed) {
    // The device's queue holds it now, to be sent once.
    co_await unsent::removed(app, message.id);
    main->refresh();
    const bool queued = reply->queued.value_or(false);
    main->flash("send", queued ? "Message queued" : "Sent");
    // This device queues every message for the mail server: once it is there, it is sent.
    if (queued) main->run_apart(tell_delivery(main, app, message.id, generation));
    co_return;
  }
  main->flash("error", reply ? std::string("The message was not sent") : reply.error().text());
  const bool ended = (!reply && reply.error().is<client::ApiError::Cancelled>()) ||
                     app->session_generation() != generation;
  if (ended) {
    co_await unsent::removed(app, message.id);
  } else {
    co_await open(app, std::move(message));
  }
}

}  // namespace

std::optional<std::string> outgoing_message_id() {
  auto bytes = platform::crypto::random_bytes(16);
  if (!bytes) {
    log::error("compose", bytes.error().full());
    return std::nullopt;
  }
  return platform::hex::encode(*bytes) + "@zarno";
}

const server::action::QueuedAction* queued_send(
    const std::vector<server::action::QueuedAction>& queue, std::string_view draft_id) {
  const auto target = std::format("draft:{}", draft_id);
  const auto found = std::ranges::find_if(queue, [&](const server::action::QueuedAction& action) {
    return action.kind == "send" && action.target == target;
  });
  return found == queue.end() ? nullptr : &*found;
}

void send_later(std::shared_ptr<MainWindow> main, std::shared_ptr<app::App> app, Message message) {
  count_sends(*app, *main, 1, 0);
  const auto id = app->next_sequence();
  app->waiting_sends.with([&](std::vector<app::App::WaitingSend>& waiting) {
    waiting.push_back({.window = id, .message = std::move(message)});
  });
  auto* window = main.get();
  window->undo_window(id, "Message queued", "send",
                      [main = std::move(main), app = std::move(app), id](bool run) {
                        return after_undo_time(main, app, id, run);
                      });
}

std::optional<app::App::WaitingSend> withdraw_send(app::App& app, std::string_view draft_id) {
  auto taken = take_waiting(app, [&](const auto& send) { return send.message.id == draft_id; });
  if (!taken) return std::nullopt;
  // Its window ends now and finds nothing to send; the message is the caller's, its copy too.
  if (auto fate = app.take_undo_window(taken->window)) fate->send(app::Fate::undo);
  unsent::remove_apart(app, draft_id);
  return taken;
}

void ComposeView::send(std::optional<std::uint32_t> pressed) {
  auto main = ensure_main(*app_);
  if (!main) return;
  auto self = weak_from_this().lock();
  if (!self) return;
  // A message that may go leaves with this key; one that may not keeps the window and its keys,
  // and the window says why it stays. The one that leaves keeps its place, the caret in its body
  // among it, for an Undo to bring it back where it was written.
  const auto held = app_->compose_message.with([](const std::optional<Message>& message) {
    return message ? std::optional(std::pair(message->id, message->addressed())) : std::nullopt;
  });
  if (!held) return;
  if (!held->second) {
    {
      std::lock_guard hold(send_refused_mutex_);
      send_refused_ = held->first;
    }
    render();
    return;
  }
  remember_place();
  leave_keys_to_main(pressed);
  spawn(
      [](std::shared_ptr<ComposeView> view, std::shared_ptr<MainWindow> main) -> async::Task<void> {
        co_await view->finish(std::move(main));
      }(std::move(self), std::move(main)));
}

void ComposeView::delete_draft() {
  auto main = ensure_main(*app_);
  if (!main) return;
  const auto draft = app_->compose_message.with([](const std::optional<Message>& message) {
    return message ? std::optional(std::pair(message->id, message->stored)) : std::nullopt;
  });
  if (draft) main->delete_draft(draft->first, draft->second);
}

}  // namespace zarno::compose_view
