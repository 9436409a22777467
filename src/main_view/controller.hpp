#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/src/async/mutex.hpp"
#include "platform/src/async/oneshot.hpp"
#include "platform/src/async/queue.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/async/task.hpp"
#include "ravu/core/runtime/events.hpp"
#include "ravu/core/ui/view.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/workspaces/sync_control.hpp"
#include "src/client/client.hpp"
#include "src/client/invoke.hpp"
#include "src/compose/start.hpp"
#include "src/engine/app.hpp"
#include "src/engine/engine_application.hpp"
#include "src/engine/main_window.hpp"
#include "src/engine/runtime_handle.hpp"
#include "src/main_view/batch/undo_window.hpp"
#include "src/main_view/batch/verb.hpp"
#include "src/main_view/drawn.hpp"
#include "src/main_view/keys/key_target.hpp"
#include "src/main_view/list/shown.hpp"
#include "src/main_view/state.hpp"
#include "src/main_view/status_words.hpp"
#include "src/text/palette.hpp"

namespace zarno::main_view {

// The signal a list load gives once its first page is on screen; dropped unsent when it ends
// without one.
using FirstPageShown = std::optional<async::oneshot::Sender<std::monostate>>;

// A push event as its listener hands it on: the event's name and its whole payload.
using PushEvent = std::pair<std::string, json::Value>;

// A value under its mutex, reachable only while the guard lives.
template <class T>
class Locked {
 public:
  Locked(std::mutex& mutex, T& value) : hold_(mutex), value_(&value) {}

  T* operator->() const { return value_; }
  T& operator*() const { return *value_; }

 private:
  std::unique_lock<std::mutex> hold_;
  T* value_;
};

// The controller of the main window: the window's handles, the application, the window's command
// channel and all mutable state of the window. One per open main window, always shared; made only
// by `open`. Actions arrive on the UI runtime's event worker; background tasks run on the
// runtime given to `open`. The state mutex is taken before the drawn mutex or any lock of the
// `App`, and none is held across a render, a task start or a request.
class MainView final : public app::OpenMainWindow, public std::enable_shared_from_this<MainView> {
 public:
  struct Parts {
    std::shared_ptr<app::App> app;
    ravu::ui::ViewHandle handle;
    std::shared_ptr<ravu::ui::NativeWindow> window;
    std::shared_ptr<client::Invoke> invoke;
    // Where the window's background work runs.
    engine::RuntimeHandle runtime;
  };

  // Builds a shared controller with a fresh state, and nothing more: `open` is this and the
  // window's start-up. Only a controller held by a shared pointer can start tasks.
  static std::shared_ptr<MainView> create(Parts parts);
  explicit MainView(Parts parts);

  // Opens the controller of a new main window: a fresh state (with the window's size class when
  // it has one), the first screen painted from the local copy of the last workspace before any
  // network answer, the push listeners attached and the window's background work started,
  // among it the first refresh. Never fails; what fails inside is logged or skipped. Called on
  // the thread that opens the window.
  static std::shared_ptr<MainView> open(Parts parts);

  // Paints the first screen from the cached copy of the last used workspace: the first 40
  // threads of the start space's first view (else of the first view of "main"), and that
  // workspace's workflow. Leaves everything as it was when any of it cannot be read.
  void paint_cached_opening();
  MainView(const MainView&) = delete;
  MainView& operator=(const MainView&) = delete;

  const std::shared_ptr<app::App>& app() const { return app_; }
  const ravu::ui::ViewHandle& handle() const { return handle_; }
  const std::shared_ptr<ravu::ui::NativeWindow>& window() const override { return window_; }
  const std::shared_ptr<client::Invoke>& invoke() const { return invoke_; }
  // A client of the API for this window.
  client::Client client() const override { return client::Client(invoke_, application_); }
  // Whether the window shows its phone form now; takes the state lock briefly.
  bool phone() const override;
  // Runs the task on the window's runtime by itself, as `start` does.
  void run_apart(async::Task<void> task) override;

  // The window state, locked for as long as the guard lives.
  Locked<MainState> state() { return {state_mutex_, state_}; }
  // The rows the thread list last drew, locked; take it after the state lock, never before.
  Locked<stream::Drawn> drawn() { return {drawn_mutex_, drawn_}; }

  // A strong reference to this view, or null when the window is going away.
  std::shared_ptr<MainView> strong() const {
    return std::const_pointer_cast<MainView>(weak_from_this().lock());
  }
  // Starts a detached task on the window's runtime, unless the window is going away: `make`
  // receives a strong reference and returns the task, which should hold that reference (a
  // coroutine taking it by value) for as long as it uses the view. False when nothing started.
  template <class Make>
  bool start(Make make) const {
    auto me = strong();
    if (!me) return false;
    auto started = runtime_.spawn(make(std::move(me)));
    if (!started) return false;
    started->detach();
    return true;
  }

