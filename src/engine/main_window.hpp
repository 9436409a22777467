#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/src/workflow_response.hpp"
#include "platform/src/async/task.hpp"
#include "ravu/core/ui/view.hpp"
#include "src/client/client.hpp"
#include "src/compose/start.hpp"

// The main window as the engine and the other windows reach it, which know it only through
// these interfaces: its controller implements them and the application state holds it.
namespace zarno::app {

// What the compose window needs of the main window: its layout form, its notice, its lists, its
// status bar, its undo windows and its road to the mail API. The compose window finds it through
// the application state's `main_window` slot (its tests' stand-in), else its `main`.

class MainWindow {
 public:
  virtual ~MainWindow() = default;

  // Whether the main window shows its phone form now. Takes the main window's state lock briefly.
  virtual bool phone() const = 0;
  // Shows the text as the main window's notice with the named glyph ("send", "error").
  virtual void flash(std::string_view glyph, std::string text) = 0;
  // The same as a notice that stays until another replaces it, for what must be seen.
  virtual void show_notice(std::string_view glyph, std::string text) = 0;
  // Starts one refresh pass of the main window, which reloads its lists.
  virtual void refresh() = 0;
  // Redraws the status bar, which counts the messages waiting and being sent.
  virtual void render_bar() = 0;
  // Opens an undo window with that id, notice text and glyph; when it ends, `then` runs with
  // true unless the user took it back. The undo window owns `then` and what it holds.
  virtual void undo_window(std::uint64_t id, std::string text, std::string_view glyph,
                           std::function<async::Task<void>(bool run)> then) = 0;
  // Deletes a draft behind its undo window ("Draft deleted"), closing the compose window when it
  // shows that draft.
  virtual void delete_draft(std::string id, bool stored) = 0;
  // A client of the mail API through the main window.
  virtual client::Client client() const = 0;
  // Runs the task on the main window's runtime by itself: no undo window holds it, so neither a
  // quit nor a switch of workspace waits for it.
  virtual void run_apart(async::Task<void> task) = 0;
};

// The open main window as the engine and the settings window reach it: what the compose window
// needs of it, and its native window, its drawing and the requests the other windows pass on.
// Held by the application state's `main`; every member may be called from any thread unless the
// controller's own comment says otherwise.
class OpenMainWindow : public MainWindow {
 public:
  // The native window, for its theme and its held keys.
  virtual const std::shared_ptr<ravu::ui::NativeWindow>& window() const = 0;
  // Opens the message of a clicked desktop notification, once.
  virtual void open_notification() = 0;
  // Draws the window again, and its command palette alone.
  virtual void render() = 0;
  virtual void render_palette() = 0;
  // Shows the waiting approval requests again, also when the user had put them off.
  virtual void show_approvals() = 0;
  // Opens the compose window with the start, when the member may write.
  virtual void compose(compose::Start start) = 0;
  // Switches to the workspace of the id, as the account menu does.
  virtual void switch_workspace(std::string id) = 0;
  // Renames that the settings window reports, followed once the workflow knows the new names.
  virtual void track_view_rename(
      std::optional<std::pair<std::string, std::optional<std::string>>> rename) = 0;
  virtual void track_space_rename(const std::string& old, const model::WorkflowResponse* before,
                                  const model::WorkflowResponse* after) = 0;
  virtual void cancel_space_rename() = 0;
};

}  // namespace zarno::app
