#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "server/src/api/send_records.hpp"
#include "src/compose/message.hpp"

namespace zarno::app {
class App;
}

// The desk's copies of the messages that no draft or send holds yet: the one being written in the
// compose window, and those handed over for sending until the send is answered. A crash, a kill or
// a power cut takes the application state with it; these copies are what the next start finds.
//
// Each message is a copy of the desk (src/engine/desk.hpp): its record, "message.json", and one
// file for the bytes of each attachment it carries, written once. A copy goes once its message is
// kept as a draft, sent or discarded. Every function touches files and may block: call it from the
// blocking pool (or a test), never from the GTK thread, but `remove_apart`. Calls are ordered by
// the desk's one lock, so that a late copy of the window's message never overwrites a later
// stage.
namespace zarno::compose_view::unsent {

// How far the message had come when its copy was written.
enum class Stage {
  // Being written in the compose window.
  writing,
  // Handed over for sending, waiting out its undo time: not sent.
  queued,
  // Its undo time over, the send asked for and not yet answered.
  sending,
};

// A copy as found: how far its message had come, its id and what a draft keeps of it.
struct Copy {
  Stage stage = Stage::writing;
  std::string id;
  // The Message-ID of a message handed over for sending.
  std::optional<std::string> message_id;
  server::api::DraftRequest draft;
};

// Keeps the message's copy at that stage, replacing the one it had.
Result<void> write(const app::App& app, Stage stage, const compose::Message& message);

// Takes the copy of the message with that id away; having none is no error, and a failure is
// printed.
void remove(const app::App& app, std::string_view id);

// `remove` for the GTK thread: the copy goes on the blocking pool, by a task of the main window
// when one is open (at once otherwise).
void remove_apart(const app::App& app, std::string_view id);

// Copies the message of the compose window when it holds more than it opened with, and takes its
// copy away when it is back as it opened; nothing while the window holds no message. A failure is
// printed.
void copy_written(const app::App& app);

// `write` and `remove` on the blocking pool, for a task; a failure to write is printed.
async::Task<void> written(std::shared_ptr<const app::App> app, Stage stage,
                          compose::Message message);
async::Task<void> removed(std::shared_ptr<const app::App> app, std::string id);

// The copies that this process did not write: those a stop left behind. One that cannot be read
// is printed and left where it is.
std::vector<Copy> left_behind(const app::App& app);

}  // namespace zarno::compose_view::unsent