  // ---- Refresh stage, view counts, badge and check mail

  // The second half of a refresh, run beside the list load: once the list's first page is on
  // screen (or its load ended), reads the preferences and the queued actions, then the view
  // counts with the launcher badge, the Requests faces and the open thread. Its results are
  // dropped when the session of `session` ended meanwhile. Any task.
  async::Task<void> secondary_loads(std::uint64_t session,
                                    async::oneshot::Receiver<std::monostate> shown);
  // Reads the view counts into the state and sets the launcher badge from them (0 when the
  // counts cannot be read; the old counts then stay for the rail). An answer that comes after that
  // of a read asked later, or after a sign-out or workspace switch, changes nothing.
  async::Task<void> read_counts();
  // Reads the view counts and lands them in the state: the Requests total, and the counts unless
  // they could not be read (the total is then 0). Gives the counts landed, empty when unread, or
  // none when the answer of a read asked later landed first. Any task.
  async::Task<std::optional<std::map<std::string, server::ViewCounts>>> land_counts();
  // Reads the view counts and the number of changes waiting to be sent: what a thread marked
  // seen changes beside its row.
  async::Task<void> read_counts_and_queue();
  // The launcher badge: the unread counts of the views chosen for it, added up.
  std::int64_t badge_with(const std::map<std::string, server::ViewCounts>& counts) const;
  // Says once per process, as a warning, that the launcher badge could not be set: a desktop
  // without a session bus (a demo, a test) has none, and every later count would fail alike.
  static void badge_not_set(std::string_view why);

  // The owner's accounts while the hosted link is open and its status is available, else none.
  std::optional<Accounts> owner() const;
  // Whether a mail check may be asked for now: none running, no account busy, and the local copy
  // caught up with a reachable service (or, before any copy progress, some owner account).
  bool can_check_mail() const;
  // The check-mail action: when a check may be asked for, marks it asked, renders the bar and
  // sends the request.
  void request_check_mail();
  // The check request: on acceptance the check runs until the accounts report it done; a refusal
  // ends it at once and refreshes; a failure is flashed.
  async::Task<void> post_check_mail();
  // The lists' pull gesture: reloads the list and, when a check may be asked for, checks mail;
  // the pull indicator shows until both are done.
  void pull_check_mail();

  // ---- Sign-in and the status words

  // What the status words are made from, each source copied under its own lock. Takes the state
  // lock itself: call it without holding one.
  StatusSources status_sources();

  // ---- Window shell: start-up, refresh loop, bar, notices, navigation, workspaces, layout

  // Shows a notice that stays until another replaces it; detaches any undo.
  void show_notice(NoticeGlyph glyph, std::string text);
  // Shows a notice that clears itself 3 seconds later unless another was shown meanwhile; an
  // undo window's action stays attached.
  void flash(NoticeGlyph glyph, std::string text);
  // The same for a glyph named by its word ("send", "error"); a word it does not know is the
  // error glyph.
  void flash(std::string_view glyph, std::string text) override;
  // Says the text beside the notice of an undo window while one shows, ahead of its words, so
  // that its Undo stays with what it undoes; otherwise as `flash`. The next undo window's notice,
  // come within a flash's time and before any other notice, keeps the text ahead of its own.
  void flash_beside_undo(NoticeGlyph glyph, std::string text);
  void show_notice(std::string_view glyph, std::string text) override;
  // Pushes the notice record to the window: its text, its glyph, and "Undo" while an undo window
  // owns it.
  void render_notice() const;

  // The sign-in gate: closed while the device has no usable sign-in. Then the refresh, its retry
  // and the session watch start nothing.
  bool gated() const;
  // The device signs in and has no usable sign-in: the window shows the sign-in screen alone,
  // and there is nowhere to go from it.
  bool signed_out_here() const;

  // The window's long-lived tasks, each holding the window while it runs; `open` starts them
  // after the first paint. The close hold turns every close request into a minimise; the session
  // watch ends the session locally when the sign-in goes and refreshes when one comes.
  static async::Task<void> hold_close(std::shared_ptr<MainView> view);
  static async::Task<void> watch_session(std::shared_ptr<MainView> view);
  // The `sign_in` action: clears the gate's message and signs in through the system browser. A
  // sign-in still waiting in the browser is given up first, so that a new click always starts
  // afresh; a failure shows at the gate.
  void sign_in();
  // The `commit_signout` action: closes the confirmation and signs the device out; a failure is
  // flashed.
  void commit_signout();
  // The `dismiss_intro` action: stores that the intro was seen, on top of the stored preferences
  // (read first when none are cached), and renders the list; a failure is flashed and nothing
  // is written.
  void dismiss_intro();

