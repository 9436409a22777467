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

  // Shows a notice that stays until another replaces it; detaches any undo.
  void show_notice(NoticeGlyph glyph, std::string text);
  // Shows a notice that clears itself 3 seconds later unless another was shown meanwhile; an
  // undo window's action stays attached.
  void flash(NoticeGlyph glyph, std::string text);
  // Pushes the notice record to the window: its text, its glyph, and "Undo" while an undo window
  // owns it.
  void render_notice() const;

  // ---- Thread list: render pass, rows, loading, selection, list actions

  // ---- Keys, overlays, menus and the command palette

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
  // Answers the request the dialog shows. When that one stopped waiting since it was drawn, the
  // dialog is drawn again instead, so no request is answered unseen.
  void answer_approval(bool approve);
  // Puts the dialog away until a request arrives or the member asks to review them.
  void close_approval();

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
