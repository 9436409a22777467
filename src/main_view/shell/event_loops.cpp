#include <chrono>

#include "platform/src/async/concurrently.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/async/time.hpp"
#include "platform/src/async/watch.hpp"
#include "platform/src/log.hpp"
#include "src/engine/emitter.hpp"
#include "src/engine/events.hpp"
#include "src/engine/settings_window.hpp"
#include "src/main_view/batch/told.hpp"
#include "src/main_view/controller.hpp"

// The window's event loops: the foreground listener, the local copy's stream, which refreshes
// the window when the copy changes, the hosted service's stream, which brings the owner's sync
// status, the link's state and the assistants' approvals, and the engine's refusals of changes
// made here, which the window tells of.
namespace zarno::main_view {

namespace {

using events::EventStream;
using events::StreamMessage;
using Counter = async::watch::Receiver<std::uint64_t>;
using Clock = async::Clock;

// At most one refresh per this long for a burst of changes to the local copy.
constexpr auto kRefreshSpacing = std::chrono::milliseconds(180);

// What ended a wait on several sources.
enum class Wake { closed, gone, resumed, workspace, signed_in, deadline, message };

struct Woken {
  Wake wake;
  std::optional<Result<StreamMessage>> message;
};

async::Task<Woken> window_closed(std::shared_ptr<ravu::ui::NativeWindow> window) {
  co_await window->closed();
  co_return Woken{Wake::closed};
}

template <class T>
async::Task<Woken> changed(async::watch::Receiver<T>* channel, Wake wake) {
  co_return Woken{co_await channel->changed() ? wake : Wake::gone};
}

async::Task<Woken> next_message(EventStream* stream) {
  co_return Woken{Wake::message, co_await stream->recv()};
}

async::Task<Woken> at(Clock::Instant deadline) {
  co_await async::sleep_until(deadline);
  co_return Woken{Wake::deadline};
}

async::Task<Woken> either(async::Task<Woken> a, async::Task<Woken> b) {
  auto first = co_await async::first_of(std::move(a), std::move(b));
  co_return first.index() == 0 ? std::get<0>(std::move(first)) : std::get<1>(std::move(first));
}

Clock::Instant now() { return async::Runtime::current()->clock().now(); }

async::Task<void> listen_foreground(std::shared_ptr<MainView> view,
                                    async::watch::Sender<std::uint64_t> resumed) {
  const auto* shared = app::emitter();
  std::optional<std::uint64_t> listener;
  auto emitter = shared != nullptr ? std::optional(*shared) : std::nullopt;
  auto counter = std::make_shared<async::watch::Sender<std::uint64_t>>(std::move(resumed));
  if (emitter) {
    listener = emitter->listen("lifecycle:foreground", std::nullopt,
                               [counter](std::string_view, const json::Value&) {
                                 counter->modify([](std::uint64_t& count) { ++count; });
                               });
  }
  co_await view->window()->closed();
  if (emitter && listener) emitter->unlisten(*listener);
}

// Refreshes after a change to the local copy. While a hosted copy has not finished its first
// pass, only its progress is read again.
void refresh_now(MainView& view) {
  view.read_replica();
  const auto& copies = view.app()->copies();
  if (copies && !copies->ready()) return;
  view.refresh();
  if (auto settings = view.app()->settings_view()) settings->refresh();
}

// Whether the refresh round under way, or the last one, shows all that the change notice tells
// of: it read the copy at the revision that the notice names, or it has yet to read the copy's
// revision and then compares the two, or a mark of the window's own is on its way and tells
// whether the copy changed in more than it. Every opening of the stream names the copy as it
// stands, which the refresh at a window's start has mostly read already.
bool refreshed_for(MainView& view, const server::InvalidateEvent& change) {
  auto named = std::pair(change.epoch, change.revision);
  auto state = view.state();
  if (state->refreshed_at == named) return true;
  if (state->seen_settling > 0) {
    state->notice_waiting = std::move(named);
    return true;
  }
  if (!state->refreshing || state->refreshed_at) return false;
  state->notice_waiting = std::move(named);
  return true;
}

// Whether a refresh round is under way or one has read the copy's revision.
bool read_for_window(MainView& view) {
  auto state = view.state();
  return state->refreshing || state->refreshed_at.has_value();
}

// What the local loop does once its stream has ended or must be opened anew.
enum class LocalNext { reopen, end };

// Follows one opened local stream until it must be reopened, or the loop must end.
async::Task<LocalNext> follow_local(std::shared_ptr<MainView> view, EventStream stream,
                                    Counter* resumed, Counter* workspaces) {
  const auto& window = view->window();
  const bool follows_resume = view->app()->router().has_value();
  bool open_seen = false;
  auto last_refresh = now() - std::chrono::seconds(1);
  std::optional<Clock::Instant> deadline;

  while (true) {
    auto sources = either(window_closed(window), changed(workspaces, Wake::workspace));
    if (deadline) {
      sources = either(std::move(sources), at(*deadline));
    } else if (follows_resume) {
      sources = either(std::move(sources), changed(resumed, Wake::resumed));
    }
    auto woken = co_await either(std::move(sources), next_message(&stream));

    switch (woken.wake) {
      case Wake::closed:
      case Wake::gone: co_return LocalNext::end;
      case Wake::resumed:
        co_await stream.close();
        // The stream opened anew names the copy as it stands, which refreshes the window when
        // it moved on from what a round read; only a window that no round has read for yet
        // refreshes here. A window's first focus comes once its first round has read the list.
        if (!read_for_window(*view)) view->refresh();
        co_return LocalNext::reopen;
      case Wake::workspace: co_await stream.close(); co_return LocalNext::reopen;
      case Wake::deadline:
        deadline.reset();
        last_refresh = now();
        refresh_now(*view);
        continue;
      default: break;
    }

    if (!woken.message) {
      if (deadline) {
        view->refresh();
        co_return LocalNext::reopen;
      }
      // The stream ended: wait for a reason to open it again.
      auto again =
          co_await either(either(window_closed(window), changed(workspaces, Wake::workspace)),
                          changed(resumed, Wake::resumed));
      if (again.wake == Wake::closed || again.wake == Wake::gone) co_return LocalNext::end;
      view->refresh();
      co_return LocalNext::reopen;
    }
    auto& message = *woken.message;
    if (!message) {
      if (!deadline) log::error("/events", message.error().full());
      continue;
    }
    if (auto* event = std::get_if<server::MailEvent>(&*message)) {
      if (auto* snapshot = std::get_if<server::SyncSnapshot>(event)) {
        view->engine_status(*snapshot);
      } else if (auto* change = std::get_if<server::InvalidateEvent>(event);
                 change && refreshed_for(*view, *change)) {
        view->read_replica();
      } else if (!deadline) {
        auto due = last_refresh + kRefreshSpacing;
        if (now() >= due) {
          last_refresh = now();
          refresh_now(*view);
        } else {
          deadline = due;
        }
      }
    } else if (auto* link = std::get_if<events::Link>(&*message); link && !deadline) {
      if (*link == events::Link::open) {
        if (open_seen) view->refresh();
        open_seen = true;
      }
    }
  }
}

async::Task<void> follow_engine(std::shared_ptr<MainView> view, Counter resumed,
                                Counter workspaces) {
  if (auto status = co_await view->client().sync()) {
    view->engine_status(*status);
  } else if (!status.error().is<client::ApiError::Cancelled>()) {
    // A device that is signed out has nothing to sync: that is no failure.
    log::error("/sync", status.error().text());
  }
  const auto& app = view->app();
  const std::string base = app->local_base();
  const std::string token = app->local_token();
  while (true) {
    auto opened =
        co_await EventStream::open(view->window(), base, token, std::nullopt, app->router(), false);
    if (!opened) {
      if (view->window()->live()) log::error("/events", opened.error().full());
      co_return;
    }
    if (co_await follow_local(view, *std::move(opened), &resumed, &workspaces) == LocalNext::end) {
      co_return;
    }
  }
}

async::Task<void> follow_hosted(std::shared_ptr<MainView> view, Counter resumed,
                                Counter workspaces) {
  const auto& app = view->app();
  const auto& window = view->window();
  std::optional<async::watch::Receiver<std::optional<server::Session>>> sessions;
  if (app->device_session()) sessions = app->device_session()->subscribe();

  // Waits for a reason to decide again; false when the loop must end.
  auto idle = [&]() -> async::Task<bool> {
    auto sources = either(either(window_closed(window), changed(&workspaces, Wake::workspace)),
                          changed(&resumed, Wake::resumed));
    if (sessions) sources = either(std::move(sources), changed(&*sessions, Wake::signed_in));
    auto woken = co_await std::move(sources);
    co_return woken.wake != Wake::closed&& woken.wake != Wake::gone;
  };

  while (true) {
    const auto token = app->remote_token();
    const auto membership = app->selected.get();
    if (token.empty() || (!app->single_workspace() && !membership)) {
      if (!co_await idle()) co_return;
      continue;
    }
    auto workspace = membership ? std::optional(membership->id) : std::nullopt;
    auto opened = co_await EventStream::open(window, app->hosted_base(), token, workspace,
                                             std::nullopt, membership.has_value());
    if (!opened) {
      // A window that is closing has no channel left to open: that is its end, not a failure.
      if (!window->live()) co_return;
      log::error("/events (hosted)", opened.error().full());
      if (!co_await idle()) co_return;
      continue;
    }
    auto stream = *std::move(opened);
    if (membership)
      view->start(
          [](std::shared_ptr<MainView> me) { return MainView::load_approvals(std::move(me)); });

    bool again = true;
    while (again) {
      auto sources = either(window_closed(window), changed(&workspaces, Wake::workspace));
      if (sessions) sources = either(std::move(sources), changed(&*sessions, Wake::signed_in));
      auto woken = co_await either(std::move(sources), next_message(&stream));
      switch (woken.wake) {
        case Wake::closed:
        case Wake::gone: co_return;
        case Wake::workspace:
          co_await stream.close();
          again = false;
          continue;
        case Wake::signed_in:
          if (auto closed = co_await stream.close(); !closed) {
            log::error("/events (hosted)", closed.error().full());
          }
          again = false;
          continue;
        default: break;
      }
      if (!woken.message) {
        if (!co_await idle()) co_return;
        again = false;
        continue;
      }
      auto& message = *woken.message;
      if (!message) {
        log::error("/events (hosted)", message.error().full());
      } else if (auto* event = std::get_if<server::MailEvent>(&*message)) {
        if (auto* snapshot = std::get_if<server::SyncSnapshot>(event))
          view->owner_status(*snapshot);
      } else if (auto* approval = std::get_if<events::Approval>(&*message)) {
        view->approval_arrived(approval->activity);
      } else if (auto* link = std::get_if<events::Link>(&*message);
                 link && *link != events::Link::open) {
        view->set_link(*link);
      }
    }
  }
}

// The next refusal, or none once the hub is gone; refusals lost to a lag are not told.
async::Task<std::optional<server::Refusal>> next_refusal(
    async::broadcast::Receiver<server::Refusal>* refusals) {
  while (true) {
    auto got = co_await refusals->recv();
    if (got) co_return *std::move(got);
    if (std::holds_alternative<async::broadcast::Closed>(got.error())) co_return std::nullopt;
  }
}

// Tells of each run of the queue that the service refused some of: the list shows those changes
// undone once the copy has them back, and the member must not take that for a glitch.
async::Task<void> tell_refusals(std::shared_ptr<MainView> view,
                                async::broadcast::Receiver<server::Refusal> refusals) {
  while (true) {
    auto woken = co_await async::first_of(view->window()->closed(), next_refusal(&refusals));
    if (woken.index() == 0) co_return;
    auto refusal = std::get<1>(std::move(woken));
    if (!refusal) co_return;
    auto [glyph, text] = refused(*refusal);
    view->flash(glyph, std::move(text));
  }
}

}  // namespace

void MainView::run_events() {
  auto [resume_sender, resumed] = async::watch::channel<std::uint64_t>(0);
  start([sender = std::move(resume_sender)](std::shared_ptr<MainView> me) mutable {
    return listen_foreground(std::move(me), std::move(sender));
  });
  start([resumed](std::shared_ptr<MainView> me) {
    return follow_engine(me, resumed, me->app()->workspace_changes());
  });
  start([resumed](std::shared_ptr<MainView> me) {
    return follow_hosted(me, resumed, me->app()->workspace_changes());
  });
  if (const auto& copies = app_->copies()) {
    start([refusals = copies->hub().refusals()](std::shared_ptr<MainView> me) mutable {
      return tell_refusals(std::move(me), std::move(refusals));
    });
  }
}

}  // namespace zarno::main_view