  // The cached sync status as the event loops learn it: a hosted status snapshot (the link is
  // then open, and a running check may end), the hosted link's state, and the local engine's
  // status, or its word on the hosted service's reachability alone. Each renders what shows it.
  void owner_status(server::SyncSnapshot snapshot);
  void set_link(events::Link link);
  void engine_status(const server::SyncSnapshot& snapshot);
  void set_reachable(std::optional<bool> reachable);
  // Re-reads the local copy's progress ("/replica/state") in a task of its own; the list reloads
  // when that changes whether a search takes in hosted results.
  void read_replica();
  // Loads the current list once more, in a task of its own.
  void reload();

  // The arrangement of the window: a new size class, the divider between list and reader (kept
  // within 0.22 to 0.6 of the width, and saved), the view rail, and the shortcut help.
  void window_sized(std::string size_class);
  void split_resized(double fraction);
  void toggle_rail();
  void show_help(bool open);

  // The switcher's choice: "space:" and a space name shows that space's first view,
  // "workspace:" and an id switches to that workspace; anything else is ignored.
  void switch_to(std::string_view key);
  // Which list the window shows. `pick` shows a view (its space too, when the workflow names
  // one) and `pick_space` the first view of a space; `run_query` shows a query's list in the
  // current view; `narrow` sets the query and the words that narrow it; `type_selected`
  // filters the files list by kind without a reload; `close_filter` closes the filter bar and
  // brings back the list shown when it opened. Each renders, and reloads when the list changed.
  void pick(std::string name);
  void pick_space(std::string_view space);
  void run_query(std::string query);
  // With `Draw::after` the list is drawn in a task of its own: the bar shows the change at once,
  // and the next key is answered before a long list's rows are drawn.
  enum class Draw : std::uint8_t { now, after };
  void narrow(std::string query, std::string words, Draw draw = Draw::now);
  void type_selected(std::string kind);
  void close_filter();
  // The filter field's submit: with "all mail" chosen, its words become the list's query.
  void run_search();
  // Renames reported by the settings window, followed once the workflow knows the new names.
  void track_view_rename(
      std::optional<std::pair<std::string, std::optional<std::string>>> rename) override;
  void track_space_rename(const std::string& old, const model::WorkflowResponse* before,
                          const model::WorkflowResponse* after) override;
  void cancel_space_rename() override;
  // The account menu: opening and closing it, and a pick in its desktop or phone form. The menu
  // closes on every pick.
  void toggle_me();
  void close_me();
  void me_desk_pick(std::string_view key);
  void bar_pick(std::string_view key);
  // Asks whether to sign out in this window's dialog, brought to the front: the question stands
  // where it was asked for, whatever the settings window has open. The compose window stays above
  // this one, so a message open there is put away as a draft first; cancelling opens it again.
  void offer_signout();
  // Opens this window's sign-out dialog and brings the window to the front.
  void ask_signout();
  // Closes the sign-out dialog without signing out.
  void close_signout();
  // Returns the window to the state it opened with once the session has ended, keeping its size
  // class and moving the list generation on, so that no load begun before lands.
  void signed_out();
  // The same return to the opening state, alone: also when a session begins at the gate, so that
  // what was pressed while signed out does not carry into it.
  void start_fresh();

  // Switches to the workspace of the id: carries out the deferred writes of the old one, lets the
  // windows finish their work in it, opens the new one and starts the window afresh for it; a
  // failure is flashed and the window stays as it was.
  void switch_workspace(std::string id) override;

  // Starts a refresh of the window, unless it is going away.
  void refresh() override;
  // The push listener: registers the device's push token and answers each push after a
  // catch-up; it removes the two listeners that feed it when the window closes.
  static async::Task<void> listen_push(std::shared_ptr<MainView> view,
                                       async::queue::Receiver<PushEvent> events,
                                       std::array<std::uint64_t, 2> listeners,
                                       ravu::runtime::EventEmitter emitter);
  // Opens the message of a clicked desktop notification, once: the waiting id is taken.
  void open_notification() override;

