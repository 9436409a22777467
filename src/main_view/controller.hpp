#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/async/runtime.hpp"
#include "platform/src/async/task.hpp"
#include "ravu/core/ui/view.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/workspaces/sync_control.hpp"
#include "src/client/client.hpp"
#include "src/client/engine_application.hpp"
#include "src/client/invoke.hpp"
#include "src/engine/app.hpp"
#include "src/main_view/drawn.hpp"
#include "src/main_view/state.hpp"
#include "src/text/palette.hpp"

namespace zarno::main_view {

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
class MainView {
 public:
  struct Parts {
    std::shared_ptr<app::App> app;
    ravu::ui::ViewHandle handle;
    std::shared_ptr<ravu::ui::NativeWindow> window;
    std::shared_ptr<client::Invoke> invoke;
    async::Runtime* runtime = nullptr;
  };

  explicit MainView(Parts parts, std::weak_ptr<MainView> me);
  MainView(const MainView&) = delete;
  MainView& operator=(const MainView&) = delete;

  const std::shared_ptr<app::App>& app() const { return app_; }
  const ravu::ui::ViewHandle& handle() const { return handle_; }
  const std::shared_ptr<ravu::ui::NativeWindow>& window() const { return window_; }
  const std::shared_ptr<client::Invoke>& invoke() const { return invoke_; }
  // A client of the API for this window.
  client::Client client() const { return client::Client(invoke_, application_); }

  // The window state, locked for as long as the guard lives.
  Locked<MainState> state() { return {state_mutex_, state_}; }
  // The rows the thread list last drew, locked; take it after the state lock, never before.
  Locked<stream::Drawn> drawn() { return {drawn_mutex_, drawn_}; }

  // A strong reference to this view, or null when the window is going away.
  std::shared_ptr<MainView> strong() const { return me_.lock(); }
  // Starts a detached task on the window's runtime, unless the window is going away: `make`
  // receives a strong reference and returns the task.
  template <class Make>
  bool start(Make make) const {
    auto me = strong();
    if (!me) return false;
    runtime_->spawn(make(std::move(me))).detach();
    return true;
  }

  // ---- Refresh stage, view counts, badge and check mail

  // ---- Sign-in and the status words

  // ---- Window shell: start-up, refresh loop, bar, notices, navigation, workspaces, layout

  // ---- Thread list: render pass, rows, loading, selection, list actions

  // ---- Keys, overlays, menus and the command palette

  // Draws the overlay layer from the state: the hold-until, move, approve-to, delete-forever,
  // sign-out and key-help dialogs. Takes the state lock for a moment; call it without.
  void render_overlays();
  // Opens the hold-until dialog for the targets with every choice reset, replacing an open one;
  // `batch` ties it to the multi-selection frozen now. Draws the overlays in one batch.
  void open_hold(std::vector<Target> targets, bool batch);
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
  void render_palette();
  // The palette's places for the typed text; the caller holds the state lock and passes the
  // state and the workflow it took before locking. Takes the application's locks one at a time.
  std::vector<text::Place> places(const MainState& state, const model::WorkflowResponse* workflow,
                                  std::string_view typed) const;
  // The palette's places for what is typed, and the position of the lit one.
  struct PaletteAt {
    std::vector<text::Place> places;
    std::optional<std::size_t> lit;
  };
  PaletteAt palette_at();
  // The palette's typed text changed: the first match is lit again.
  void palette_typed_changed(std::string text);
  // A row of the palette's lists was selected by the pointer or the keys: it is lit.
  void destination_selected(const std::vector<std::string>& keys);
  // Loads the view counts for the palette's tiles and draws them; a failure zeroes the requests
  // waiting and keeps the counts.
  static async::Task<void> count_tiles(std::shared_ptr<MainView> view);

  // Arms the "g" chord for one second, unless a hold, purge or help dialog is open.
  void g_key();

  // ---- Reader, approvals, batch verbs, bulk runs and undo

 private:
  std::shared_ptr<app::App> app_;
  ravu::ui::ViewHandle handle_;
  std::shared_ptr<ravu::ui::NativeWindow> window_;
  std::shared_ptr<client::Invoke> invoke_;
  mutable client::EngineApplication application_;
  async::Runtime* runtime_;
  std::weak_ptr<MainView> me_;

  std::mutex state_mutex_;
  MainState state_;
  std::mutex drawn_mutex_;
  stream::Drawn drawn_;
};

}  // namespace zarno::main_view
