#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/src/async/task.hpp"
#include "src/compose/message.hpp"
#include "src/engine/app.hpp"

// The compose window as the engine and the other windows reach it, which know it only through
// these interfaces: its controller implements `ComposeWindow`, the compose window's own
// `Composer` works the application state's compose slot, and the program puts that in place.
namespace zarno::app {

// The open compose window: what the other windows ask of it. Held by the application state's
// `compose_window`; any thread may call it.
class ComposeWindow {
 public:
  virtual ~ComposeWindow() = default;

  // Whether the window has been shown (after the editor's first report).
  virtual bool shown() const = 0;
  // Sets every input from the message, the identities and the main window's form.
  virtual void render() = 0;
  // Has the body editor draw in the colour scheme the user holds now, keeping what is written in
  // it and its caret.
  virtual void follow_scheme() = 0;
};

// What the other windows do with the message being written, whether its window is open or not.
// The program installs the compose window's own (`App::install_composer`); any task may call it.
class Composer {
 public:
  virtual ~Composer() = default;

  // Opens the compose window for the message, or reuses the open one: the message it held is
  // kept or dropped by the draft rule first.
  virtual async::Task<void> open(std::shared_ptr<App> app, compose::Message message) const = 0;
  // Closes the compose window without saving when it shows that draft, and gives its message to
  // the caller, which owns its content from here.
  virtual std::optional<compose::Message> discard_draft(App& app,
                                                        std::string_view draft_id) const = 0;
  // Takes back the send of that draft that waits out its undo time: its window ends without
  // sending, and its message, with the words written last, is the caller's from here, as
  // `discard_draft` gives it. None when no send of the draft waits.
  virtual std::optional<App::WaitingSend> withdraw_send(App& app,
                                                        std::string_view draft_id) const = 0;
  // Drops the message being written, and closes its window unsaved: it was written as an account
  // that has signed out, and nothing of it is sent or saved.
  virtual void drop(App& app) const = 0;
  // Puts the message being written away before the workspace changes or the application quits:
  // saved or dropped by the draft rule and the window closed. False when a message could not be
  // saved: it stays (its error shown), and the switch or quit must not go ahead.
  virtual async::Task<bool> put_away(std::shared_ptr<App> app) const = 0;
  // Puts what the last run of the program left unsent or unsaved in Drafts, once for each opening
  // of a workspace, and says so in the main window.
  virtual async::Task<void> recover(std::shared_ptr<App> app,
                                    std::shared_ptr<MainWindow> main) const = 0;
};

// The id of the message being written, or none.
std::optional<std::string> written_id(App& app);

// Asks a question, the sign-out's, over the message being written: the message is put away as a
// draft and its window closed first, so that the question stands in front and takes the keys, and
// `ask` is given the draft, for Cancel to open it again. Without a message the question is asked
// at once, with no draft; a message that cannot be saved stays open, its error shown, and nothing
// is asked. `view` is the asking window's controller, on whose runtime the putting away runs.
template <class View>
void ask_over_message(View& view, void (*ask)(View&, std::optional<std::string>)) {
  auto draft = written_id(*view.app());
  if (!draft) {
    ask(view, std::nullopt);
    return;
  }
  view.start([ask, draft = std::move(*draft)](std::shared_ptr<View> me) {
    return [](std::shared_ptr<View> me, void (*ask)(View&, std::optional<std::string>),
              std::string draft) -> async::Task<void> {
      if (co_await me->app()->composer().put_away(me->app())) ask(*me, std::move(draft));
    }(std::move(me), ask, draft);
  });
}

}  // namespace zarno::app
