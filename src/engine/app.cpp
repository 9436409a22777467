#include "src/engine/app.hpp"

#include <algorithm>
#include <format>

#include "platform/src/async/concurrently.hpp"
#include "ravu/core/config/build_settings.hpp"
#include "ravu/core/host/locale.hpp"
#include "src/engine/engine.hpp"
#include "src/engine/main_window.hpp"

namespace zarno::app {
namespace {

using server::api::MemberOf;
using server::api::Role;

constexpr std::string_view kOneWorkspace = "this server keeps one workspace";

std::mutex& slot_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<App>& slot() {
  static std::shared_ptr<App> app;
  return app;
}

Error cancelled() { return Error(OpenError::cancelled, "cancelled"); }

// The membership the initialisation opens: the last used, else the first owned, else the first.
std::optional<MemberOf> choose(const std::vector<MemberOf>& list,
                               const std::optional<std::string>& last_used) {
  if (last_used) {
    auto found = std::ranges::find(list, *last_used, &MemberOf::id);
    if (found != list.end()) return *found;
  }
  auto owned = std::ranges::find(list, Role::owner, &MemberOf::role);
  if (owned != list.end()) return *owned;
  if (!list.empty()) return list.front();
  return std::nullopt;
}

// How long the keys wait at most for a compose window that may never show, and how long after it
// shows, while the window manager hands it the keyboard.
constexpr std::chrono::seconds kComposeKeysLimit{5};
constexpr std::chrono::seconds kComposeKeysAfterShown{1};
// The pause after which a key no longer belongs to the run of typing that put a compose window
// away: longer than the gaps between a person's keys, about the time it takes to see the window go.
constexpr std::chrono::milliseconds kTypingPause{600};
// The pause after which a key no longer belongs to the words typed for a field that could not
// come: the time the main window's notice saying why stands, which each dropped key says again.
constexpr std::chrono::seconds kMissingFieldPause{3};

}  // namespace

App::App(Parts parts)
    : router_(std::move(parts.router)),
      hosted_base_(std::move(parts.hosted_base)),
      session_(std::move(parts.session)),
      copies_(std::move(parts.copies)),
      workspace_generation_(async::watch::channel<std::uint64_t>(0).first),
      undo_count_(async::watch::channel<std::uint64_t>(0).first) {
  if (session_) sessions_.emplace(session_->subscribe());
  prefs.set(parts.prefs);
}

Result<std::shared_ptr<App>> App::shared() {
  if (auto app = existing()) return app;
  auto local = engine::local();
  if (!local) return fail("the mail engine is not running");
  // New preferences start on the desktop's own clock format.
  auto prefs = store::load(ravu::host::uses_12_hour_clock() ? time::Clock::h12 : time::Clock::h24);
  if (!prefs) return fail(prefs.error().text());
  auto built = std::make_shared<App>(Parts{.router = local->router(),
                                           .session = local->session,
                                           .copies = local->copies,
                                           .hosted_base = ravu::config::service_url(),
                                           .prefs = *prefs});
  std::lock_guard hold(slot_mutex());
  if (!slot()) slot() = std::move(built);
  return slot();
}

std::shared_ptr<App> App::existing() {
  std::lock_guard hold(slot_mutex());
  return slot();
}

std::uint64_t App::session_generation() const { return session_ ? session_->generation() : 0; }

bool App::signed_in() const { return session_ && sessions_ && sessions_->borrow()->has_value(); }

void App::hold_keys_for_compose() {
  compose_keys_until.set(std::chrono::steady_clock::now() + kComposeKeysLimit);
  // What is typed after the key that asks for the window belongs to its fields.
  if (auto view = main.get().lock()) view->window()->pass_held_keys("compose");
}

void App::compose_window_shown() {
  const auto soon = std::chrono::steady_clock::now() + kComposeKeysAfterShown;
  compose_keys_until.with([&](auto& until) {
    if (until) until = std::min(*until, soon);
  });
}

void App::compose_not_coming() { compose_keys_until.set(std::nullopt); }

void App::compose_put_away(std::optional<std::uint32_t> pressed) {
  compose_not_coming();
  compose_typing.set(Typing{.pressed = pressed, .seen = std::chrono::steady_clock::now()});
}

void App::drop_keys_typed_on(std::optional<std::uint32_t> pressed, std::string notice) {
  compose_typing.set(Typing{
      .pressed = pressed, .seen = std::chrono::steady_clock::now(), .missing = std::move(notice)});
}

std::string App::missing_field_notice() {
  return compose_typing.with(
      [](const std::optional<Typing>& typing) { return typing ? typing->missing : std::string(); });
}

void App::end_typing() { compose_typing.set(std::nullopt); }

App::KeyRoad App::keys_held_for_compose(std::optional<std::uint32_t> pressed) {
  const auto now = std::chrono::steady_clock::now();
  const bool opening = compose_keys_until.with([&](auto& until) {
    if (until && *until <= now) until.reset();
    return until.has_value();
  });
  if (opening) return KeyRoad::held;
  // Only a key carries on the run of typing: a click is no part of it.
  if (!pressed) return KeyRoad::acts;
  return compose_typing.with([&](std::optional<Typing>& typing) {
    if (!typing) return KeyRoad::acts;
    // The keys' own times decide when both are known, so that keys the main loop handles late
    // still count as typed in one run; the window system's clock wraps round at 2^32 ms.
    const auto pause = typing->missing.empty() ? kTypingPause : kMissingFieldPause;
    const bool paused = typing->pressed ? static_cast<std::uint32_t>(*pressed - *typing->pressed) >=
                                              static_cast<std::uint32_t>(pause.count())
                                        : now - typing->seen >= pause;
    if (paused) {
      typing.reset();
      return KeyRoad::acts;
    }
    typing->pressed = pressed;
    typing->seen = now;
    return typing->missing.empty() ? KeyRoad::after_put_away : KeyRoad::field_missing;
  });
}

bool App::tell_dropped_key() {
  return compose_typing.with([](std::optional<Typing>& typing) {
    if (!typing || typing->told) return false;
    typing->told = true;
    return true;
  });
}

bool App::can_write() const {
  if (single_workspace()) return true;
  auto membership = selected.get();
  return membership && membership->role != Role::viewer;
}

bool App::workspace_admin() const {
  if (single_workspace()) return true;
  auto membership = selected.get();
  return membership && (membership->role == Role::owner || membership->role == Role::admin);
}

std::string App::remote_token() const {
  if (auto fixed = fixed_hosted_token.get()) return *fixed;
  if (!sessions_) return {};
  auto session = sessions_->borrow();
  return session->has_value() ? (*session)->access : std::string();
}

std::optional<std::string> App::selected_workspace_id() const {
  if (single_workspace()) return std::string();
  auto membership = selected.get();
  if (!membership) return std::nullopt;
  return membership->id;
}

std::vector<std::string> App::view_names() const {
  std::vector<std::string> names;
  auto cached = workflow.get();
  if (cached) {
    for (const auto& view : cached->views) names.push_back(view.name);
  }
  return names;
}

void App::add_undo_window(std::uint64_t id, async::oneshot::Sender<Fate> fate) {
  std::lock_guard hold(undo_mutex_);
  undo_windows_.emplace_back(id, std::move(fate));
}

void App::remove_undo_window(std::uint64_t id) {
  std::lock_guard hold(undo_mutex_);
  std::erase_if(undo_windows_, [id](const auto& window) { return window.first == id; });
}

std::optional<async::oneshot::Sender<Fate>> App::take_undo_window(std::uint64_t id) {
  std::lock_guard hold(undo_mutex_);
  const auto found =
      std::ranges::find(undo_windows_, id, &decltype(undo_windows_)::value_type::first);
  if (found == undo_windows_.end()) return std::nullopt;
  auto fate = std::move(found->second);
  undo_windows_.erase(found);
  return fate;
}

void App::put_down() {
  decltype(undo_windows_) windows;
  {
    std::lock_guard hold(undo_mutex_);
    windows.swap(undo_windows_);
  }
  for (auto& [id, fate] : windows) fate.send(Fate::now);
}

void App::clear_workspace_state() {
  invite_draft.set(std::nullopt);
  workflow.set(std::nullopt);
  start_space.set(std::nullopt);
  accounts.set(std::nullopt);
  settings.set(std::nullopt);
  identities.set({});
  sync_status.set({});
  mirror_progress.set(std::nullopt);
}

void App::clear_ended_session() {
  std::lock_guard hold(applying_);
  const auto generation = session_generation();
  if (generation == ended_generation_) return;
  if (session_ && signed_in()) return;
  ended_generation_ = generation;
  put_down();
  memberships.set({});
  selected.set(std::nullopt);
  single_workspace_.store(false);
  clear_workspace_state();
  assistant_activity.set({});
  notification_target.set(std::nullopt);
  workspace_generation_.modify([](std::uint64_t& count) { ++count; });
}

Result<void> App::apply_selection(std::optional<MemberOf> membership, std::uint64_t generation) {
  if (session_generation() != generation) return fail(cancelled());
  selected.set(std::move(membership));
  clear_workspace_state();
  workspace_generation_.modify([](std::uint64_t& count) { ++count; });
  return {};
}

async::Task<Result<void>> App::open_workspace(MemberOf membership, std::uint64_t generation) {
  put_down();
  if (copies_) {
    if (auto opened = co_await copies_->select(membership.id); !opened) {
      co_return fail(opened.error().text());
    }
  }
  std::lock_guard hold(applying_);
  auto kept = membership;
  CO_TRY(apply_selection(std::move(membership), generation));
  if (copies_) copies_->remember_membership(kept);
  co_return Result<void>();
}

async::Task<Result<void>> App::open_single(std::uint64_t generation) {
  if (auto opened = co_await copies_->select(std::nullopt); !opened) {
    co_return fail(opened.error().text());
  }
  std::lock_guard applying(applying_);
  if (session_generation() != generation) co_return fail(cancelled());
  single_workspace_.store(true);
  workspace_generation_.modify([](std::uint64_t& count) { ++count; });
  co_return Result<void>();
}

async::Task<Result<void>> App::open_kept(std::uint64_t generation, Error why) {
  auto opening = copies_->cached_opening();
  if (!opening) co_return fail(std::move(why));
  if (opening->workspace.empty()) co_return co_await open_single(generation);
  auto kept = copies_->kept_membership(opening->workspace);
  if (!kept) co_return fail(std::move(why));
  if (selected.get() == kept) co_return Result<void>();
  co_return co_await open_workspace(*std::move(kept), generation);
}

async::Task<Result<void>> App::initialize_workspace(WorkspaceList list) {
  auto hold = co_await initializing_.lock();
  if (!copies_ || !memberships.get().empty() || single_workspace()) co_return Result<void>();
  // Opened from what the device kept, while the service is known not to answer: asking it
  // again would only wait for it to fail.
  if (selected.get() && sync_status.get().reachable == false) co_return Result<void>();
  const auto generation = session_generation();
  auto answer = co_await list();
  if (session_generation() != generation) co_return fail(cancelled());
  if (!answer) {
    if (answer.error().text() == kOneWorkspace) co_return co_await open_single(generation);
    if (answer.error().is(OpenError::cancelled) || answer.error().is(OpenError::refused)) {
      co_return fail(std::move(answer).error());
    }
    // The service did not give the list: the device opens what it kept of its last session.
    co_return co_await open_kept(generation, std::move(answer).error());
  }
  if (answer->single_workspace.value_or(false)) co_return co_await open_single(generation);

  auto chosen = choose(answer->workspaces, copies_->last_used());
  if (!chosen) {
    copies_->clear_opening();
    co_return fail(OpenError::refused, "No workspace is available.");
  }
  // Already open, with these rights, when the start went without the service: its caches stay.
  if (selected.get() != chosen) CO_TRY(co_await open_workspace(*chosen, generation));
  std::lock_guard applying(applying_);
  if (session_generation() != generation) co_return fail(cancelled());
  memberships.set(std::move(answer->workspaces));
  co_return Result<void>();
}

async::Task<void> App::read_mail_preferences(AccountsRequest accounts_request,
                                             SettingsRequest settings_request) {
  const auto generation = session_generation();
  auto [fetched_accounts, fetched_settings] =
      co_await async::join(accounts_request(), settings_request());
  std::lock_guard hold(applying_);
  if (session_generation() != generation) co_return;
  if (fetched_settings) settings.set(*std::move(fetched_settings));
  accounts.with([&](auto& cached) {
    if (fetched_accounts) {
      cached = *std::move(fetched_accounts);
    } else if (!cached) {
      cached.emplace();
    }
  });
}

}  // namespace zarno::app