  // Opening things from the window. `open_row` makes the row the aimed and read one, and opens
  // it as the page too unless the reader follows the list; `open_page` opens a page by id (none
  // closes it). Both render. The event loop calls them.
  void open_row(std::string id);
  void open_page(std::optional<std::string> id);
  // Opens the compose window with the start, in a task of the window, when the member may
  // write; `reply_row` starts a reply to the message, `write` a new message unless an open
  // compose window is still waiting for its editor. Failures to gather the message are flashed.
  void compose(compose::Start start) override;
  void reply_row(std::string id);
  // Opens the settings window on the seed; a refusal is flashed as an error.
  void open_settings(settings_view::SettingsSeed seed);
  // Opens the settings window's rule form on a new rule from the sender, for a workspace
  // administrator only (others see nothing): the kind "domain" takes the address's domain, any
  // other kind the whole address.
  void open_rule(std::string address, std::string_view kind);
  // The rule submenus of a list row and of the open thread: the row's or the thread's sender
  // opens the rule form; one without an address is flashed as an error.
  void mail_rule(std::string_view row, std::string_view kind);
  void thread_rule(std::string_view kind);
  void write();
  // The task behind `compose`: gathers the identities and what the start names, builds the
  // message and opens the compose window with it.
  static async::Task<void> compose_task(std::shared_ptr<MainView> view, compose::Start start);
  // The answer keys: a reply, reply to all or forward (by `make`) of the message the reader
  // offers, else of the key row; nothing in Requests or the drafts list.
  void answer_key(compose::Start (*make)(std::string));
  // The files keys: opens or saves (`save`) the key row's file or the marked files, in the file
  // list only. `shift_s` saves in the file list and flips the layout elsewhere.
  void files_key(bool save);
  void shift_s();
  // Opens or saves one file row's file in a task of its own; a failure is flashed.
  static async::Task<void> file_now(std::shared_ptr<MainView> view, Target target, bool save);
  // Starts the window's event loops: resume events, the local copy's changes and the hosted
  // service's events.
  void run_events();
  // Renders the bar area: status bar, rail, header, switcher and account menu; then the rail's
  // heads and the reader.
  void render_bar() override;
  // The heads above the list: the place title, the chips and the list headers, from what the
  // window shows now.
  void render_heads();
  // The local copy has caught up with a reachable hosted service, so that deleting for good is
  // offered.
  bool can_purge() const;

  // ---- Thread list: render pass, rows, loading, selection, list actions

  // Renders the whole window from the state.
  void render() override;
  // Marks seen, in the loaded list at once and on the service, a thread the reader showed while
  // its mark waited on an undo window that has ended without taking the reader back from it.
  void seen_after_wait(std::string thread);
  // Loads the list shown; fires `shown` when its first page is on screen, else drops it. Only
  // the load started last shows its rows. The caller keeps the view alive until it ends.
  async::Task<void> load(FirstPageShown shown);
  // Reads the faces of the Requests card.
  async::Task<void> load_screener_faces();
  // Re-renders the thread list from the state: its header, batch bar, bands, status, rows and
  // selection. Takes the state lock, then the drawn lock; call it without either.
  void render_stream();
  // Forgets every drawn row and empties both row lists, so that the next drawing sends all.
  void clear_drawn_rows();
  // A copy of the workspace's workflow, none before the first load.
  std::optional<model::WorkflowResponse> workflow() const;

  // The selection of the list. Each takes the state lock for its step and renders after it;
  // nothing changes while a batch runs.
  // Turns selection mode on with the row marked (added to the marks when already on).
  void start_selecting(std::string id);
  // The rows a single-row action on `id` acts on, and whether they are the marked rows; none when
  // the row is not shown. Clears the marks (and renders) when it acts on the row alone.
  std::optional<std::pair<std::vector<Target>, bool>> aim(std::string_view id, bool take_aim);
  // The marked rows as they were frozen; empty when nothing is marked.
  std::vector<Target> aimed();
  // The sender address of the shown row `id`; none when the row is not shown or has no address.
  std::optional<std::string> row_sender(std::string_view id);
  // The native list's selection changed to `ids`.
  void select(std::vector<std::string> ids);

