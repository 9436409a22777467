#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/src/workflow_response.hpp"
#include "platform/src/async/mutex.hpp"
#include "platform/src/async/oneshot.hpp"
#include "platform/src/async/task.hpp"
#include "platform/src/async/watch.hpp"
#include "platform/src/error.hpp"
#include "server/src/api/member.hpp"
#include "server/src/api/records.hpp"
#include "server/src/bucket/accounts.hpp"
#include "server/src/bucket/identities.hpp"
#include "server/src/bucket/mirror/records.hpp"
#include "server/src/bucket/settings.hpp"
#include "server/src/session/device_session.hpp"
#include "server/src/workspaces/sync_control.hpp"
#include "src/client/records.hpp"
#include "src/compose/body_exchange.hpp"
#include "src/compose/message.hpp"
#include "src/engine/copies.hpp"
#include "src/engine/events.hpp"
#include "src/engine/local_router.hpp"
#include "src/engine/settings_seed.hpp"
#include "src/engine/store.hpp"

// The desktop's application state, one per process: who is signed in, which workspaces the user
// belongs to and which is open, the caches of that workspace's data shared by the windows, the
// preferences, and the deferred writes waiting for their undo time.
namespace zarno::app {

class ComposeWindow;
class Composer;
class MainWindow;
class OpenMainWindow;
class SettingsWindow;

// The outcome sent to a deferred write that waits for its undo time: take it back, or carry it
// out now.
enum class Fate { undo, now };

// Why opening a workspace gave up: the sign-in changed meanwhile ("cancelled"), the service
// answered that what was asked for is not there ("absent"), or the user belongs to no workspace
// ("No workspace is available."). Other failures carry their own text.
enum class OpenError { cancelled, absent, refused };

// Where a mail check that the user asked for stands: none asked, asked and not yet answered, or
// accepted and running until the accounts report it done.
enum class CheckState { idle, waiting, checking };

// What the hosted status showed since the last check request: nothing yet, a busy account, or a
// busy account and then none.
enum class CheckActivity { none, busy_seen, busy_then_idle };

// The sync status as the main window last learnt it: the owner's snapshot, the generation of the
// last accepted check, the local engine's word on the hosted service's reachability (none when
// unknown) and on the queued changes that service keeps failing (none while it takes them), the
// check's state and activity, and the hosted event stream's link (none while it connects).
struct SyncStatus {
  std::optional<server::SyncSnapshot> snapshot;
  std::uint64_t check_generation = 0;
  std::optional<bool> reachable;
  std::optional<std::uint64_t> failing;
  CheckState check = CheckState::idle;
  CheckActivity activity = CheckActivity::none;
  std::optional<events::Link> link;
};

// Where the keyboard was in the compose window when its message was put away: the draft, the
// control that had it and, when that was the body or the Subject, the selection in it.
struct ComposePlace {
  std::string draft;
  std::uint32_t node = 0;
  std::optional<compose::Caret> caret;
};

// The application state. Built once, after the engine started, and shared; every mutable part
// sits behind its own lock, held only to copy in or out, so any thread may use it. The
// workspace-apply lock may be held while another lock of the state is taken, never the reverse.
class App {
 public:
  // The request that lists the user's workspaces (the API client's `workspaces`).
  using WorkspaceList = std::function<async::Task<Result<server::api::WorkspacesResponse>>()>;
  using AccountsRequest =
      std::function<async::Task<Result<std::vector<server::AccountResponse>>>()>;
  using SettingsRequest = std::function<async::Task<Result<server::bucket::Settings>>()>;

  // What a state is built from; `shared` takes it from the engine's local handle.
  struct Parts {
    std::optional<engine::LocalRouter> router;
    std::shared_ptr<server::DeviceSession> session;
    std::shared_ptr<engine::WorkspaceCopies> copies;
    std::string hosted_base;
    store::Prefs prefs;
  };

  explicit App(Parts parts);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The process's state, built on first use. Fails with "the mail engine is not running"
  // before the engine started, or with the preferences' load error; nothing is kept then, so a
  // later call may succeed.
  static Result<std::shared_ptr<App>> shared();
  // The process's state if it has been built.
  static std::shared_ptr<App> existing();

  bool signed_in() const;
  // May the user change mail: in single-workspace mode, or with a selected role above viewer.
  bool can_write() const;
  // May the user administer the workspace: in single-workspace mode, or as its owner or admin.
  bool workspace_admin() const;
  // The bearer token for hosted requests: the fixed hosted token if one is set, else the
  // current sign-in's access token; empty when signed out.
  std::string remote_token() const;
  // The "Zarno-Workspace" id: empty text in single-workspace mode, else the selected
  // membership's id, if any.
  std::optional<std::string> selected_workspace_id() const;
  // The names of the cached workflow's views, in order; empty before one was fetched.
  std::vector<std::string> view_names() const;

