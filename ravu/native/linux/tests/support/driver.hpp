#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "platform/src/json/value.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "ravu/native/linux/nodes/node.hpp"

// Drives one native window of node trees the way a user and the runtime would, for tests only:
// batches in, event records out, nodes found by accessible id, acts, real key presses and
// screenshots. Runs inside `run_application`, on the main thread. Any "error" answer that the test
// did not ask for fails the test, as GLib criticals and style sheet errors do.
namespace ravu::native::testing {

namespace json = platform::json;

class WindowDriver {
 public:
  // Opens a native window of that size and generation; shown unless asked otherwise. Its batches
  // name it by `label`, as the runtime names its windows; `icon` is the icon file it is given.
  explicit WindowDriver(int width = 480, int height = 320, std::uint64_t generation = 1,
                        bool shown = true, std::string label = "main", std::string icon = {});
  ~WindowDriver();
  WindowDriver(const WindowDriver&) = delete;
  WindowDriver& operator=(const WindowDriver&) = delete;

  int id() const { return id_; }
  std::uint64_t generation() const { return generation_; }
  GtkWindow* window() const;
  // The window's UI state; null before its first batch.
  nodes::UiState* state() const;

  // Sends the operations (a JSON array text) as the next batch; its answer record's "event" is
  // "applied" or "error" (then with "message"). An error fails the test unless it is expected.
  json::Object apply(std::string_view ops);
  // The same for an answer the test expects to be an error: its message.
  std::string apply_failing(std::string_view ops);
  // Sends a whole batch text as it is, with no check of its answer.
  void send(std::string_view text);

  // The event records this window sent since the last `clear_events`, in order.
  std::vector<json::Object> events() const;
  // The records of one event name.
  std::vector<json::Object> events(std::string_view name) const;
  void clear_events();

  // The live node whose accessible id is `ref`, or null.
  nodes::Node* find(std::string_view ref) const;
  // The node's state as an agent reads it.
  nodes::AgentState read(std::string_view ref) const;
  // Runs an act on the node and waits for its answer: the error text, or none on success.
  std::optional<std::string> act(std::string_view ref, std::string_view action,
                                 const json::Object& args = {});

  // Waits, running the main loop, until the condition holds or the deadline passes.
  bool wait_for(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Waits until the window is mapped, focused and has painted.
  bool wait_shown();
  // Presses real keys through the X server, as `xdotool key` names them ("ctrl+k", "space").
  bool press_keys(std::string_view keys);
  // Renders the window as GTK draws it now into a PNG file.
  bool screenshot(const std::string& path);

 private:
  std::uint64_t next_batch();

  int id_ = 0;
  std::uint64_t generation_ = 1;
  std::string label_;
  std::uint64_t next_batch_ = 1;
};

// Where a test keeps its screenshots: the folder that RAVU_TEST_SCREENSHOTS names, for a person to
// look at, or else a temporary one that goes with the test, so that the pictures are still taken.
class ScreenshotFolder {
 public:
  ScreenshotFolder();
  std::string operator/(std::string_view name) const;

 private:
  platform::TempDir scratch_;
  std::string path_;
};

// Shows the operations in a window of that size under the forced light scheme and then the dark
// one, saves "<name>-light.png" and "<name>-dark.png" in a screenshot folder and expects the window
// bright in light and dim in dark. `ready`, when given, waits until the tree has settled and fails
// the test by returning false. The desktop's scheme is restored after. Inside `run_application`.
void expect_light_and_dark(std::string_view name, int width, int height, const std::string& ops,
                           const std::function<bool(WindowDriver&)>& ready = {});

}  // namespace ravu::native::testing