  // The list's own actions: the sort menu, the layout, the keys Space and select-all, and the
  // end of marking.
  void sort_selected(std::string_view word);
  void layout_selected(Layout layout);
  void list_selected(std::vector<std::string> ids);
  void toggle_mark();
  void select_all();
  void clear_marks();
  void show_earlier();
  // The batch bar's Mark menu ("read", "unread", "pin", "unpin") and the choices of its move
  // menus ("move:VIEW", "approve:VIEW", "mark:WORD", "trash", "approve", "clear-state",
  // "back-to-screener"), on the marked rows, for a member who may change mail.
  void batch_mark(std::string_view word);
  void batch_pick(std::string_view value);
  // The filter bar: the scope of its search ("all" mail or the "list"), the words typed, and
  // opening or closing it (`open_search` only opens it, and neither acts under a dialog or a
  // page that covers the list). Each renders.
  void scope_selected(std::string_view value);
  void filter_changed(std::string text);
  void toggle_filter();
  void open_search();
  // Opening rows: a mail row opens in the reader, or in the compose window on the drafts list;
  // Enter runs the palette's lit entry, or opens the key row by the kind of list; the declined
  // senders' list is a query of its own.
  void open_mail(std::string id);
  void open_focused();
  // Puts the keyboard on the list when the list is in front: after a dialog over the list closed,
  // which would otherwise leave it on the window's first control when its row went. A list that
  // has come with no rows gives it to its empty state; one still on its way takes it when it
  // comes, or its empty state does.
  void keys_to_list();
  // Puts the keyboard where the list keys act: on the list when it is in front, else on the open
  // page's back button; after a menu or a question over the window closed, which would otherwise
  // hand it back to the button that opened them.
  void keys_home();
  // Keys and the lists they wait for. `key_waits` keeps the action of a key typed while a list put
  // back after a search may have changed or a search's results are still to come, or while keys
  // kept so are on their way, and answers whether it kept it. Escape typed first leaves a search
  // at once. Return typed in the search field behind a kept key is kept too: the key before it
  // would have taken the keys off the field, and once it has, the Return opens the row it chose.
  // `keys_may_go` is told of each load that lands: from the one the keys wait for on, it hands them
  // to their actions in order, and stops again when one of them puts back such a list.
  bool key_waits(Action action, const Payload& payload);
  // Whether the key-fired action is the second key of a chord still in time (the e of g e):
  // it then only changes the list shown.
  bool answers_chord(Action action, const Payload& payload);
  void keys_may_go(std::uint64_t landed);
  // Whether a Return submitted by the search field came after a step from it took the keys to
  // the list, before the toolkit moved them: it then opens the row the step went to rather than
  // searching again. Answers once for each step.
  bool return_left_search();
  void open_screened_out();
  // A file row's menu: marking, its thread as the page, and opening or saving its file (or the
  // marked files). The right to change mail is not asked.
  void file_command(std::string_view row, FileCommand command);
  // Opens or closes the batch bar's move picker.
  void show_batch_move(bool open);
  // A row's read, delete and edit swipes: read or unread by the row's state, trash (a draft
  // deleted on the drafts list, deleted for good in Trash), and a draft opened to write.
  void swipe_read(std::string_view id);
  void swipe_delete(std::string_view id);
  void swipe_edit(std::string_view id);
  // A row's swipes: pin or unpin it, and open the hold-until dialog for it (or for all marked
  // rows when it is one of them).
  void swipe_pin(std::string_view id);
  void swipe_aside(std::string_view id);
  // A row's swipes that open its move menu or its approve-to menu.
  void swipe_move(std::string_view id);
  void swipe_approve_to(std::string_view id);
  // Whether a search also takes in hosted results: a search of a local copy that has caught up
  // with a reachable hosted service.
  bool augment(std::string_view query) const;
  // Settles the first screen painted from the cached copy against the workspace selected (none
  // when no workspace is).
  void reconcile_cached_opening(std::optional<std::string> workspace);

  // ---- Keys, overlays, menus and the command palette

  // Draws the overlay layer from the state: the hold-until, move, approve-to, delete-forever,
  // sign-out and key-help dialogs. Takes the state lock for a moment; call it without.
  void render_overlays();
  // Opens the hold-until dialog for the targets with every choice reset, replacing an open one;
  // `batch` ties it to the multi-selection frozen now. Draws the overlays in one batch.
  void open_hold(std::vector<Target> targets, bool batch);
  // Opens the delete-forever confirmation for the targets, replacing an open one, when deleting
  // for good is offered (the workflow allows it and the local copy has caught up with a
  // reachable service) and there are targets; otherwise does nothing.
  void ask_purge(std::vector<Target> targets, bool batch);
  // The hold dialog's option by its wire name, from a desk option row; other texts do nothing.
  void until_pick(std::string_view key);
  // The hold dialog's option, for a member who may change mail and while the dialog is open.
  void until_selected(Until until);
  // The date field's text and the reply switch of the open hold dialog.
  void day_changed(std::string day);
  void clear_on_reply_toggled(bool on);
  // Close a dialog of the command surfaces and redraw the overlays.
  void close_hold();
  void close_purge();
  void close_row_move();
  void close_row_approve();