  // The main window while it is open, else null.
  std::shared_ptr<OpenMainWindow> main_view() const { return main.get().lock(); }
  // The settings window while it is open, else null.
  std::shared_ptr<SettingsWindow> settings_view() const { return settings_window.get().lock(); }
  // What the other windows do with the message being written; see `Composer`. Throws
  // std::logic_error when none was installed.
  const Composer& composer() const;
  // Puts the compose window's own in place; only before windows open.
  void install_composer(std::shared_ptr<const Composer> composer);

  // Every pending undo window carries out its deferred write now.
  void put_down();

  // Hands the native UI the design of the stored appearance (the desktop's look or Zarno's
  // theme, with the preferred scheme) and tells each open window which scheme to follow. Fails
  // with the host's error text when the native host is not running. The windows are told by
  // detached tasks on the caller's runtime, each printing "window theme: " and its error when the
  // window refuses; nobody waits for them. Any thread.
  std::expected<void, std::string> apply_design();
  // Drops the caches of the open workspace.
  void clear_workspace_state();
  // Returns the state to its signed-out form, once per ended sign-in and only while nobody is
  // signed in.
  void clear_ended_session();

  // Lists the user's workspaces once per sign-in and opens the chosen one: the last used, else
  // the first owned, else the first; on a service that keeps one workspace, the copy without an
  // id in single-workspace mode. Concurrent callers wait for the first and find the work done.
  // When the service gives no list (it does not answer, say), the copy used last is opened with
  // the rights kept with it, provided it holds mail to show; the list is asked for again by the
  // next call once the service is not known to be away, and the original failure stands when
  // the device kept nothing.
  async::Task<Result<void>> initialize_workspace(WorkspaceList list);
  // Opens the membership's workspace for the sign-in of `generation`.
  async::Task<Result<void>> open_workspace(server::api::MemberOf membership,
                                           std::uint64_t generation);
  // Refreshes the cached settings and accounts from the server, unless the sign-in changed
  // meanwhile. A failed settings request keeps the cache; a failed accounts request keeps an
  // earlier list, and stores the empty list when there is none.
  async::Task<void> read_mail_preferences(AccountsRequest accounts, SettingsRequest settings);

  // Keeps a workflow read for the sign-in of `generation` and the workspace `workspace` (none
  // without one), begun when the cached workflow had the stamp `since`: the start space
  // (remembered for that workspace while it is still the selected one and known), and the
  // workflow itself, none when the read failed. Nothing is kept, and false is returned, when the
  // sign-in changed meanwhile. A workflow set after the read began (a rename's answer) stays: the
  // read may predate the change.
  bool keep_workflow(std::uint64_t generation, std::optional<std::string> workspace,
                     std::optional<std::string> start, std::uint64_t since,
                     std::optional<model::WorkflowResponse> read);

  // The session generation: 0 without a sign-in store.
  std::uint64_t session_generation() const;

  // A new id for an undo window, and the window's registration: `put_down` sends its sender
  // `Fate::now`.
  std::uint64_t next_undo_id() { return next_undo_.fetch_add(1); }
  // The application's one counter: each call gives a value unique within the run (undo window
  // ids, flush request numbers of the compose window).
  std::uint64_t next_sequence() { return next_undo_.fetch_add(1); }
  void add_undo_window(std::uint64_t id, async::oneshot::Sender<Fate> fate);
  void remove_undo_window(std::uint64_t id);
  // Takes one window's sender out of the list, for an undo; none when the window is no longer
  // waiting.
  std::optional<async::oneshot::Sender<Fate>> take_undo_window(std::uint64_t id);

  // The device's sign-in store; null when the state was built without one.
  const std::shared_ptr<server::DeviceSession>& device_session() const { return session_; }
  const std::optional<engine::LocalRouter>& router() const { return router_; }
  const std::shared_ptr<engine::WorkspaceCopies>& copies() const { return copies_; }
  const std::string& hosted_base() const { return hosted_base_; }
  const std::string& local_base() const { return local_base_; }
  const std::string& local_token() const { return local_token_; }
  bool single_workspace() const { return single_workspace_.load(); }

