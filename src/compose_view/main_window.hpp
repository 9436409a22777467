#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/src/async/task.hpp"
#include "src/client/client.hpp"

// What the compose window needs of the main window: its layout form, its notice, its lists, its
// status bar, its undo windows and its road to the mail API. The main window's controller
// implements it and is found through the application state's `main_window` slot.
namespace zarno::compose_view {

class MainWindow {
 public:
  virtual ~MainWindow() = default;

  // Whether the main window shows its phone form now. Takes the main window's state lock briefly.
  virtual bool phone() const = 0;
  // Shows the text as the main window's notice with the named glyph ("send", "error").
  virtual void flash(std::string_view glyph, std::string text) = 0;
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

}  // namespace zarno::compose_view