  // Publishes the palette and every other place surface (view pills, rail, cards, switcher, the
  // title count) from the state, and moves the shown marks; runs on every whole-window render.
  void render_palette() override;
  // The palette's places for the typed text; the caller holds the state lock and passes the
  // state and the workflow it took before locking. Takes the application's locks one at a time.
  std::vector<text::Place> places(const MainState& state, const model::WorkflowResponse* workflow,
                                  std::string_view typed) const;
  // The palette's rows for what is typed, in the order drawn, and the position of the lit one.
  struct PaletteAt {
    std::vector<text::Place> rows;
    std::optional<std::size_t> lit;
  };
  PaletteAt palette_at();
  // The palette's typed text changed: the first match is lit again.
  void palette_typed_changed(std::string text);
  // A row of the palette's lists was selected by the pointer or the keys: it is lit.
  void destination_selected(const std::vector<std::string>& keys);
  // Opens the palette with nothing typed and nothing stepped to.
  void open_palette();
  // Opens or closes the palette; in the phone form, not while rows are being selected.
  void toggle_palette();
  // Closes the palette, keeping what was typed until it opens again.
  void close_palette();
  // Draws the palette after it opened or closed; an opening empties the typed text and loads
  // the counts.
  void palette_opened(bool opened);
  // The palette's Layout row: one column or split, flipped.
  void palette_layout();
  // Loads the view counts for the palette's tiles and draws them; a failure zeroes the requests
  // waiting and keeps the counts.
  static async::Task<void> count_tiles(std::shared_ptr<MainView> view);

  // What a key acts on now: a snapshot, so later steps check again what they need.
  std::optional<keys::KeyTarget> keyed();
  // Moves the cursor by `delta` rows, held at the ends, or the palette's lit place while the
  // palette is open. Without marks the reader beside the list, or the open page, follows. A step
  // `from_search`, or taken while the keys are on the search field, enters the list at its top.
  void step(std::int64_t delta, bool from_search = false);

  // The keys that act on mail, each on the key target or the marked rows: trash, the Requests
  // verdicts ("a" approve, "d" decline, "u" back to Requests), pin or unpin, Later now or by the
  // hold-until dialog (`pick`), and approving into the n-th routable view of the space. A key
  // with nothing to do says why ("u" outside the Declined list, "l" on what is in Later).
  void trash_key_now();
  void verdict_key(std::string_view letter);
  void pin_key();
  void state_key_now(std::string_view text, bool pick);
  void shift_number_key(std::string_view text);

  // The confirmations of the hold-until and delete-forever dialogs and the picks of the row
  // pickers: each takes its dialog out (closing it) before the work starts, and does nothing for
  // a member who may not change mail or when the dialog is already gone.
  void commit_hold();
  void commit_purge();
  void row_move_pick(std::string_view key);
  void row_approve_pick(std::string_view view_key);

  // A command chosen in a mail row's menu, carried out on the row or, when it is one of two or
  // more marked rows, on the marked rows. The commands that open a submenu do nothing here.
  void mail_menu(std::string_view row, MailCommand command);
  // A move chosen in a row's move submenu: a "view:" or "move:" key names the view.
  void mail_move_menu(std::string_view row, std::string_view key);
  // Approves the row's sender, or the marked rows' senders, into the view.
  void sender_approve_menu(std::string_view row, std::string view);

  // The reader's thread menu and its submenus, acting on the thread being read: trash goes
  // where the keys would, the others need a thread open (and its sender, for verdicts and
  // routes). Routing a row's sender from its menu, and approving the Requests row into a view.
  void thread_command(ThreadCommand command);
  void thread_move_to(std::string_view key);
  void route_thread(std::string view);
  void approve_thread_view(std::string view);
  void mail_route(std::string_view row, std::string view);

  // Takes a pending chord when the key answers one; "g" and then s, d, f or e opens Sent,
  // Drafts, All Files or Everything. Returns whether the key was taken: it is not when it came
  // a second or more after the "g". `pressed` is the window system's time of the key, when a key
  // fired the action.
  bool chord_answer(std::string_view key, std::optional<std::uint32_t> pressed = std::nullopt);
  // The keys that answer a chord before their own work: Requests ("s"), decline or trash
  // ("d"), Later now ("l"; "e" only answers the chord), and the number keys, which go to the
  // n-th tile of the space.
  void open_screener(std::optional<std::uint32_t> pressed = std::nullopt);
  void d_key(std::optional<std::uint32_t> pressed = std::nullopt);
  void state_key(std::string_view text, std::optional<std::uint32_t> pressed = std::nullopt);
  void number_key(std::string_view text, std::optional<std::uint32_t> pressed = std::nullopt);
  // Closes the first open thing in Escape's order, or leaves a search for the view's own list.
  void escape();

  // Goes to the place a key names: a view, a built-in list, a space or another workspace; or runs
  // one of the palette's action rows.
  void go(std::string_view key);
  // Enter in the palette: the lit place; from the search field, with nothing lit, a search of
  // all mail for the typed text.
  void palette_enter();
  void palette_submit();
  void palette_search_all();

  // Arms the "g" chord for one second, unless a hold, purge or help dialog is open; the second
  // is counted from `pressed`, the window system's time of the key, when it is known.
  void g_key(std::optional<std::uint32_t> pressed = std::nullopt);