  // The workspace generation: grows at every workspace opening and session end.
  async::watch::Receiver<std::uint64_t> workspace_changes() const {
    return workspace_generation_.subscribe();
  }
  std::uint64_t workspace_generation() const { return *workspace_generation_.borrow(); }
  // The main window's keys wait out a compose window on its way: from the key that asks for one
  // until a moment after the window shows (or at once when none comes, or when the window is put
  // away sooner), what is typed for that window fires no shortcut of the main window, where it
  // would trash, move or answer mail. Keys held after the key that asks for the window go to its
  // focused field once it has the keyboard.
  //
  // The road back is watched too: the keys typed on after the key that puts a compose window away
  // (Escape, or the one that sends), in the same run of typing, may have been meant for that
  // window, since the person cannot yet have seen it go. Such a key answers `after_put_away`: the
  // main window drops it when it would change
  // mail and lets it act when it only moves, shows or opens. Each such key continues the run;
  // once the person pauses, keys act again. `pressed` is the window system's time of the key;
  // an action that no key fired (a click) always acts on this road.
  enum class KeyRoad : std::uint8_t { acts, held, after_put_away, field_missing };
  void hold_keys_for_compose();
  void compose_window_shown();
  void compose_not_coming();
  void compose_put_away(std::optional<std::uint32_t> pressed);
  // A key that asked for a field that cannot come (a note with no conversation to write it on),
  // whose `notice` says why: the letters typed on were meant for that field, however slowly they
  // come. Such keys answer `field_missing`: the main window lets those that only move the cursor
  // act, and drops the others, saying why again. The hold lasts while the notice stands, as long
  // as keys keep coming less than a notice's time apart, until `end_typing` (a key no field's
  // words hold, such as Escape). `pressed` is that key's time, as for a put-away: the run is
  // measured from it, however late the key was handled and however long saying why took.
  void drop_keys_typed_on(std::optional<std::uint32_t> pressed, std::string notice);
  KeyRoad keys_held_for_compose(std::optional<std::uint32_t> pressed = std::nullopt);
  // The notice of the field a `field_missing` key was meant for; empty when none is held.
  std::string missing_field_notice();
  void end_typing();
  // Whether the window is yet to say that a key of the run after a put-away was dropped: true
  // once per run.
  bool tell_dropped_key();
  // Deferred writes not yet finished: raised while one is pending or being written.
  async::watch::Sender<std::uint64_t>& undo_count() { return undo_count_; }

  // Shared caches, each a value guarded by its own lock.
  template <class T>
  class Guarded {
   public:
    T get() const {
      std::lock_guard hold(mutex_);
      return value_;
    }
    void set(T value) {
      std::lock_guard hold(mutex_);
      value_ = std::move(value);
    }
    template <class Change>
    auto with(Change change) {
      std::lock_guard hold(mutex_);
      return change(value_);
    }
    // Reads the value in place, without a copy of it.
    template <class Read>
    auto with(Read read) const {
      std::lock_guard hold(mutex_);
      return read(std::as_const(value_));
    }

   private:
    mutable std::mutex mutex_;
    T value_{};
  };

  // A shared cache that requests read from the service and the windows change in place. An answer
  // is kept only when nothing changed the cache after its request began: one that left before a
  // save would otherwise put back what the save replaced.
  template <class T>
  class Fetched {
   public:
    // What a request takes before it leaves, and gives back with its answer to `refresh`.
    using Stamp = std::uint64_t;
    T get() const {
      std::lock_guard hold(mutex_);
      return value_;
    }
    Stamp stamp() const {
      std::lock_guard hold(mutex_);
      return changes_;
    }
    // The service's answer to a request stamped `since`; false when it came too late to be kept.
    bool refresh(Stamp since, T value) {
      std::lock_guard hold(mutex_);
      if (since != changes_) return false;
      value_ = std::move(value);
      return true;
    }
    void set(T value) {
      std::lock_guard hold(mutex_);
      value_ = std::move(value);
      ++changes_;
    }
    template <class Change>
    auto with(Change change) {
      std::lock_guard hold(mutex_);
      ++changes_;
      return change(value_);
    }

   private:
    mutable std::mutex mutex_;
    T value_{};
    Stamp changes_ = 0;
  };

