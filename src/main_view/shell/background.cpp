/*
 * Runs the main window's long-lived background work: holding back its close, following the device
 * session, and answering push events. Each of these is a coroutine that owns a shared pointer to
 * the view, so the view outlives its suspensions, and each loops until the window closes or its
 * source ends. The gate checks decide whether a session change resets the view or only refreshes
 * it.
 */
#include <chrono>
#include <utility>

#include "platform/src/async/concurrently.hpp"
#include "platform/src/async/queue.hpp"
#include "platform/src/async/time.hpp"
#include "platform/src/log.hpp"
#include "src/engine/follower.hpp"
#include "src/engine/quitting.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/shell/bar.hpp"

namespace zarno::main_view {

namespace {

// Bounds the catch-up in answer_push, so a stalled one still gets its push completed.
constexpr auto kCatchUpLimit = std::chrono::seconds(20);

// Wall-clock time, because gate_closed compares it with a session's expiry.
std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string api_text(const client::ApiError& error) { return error.text(); }

// The push token of a "push:token-updated" payload, when it carries one.
std::optional<std::string> token_of(const json::Value& payload) {
  const auto* object = payload.if_object();
  const auto* token = object != nullptr ? object->if_contains("token") : nullptr;
  if (token == nullptr || !token->is_string()) return std::nullopt;
  return std::string(token->get_string());
}

async::Task<void> register_push(std::shared_ptr<MainView> view, std::string token) {
  json::Object body;
  body["token"] = token;
  body["platform"] = "apns";
  auto registered = co_await view->client().request<server::api::OkResponse>(
      "/push/devices", client::Method::post, json::Value(std::move(body)), true);
  if (!registered) log::error("push", api_text(registered.error()));
}

async::Task<void> answer_push(std::shared_ptr<MainView> view, json::Value payload) {
  // The outcome only picks the result word sent below; the counts are read and the view redrawn
  // even after a timeout.
  auto caught_up = co_await async::timeout(kCatchUpLimit, engine::catch_up());
  // Through the numbered read of the counts, so that a push answered late cannot put back a
  // badge older than one a refresh set meanwhile.
  co_await view->read_counts();
  view->render();
  json::Object arguments;
  const auto* object = payload.if_object();
  const auto* id = object != nullptr ? object->if_contains("id") : nullptr;
  // A payload without an id is still answered, with null in its place.
  arguments["id"] = id != nullptr ? *id : json::Value(nullptr);
  arguments["result"] = caught_up ? "new-data" : "failed";
  auto completed =
      co_await view->invoke()->invoke("push:complete", json::Value(std::move(arguments)));
  if (!completed) log::error("push", completed.error());
}

}  // namespace

bool MainView::gated() const {
  // An app without a device session counts as having no session, which closes the gate.
  const auto& session = app_->device_session();
  return gate_closed(session ? session->current() : std::nullopt, now_ms());
}

// Narrower than gated(): false when the app has no device session at all, though the gate is
// closed then too.
bool MainView::signed_out_here() const { return app_->device_session() && gated(); }

// Turns each close request into a minimise, for as long as both the undo count and the window can
// still be waited on.
async::Task<void> MainView::hold_close(std::shared_ptr<MainView> view) {
  auto writes = view->app()->undo_count().subscribe();
  const auto& window = view->window();
  while (true) {
    // Marking the current count seen makes changed() wait for a later one; without it the loop
    // would wake again for a change already handled.
    writes.get_and_mark_seen();
    window->hold_close(true);
    // A closed window ends the close request's wait with false, so it is never minimised.
    auto next = co_await async::first_of(writes.changed(), window->close_requested());
    if (next.index() == 0) {
      // Index 0 is the undo count: false means its channel has ended, while a change goes round
      // again to renew the hold.
      if (!std::get<0>(next)) co_return;
      continue;
    }
    if (!std::get<1>(next)) co_return;
    // The compose window goes with the main one (it belongs to it), so the message it holds is
    // kept as a draft first; one that could not be kept leaves both windows in sight.
    if (!co_await quitting::finish_windows()) continue;
    if (auto minimized = co_await view->invoke()->invoke("zarno_minimize", nullptr); !minimized) {
      log::error("minimize main", minimized.error());
    }
  }
}

async::Task<void> MainView::watch_session(std::shared_ptr<MainView> view) {
  const auto& session = view->app()->device_session();
  if (!session) co_return;
  auto sessions = session->subscribe();
  // Remembers whether the view was last at the gate. The first usable session after that starts
  // the view fresh; a later renewal finds false here and only refreshes, keeping what is on
  // screen.
  bool at_gate = view->gated();
  while (true) {
    auto next = co_await async::first_of(view->window()->closed(), sessions.changed());
    if (next.index() == 0 || !std::get<1>(next)) co_return;
    // An empty value means the session has ended. A session that is present but still gated falls
    // through to the bar redraw alone.
    if (!sessions.get_and_mark_seen()) {
      view->app()->clear_ended_session();
      view->signed_out();
      at_gate = true;
    } else if (!view->gated()) {
      if (std::exchange(at_gate, false)) view->start_fresh();
      view->refresh();
    }
    view->render_bar();
  }
}

async::Task<void> MainView::listen_push(std::shared_ptr<MainView> view,
                                        async::queue::Receiver<PushEvent> events,
                                        std::array<std::uint64_t, 2> listeners,
                                        ravu::runtime::EventEmitter emitter) {
  auto& invoke = *view->invoke();
  if (auto asked = co_await invoke.invoke("notification:request-permission", json::Object());
      !asked) {
    // A failed request is only logged, and the token is asked for regardless.
    log::error("push", asked.error());
  }
  if (auto token = co_await invoke.invoke("push:get-token", json::Object());
      token && token->is_string()) {
    co_await register_push(view, std::string(token->get_string()));
  }
  while (true) {
    auto next = co_await async::first_of(view->window()->closed(), events.recv());
    // Leaves the loop rather than the coroutine, so that the listeners are still removed below.
    if (next.index() == 0) break;
    auto event = std::get<1>(std::move(next));
    if (!event) break;
    auto& [name, payload] = *event;
    if (name == "push:received") {
      // Events are handled one at a time: the next stays queued until this answer is complete.
      co_await answer_push(view, std::move(payload));
    } else if (name == "push:token-updated") {
      // Also covers a token that was not available at the start.
      if (auto token = token_of(payload)) co_await register_push(view, *std::move(token));
    }
  }
  for (auto id : listeners) emitter.unlisten(id);
}

void MainView::dismiss_intro() {
  // The lambda captures nothing, since captures live in the closure and not in the coroutine
  // frame; the view arrives as a parameter, which the frame keeps.
  start([](std::shared_ptr<MainView> view) -> async::Task<void> {
    auto client = view->client();
    auto cached = view->app()->settings.get();
    if (!cached) {
      // Without the stored preferences in hand, writing would replace them all.
      auto read = co_await client.settings();
      if (!read) {
        view->flash(NoticeGlyph::error, read.error().text());
        co_return;
      }
      cached = *std::move(read);
    }
    // Preferences that are not an object become an empty one, as as_object() needs; otherwise the
    // other keys are kept.
    auto prefs = cached->prefs.is_object() ? cached->prefs : json::Value(json::Object());
    prefs.as_object()["intro_seen"] = true;
    auto updated = co_await client.update_settings(std::move(prefs));
    if (!updated) {
      view->flash(NoticeGlyph::error, updated.error().text());
      co_return;
    }
    // The settings in hand change only once the update has succeeded, and the redraw follows so
    // that it sees them.
    view->app()->settings.set(*std::move(updated));
    view->render_stream();
  });
}

}  // namespace zarno::main_view