  // ---- Reader, approvals, batch verbs, bulk runs and undo

  // Assistants' requests for consent, shown one at a time in the approval dialog. The list is
  // the application's; these may be called from any thread and take the state lock and the
  // list's lock one after the other, never together.

  // Replaces the list with the server's, then shows it; a failure is written to standard error.
  static async::Task<void> load_approvals(std::shared_ptr<MainView> view);
  // Takes in one new or updated request (it replaces one of the same id and goes first) and
  // brings a dialog that was put off back.
  void approval_arrived(client::AssistantActivity activity);
  // Shows the list as it now stands.
  void approvals_changed();
  // Draws the dialog for the first waiting request, or closes it when none waits or the member
  // put it off, and remembers which request it shows.
  void render_approval();
  // Takes the put-off mark away and draws the approval dialog again.
  void show_approvals() override;
  // Answers the request the dialog shows. When that one stopped waiting since it was drawn, the
  // dialog is drawn again instead, so no request is answered unseen.
  void answer_approval(bool approve);
  // Puts the dialog away until a request arrives or the member asks to review them.
  void close_approval();

  // The reader. Actions call these on the event worker, tasks on the window's runtime; each
  // takes the state lock itself for short steps, never across a request or a render.

  // Loads the thread that the reader follows (its detail and the sending identities beside it)
  // and renders the reader; a load that another overtook is dropped. The caller keeps the view
  // alive until it ends.
  async::Task<void> read_thread();
  // Asks once per opening for the bodies of the reader's thread that this device lacks, while
  // the hosted service is known to be reachable.
  void hydrate();
  // Draws the reader from the window state. Sends no request.
  void render_reader();
  // Opens or closes one message card, shows or hides its headers or its quotation.
  void toggle_message(const std::string& id, bool expanded);
  // Gives the keyboard to a message of the open thread where it is drawn now: its card, or its
  // line in the fold or among the cards; the page follows it.
  void focus_message(const std::string& id);
  void toggle_headers(const std::string& id);
  void toggle_quote(const std::string& id);
  // Notes and the thread's own name; saving them changes mail and needs the right to.
  void note_changed(std::string text);
  void save_note();
  // Moves the keyboard focus to the note field of the conversation loaded; `pressed` is the time
  // of the key that asked for it, when one did.
  void focus_note(std::optional<std::uint32_t> pressed);
  // Whether a conversation is loaded for a field of its own to take the words typed next.
  // Without one nothing opens: the window says there is no conversation to `field` (what the
  // field is for), and the keys typed on in the same run are dropped rather than reaching the
  // list, whose letters act on mail.
  bool loaded_for(std::string_view field, std::optional<std::uint32_t> pressed);
  // When the note field has the keyboard, hands it back to what the keys act on (the list when
  // it is in front, else the thread's page) and answers true.
  bool leave_note();
  // Shift+N: renames the conversation loaded.
  void start_rename(std::optional<std::uint32_t> pressed);
  // Opens the rename field; the keyboard goes back where it was when the rename ends, or, when
  // the rename was chosen from a menu, to the button named `menu` that opened it. The field
  // holds the title, chosen whole as it takes the keys, or the `resumed` words put back after a
  // stop, with the caret at their end.
  void begin_rename(std::optional<std::string_view> menu = std::nullopt,
                    std::optional<std::string> resumed = std::nullopt);
  void thread_name_changed(std::string text);
  // Submit or leaving the field saves the name; nothing while the question below is open.
  void commit_rename();
  // Enter in the rename field: saves the name as above and gives the keyboard back to where the
  // rename began, as Escape over an unchanged name and Discard do.
  void submit_rename();
  // Escape in the rename field: an unchanged name ends renaming, a changed one asks whether to
  // drop it. Keep editing gives the field back as it was; Discard ends renaming, sending nothing.
  void escape_rename();
  void keep_renaming();
  void discard_rename();
  // Puts the keyboard back where the rename began: that control, else the newest message.
  void return_from_rename();
  // Has the desk's copies of the note and the name being written in the reader follow them,
  // `kWordsCopyDelay` from the first change not copied: each is kept while it differs from what
  // the conversation holds, and goes once it is saved, discarded or back as it was.
  void copy_words_soon();
  static constexpr std::chrono::seconds kWordsCopyDelay{1};
  // Puts back what a stop left of a note or a name being written: the reader opens on its
  // conversation with the words in their field, not yet saved, and a notice that stays says so.
  // Words whose conversation is gone are shown in the notice and their copy goes.
  static async::Task<void> recover_words(std::shared_ptr<MainView> view);
  // Remote images: loaded once for one message, or always for its sender.
  void load_remote(const std::string& id);
  void always_remote(const std::string& id);
  // Opens a web link of a message body outside the application; other links do nothing.
  void open_link(std::string url);
  // Opens or saves one attachment of the reader's thread, by its file row key.
  void thread_file(const std::string& key, bool save);
  // Opens the thread of a Files row (its key's message id) as the open page.
  void open_file_row(std::string_view key);