  // The open main window, held weakly; see `main_view`.
  Guarded<std::weak_ptr<OpenMainWindow>> main;
  // The open settings window, held weakly; its lock is the settings-window lock, taken before
  // any lock of that window.
  Guarded<std::weak_ptr<SettingsWindow>> settings_window;
  // What the settings window opens on when it is next created; `Plain` when nothing waits.
  Guarded<settings_view::SettingsSeed> settings_seed;
  // The invitation that Escape closed the settings window on; dropped with the workspace.
  Guarded<std::optional<settings_view::InviteDraft>> invite_draft;
  Guarded<std::vector<server::api::MemberOf>> memberships;
  Guarded<std::optional<server::api::MemberOf>> selected;
  Fetched<std::optional<model::WorkflowResponse>> workflow;
  Guarded<std::optional<std::string>> start_space;
  Guarded<std::optional<server::bucket::Settings>> settings;
  Guarded<std::optional<std::vector<server::AccountResponse>>> accounts;
  Fetched<std::vector<server::IdentityRecord>> identities;
  Guarded<SyncStatus> sync_status;
  Guarded<std::variant<std::optional<server::bucket::mirror::MirrorProgress>, std::string>>
      mirror_progress;
  Guarded<store::Prefs> prefs;
  // Messages whose sending is deferred, and those being sent.
  Guarded<std::pair<std::uint64_t, std::uint64_t>> queued_sends;
  // A message handed over for sending whose undo time still runs, with its undo window's id. The
  // send takes it from here when that time is out; one taken from here first does not go.
  struct WaitingSend {
    std::uint64_t window = 0;
    compose::Message message;
  };
  // The messages waiting so: a draft among them is no longer one to open, and opening it undoes
  // its send; deleting it takes the send back first.
  Guarded<std::vector<WaitingSend>> waiting_sends;
  Guarded<std::int64_t> actions_in_flight;
  // Approval requests of assistants and the activity rows shown beside them.
  Guarded<std::vector<client::AssistantActivity>> assistant_activity;
  // Numbers the reader's thread loads, so that only the last one started is shown. It starts
  // at 1: a reader that turned to another thread holds 0 until its first load begins.
  std::atomic<std::uint64_t> reader_loads = 1;
  // The message id of the last clicked notification.
  Guarded<std::optional<std::string>> notification_target;
  Guarded<std::optional<std::string>> fixed_hosted_token;
  // The message of the compose window, filled before the window opens; empty while nothing is
  // being composed.
  Guarded<std::optional<compose::Message>> compose_message;
  // The open compose window's controller, set when its view opens.
  Guarded<std::weak_ptr<ComposeWindow>> compose_window;
  // The draft that a compose window put away while one of its controls had the keyboard: the
  // draft opened again gives it the keyboard back, in the body at the selection it had.
  Guarded<std::optional<ComposePlace>> compose_resume;
  // Until when the main window's keys wait for the compose window; see hold_keys_for_compose.
  Guarded<std::optional<std::chrono::steady_clock::time_point>> compose_keys_until;
  // The run of typing that put the compose window away: the time of its last key, as the window
  // system told it, and when this program saw that key.
  struct Typing {
    std::optional<std::uint32_t> pressed;
    std::chrono::steady_clock::time_point seen;
    bool told = false;
    // The notice of the field that could not come, when the run is one typed for such a field.
    std::string missing;
  };
  Guarded<std::optional<Typing>> compose_typing;
  // A main window for the compose window to use instead of `main`, to show its notices, refresh
  // the lists and send after the undo time; empty in the program, where the compose window goes
  // through `main`. The compose window's own tests put theirs here.
  Guarded<std::weak_ptr<MainWindow>> main_window;

 private:
  // Opens the copy without an id in single-workspace mode for the sign-in of `generation`.
  async::Task<Result<void>> open_single(std::uint64_t generation);
  // Opens the copy used last with the membership kept for it; fails with `why` when the device
  // kept no copy with mail to show, or no membership for it.
  async::Task<Result<void>> open_kept(std::uint64_t generation, Error why);
  // Puts the workspace choice in place, unless the sign-in of `generation` ended meanwhile.
  Result<void> apply_selection(std::optional<server::api::MemberOf> membership,
                               std::uint64_t generation);

  std::shared_ptr<const Composer> composer_;
  std::optional<engine::LocalRouter> router_;
  std::string local_base_;
  std::string local_token_;
  std::string hosted_base_;
  std::optional<async::watch::Receiver<std::optional<server::Session>>> sessions_;
  std::shared_ptr<server::DeviceSession> session_;
  std::shared_ptr<engine::WorkspaceCopies> copies_;

  async::watch::Sender<std::uint64_t> workspace_generation_;
  async::Mutex initializing_;
  std::mutex applying_;                 // The workspace-apply lock,
  std::uint64_t ended_generation_ = 0;  // and what it guards.
  std::atomic<bool> single_workspace_ = false;
  std::mutex undo_mutex_;
  std::vector<std::pair<std::uint64_t, async::oneshot::Sender<Fate>>> undo_windows_;
  std::atomic<std::uint64_t> next_undo_ = 1;
  async::watch::Sender<std::uint64_t> undo_count_;
};

}  // namespace zarno::app