  // The runners of the verbs. Each is called on the event worker without the state lock, takes
  // it for its own steps and hands the requests to background tasks; none waits for the server.

  // Opens an undo window showing `text`: the notice offers "Undo" until the window ends, and the
  // job runs when it does (with whether the change goes ahead).
  void undo_window(std::uint64_t id, std::string text, NoticeGlyph glyph, UndoJob job);
  // The same for a glyph named by its word, as `flash` takes it.
  void undo_window(std::uint64_t id, std::string text, std::string_view glyph,
                   UndoJob job) override;
  // Runs the verb on one row after an undo window: the rows it takes leave the list at once and
  // come back on undo or failure.
  void defer(std::string text, Target target, Verb verb);
  // Runs the verb on one row at once, without hiding it and without a notice on success.
  void act(Verb verb, Target target);
  // Runs the verb on many rows in one batch request (the file verbs one file after another); the
  // rows it takes leave at once, the failed ones come back, and one notice tells the outcome.
  void bulk(std::vector<Target> targets, std::string notice, Verb verb);
  // Takes back the send of the draft that waits out its undo time, before a verb acts on the
  // draft: its notice loses its Undo, and its message, with the words written last, is given.
  std::optional<compose::Message> withdraw_send(std::string_view draft);
  // The toast's Undo: takes back the change of the window that owns the notice, if it still
  // waits, and puts its rows back under the cursor.
  void undo();
  // The keys came onto the notice or left it: while they are on it, it stays.
  void notice_held(bool held);
  // Takes the "Undo" away from the notice when window `id` still owns it.
  void release(std::uint64_t id);
  // Counts a write that starts (+1) or ends (-1) and redraws the bar's updating state.
  void inflight(int delta);

  // The entry points of the commands that change mail: which rows, which verb, which notice and
  // which runner. Called on the event worker without the state lock; none waits for the server.
  void batch_read(std::vector<Target> targets, bool seen);
  void batch_pin(std::vector<Target> targets, bool pinned);
  void batch_state(std::vector<Target> targets);
  void state_row(Target target, std::optional<std::string> until,
                 std::optional<std::string> cancel);
  void clear_state(std::vector<Target> targets, bool many);
  // Trash, or in the Drafts list delete, or in the Trash list ask before deleting for good.
  void batch_trash(std::vector<Target> targets);
  void trash_row(Target target);
  void delete_draft(std::string draft, bool stored) override;
  // Into a view of the workflow; "later" puts the rows in Later. A view the workflow lacks does
  // nothing.
  void move_to_view(std::vector<Target> targets, std::string view, bool many);
  // Lets the senders in, straight into the view; with `notice`, only rows with a sender go.
  void batch_route_to(std::vector<Target> targets, std::string view,
                      std::optional<std::string> notice);
  // A verdict on one row's sender from the reader, carried out at once.
  void verdict(Target target, Verb verb);
  // The reader's Later buttons: now, or by the hold-until dialog (`pick`).
  void thread_state(bool pick);
  // Pins the thread open in the reader, or unpins it when it is pinned.
  void pin_thread();
  // Sends the senders of the marked rows back to Requests, each sender once.
  void batch_back_to_screener();

 private:
  // The body of render_reader, which holds the window's flushes around it.
  void draw_reader();
  // Whether the keys are on one of the named controls of the window; on a search field above
  // the list.
  bool keys_on(std::span<const std::string_view> names) const;
  bool keys_in_search() const;
  // Draws the notice just flashed and clears it after its time, unless another came meanwhile.
  void flashed(std::uint64_t count);

  std::shared_ptr<app::App> app_;
  ravu::ui::ViewHandle handle_;
  std::shared_ptr<ravu::ui::NativeWindow> window_;
  std::shared_ptr<client::Invoke> invoke_;
  mutable app::EngineApplication application_;
  engine::RuntimeHandle runtime_;

  mutable std::mutex state_mutex_;
  MainState state_;
  std::mutex drawn_mutex_;
  stream::Drawn drawn_;
  // Toggles of the image senders' preference run one after another.
  async::Mutex image_senders_turn_;
  std::atomic<bool> words_copy_due_{false};
  // The conversations whose note and name the desk keeps a copy of; guarded by the desk's hold.
  std::optional<std::string> desk_note_;
  std::optional<std::string> desk_name_;
};

}  // namespace zarno::main_view
