#pragma once

// The retained state of the native UI runtime: one record per open window, behind the runtime's
// one lock. Included by this folder's .cpp files only.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/src/async/cancel.hpp"
#include "platform/src/async/notify.hpp"
#include "platform/src/async/queue.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/json/value.hpp"
#include "ravu/core/ui/action.hpp"
#include "ravu/core/ui/descriptor.hpp"
#include "ravu/core/ui/design.hpp"
#include "ravu/core/ui/diff.hpp"
#include "ravu/core/ui/focus.hpp"
#include "ravu/core/ui/framework.hpp"
#include "ravu/core/ui/view_error.hpp"

namespace ravu::ui {

class ViewHandle;

// What changed in an input since the last flush: nothing, some rows (by position), some rows
// taken out (kept in `WindowState::sent_removed`), rows added at the end (past
// `WindowState::sent_size`) with some of the rows before them (by position), or the whole value.
// A whole-value mark replaces the others.
struct Changed {
  enum class Mark { unchanged, rows, removed, appended, value };
  Mark mark = Mark::unchanged;
  std::set<std::size_t> rows;
  // What the host builds a whole value's rows from.
  ListBase base = ListBase::shown;
  // The value is the rows the host held aside, put back as they were: the host is told to show
  // them again and sent no row. Any other change of the value first keeps them aside again.
  bool restored = false;
};

// What window code waits on: the user's close request and the end of the window's state.
struct WindowSignals {
  platform::async::Notify close_requested;
  platform::async::CancelSource token;
  platform::async::Notifier closed_wake;
};

struct WindowState {
  const ViewDescriptor* view = nullptr;

  // What the application holds, one value per input.
  std::vector<platform::json::Value> values;
  // What the host was last sent. While an input's value is what was sent, which after a flush is
  // the rule, the value is held once: `sent` holds nothing for it, and `sent_rows` the rows that
  // the application has replaced since, by position, as they were sent. Read it through
  // `sent_input` and `LentSent`.
  std::vector<platform::json::Value> sent;
  std::vector<bool> sent_is_value;
  std::vector<std::map<std::size_t, platform::json::Value>> sent_rows;
  // Likewise the rows the application has taken out since, with their positions as sent, in
  // order; never at the same time as `sent_rows`.
  std::vector<std::vector<std::pair<std::size_t, platform::json::Value>>> sent_removed;
  // Likewise how many of the rows the host holds, when the application has added rows at the end
  // since; never at the same time as `sent_removed`.
  std::vector<std::optional<std::size_t>> sent_size;
  // The rows the host holds aside for a list input's nodes (see `ListBase`), by input.
  std::map<std::size_t, platform::json::Array> aside;
  std::vector<Changed> changes;
  std::vector<bool> echoed;
  EchoTable echo_sequences;
  // The edit whose action runs now, with the number reported for its value before it, and the
  // thread that runs the action: a value set from another thread meanwhile was read before the
  // edit was in.
  struct RunningEcho {
    EchoKey key;
    std::uint64_t before = 0;
    std::thread::id thread;
  };
  std::optional<RunningEcho> running_echo;

  std::vector<platform::json::Object> queued_first;
  std::vector<platform::json::Object> queued_second;

  FocusBook focus;
  // The focus asked for waits for its control, which a later batch shows.
  bool focus_coming = false;

  std::optional<std::string> size_class;
  std::optional<std::string> delivered_class;
  std::optional<bool> compact;

  std::optional<std::uint64_t> last_answered_batch;
  // The last key hold of the host whose event has been handled, until a batch tells the host.
  std::optional<std::uint64_t> answered_hold;
  std::uint64_t told_hold = 0;  // The last key hold a batch has answered.
  // The key hold of the event whose action runs now, and the window that the keys held after
  // it go to (see NativeWindow::pass_held_keys), until a batch answers that hold.
  std::optional<std::uint64_t> running_hold;
  std::optional<std::string> keys_to;
  std::uint64_t next_batch = 1;
  std::size_t holds = 0;
  // A flush is owed: a task for it is on its way, or a hold held it back and its last release
  // sends it.
  bool flush_scheduled = false;
  bool opening = true;
  bool design_pending = false;

  std::shared_ptr<const Dispatcher> dispatcher;
  std::shared_ptr<WindowSignals> signals;
  std::optional<platform::async::queue::Sender<std::string>> batch_sink;
  std::optional<platform::async::JoinHandle<void>> batch_task;
};

// One event record text as the host sent it.
using UiMessage = std::string;

struct Registration {
  const ViewDescriptor* descriptor = nullptr;
  std::function<std::shared_ptr<const Dispatcher>(ViewHandle)> factory;
};

struct State {
  std::unordered_map<std::string, Registration> views;
  std::map<owner::WindowOwner, WindowState> windows;
  DesignState design = DesignState::make({}, {});
};

// The runtime's shared part, held by NativeUi and by every handle.
struct Inner {
  platform::async::Runtime* runtime = nullptr;
  std::shared_ptr<WindowRuntime> framework;
  std::shared_ptr<UiDiagnostics> diagnostics;
  persistence::PersistenceManager persistence;
  // The fonts that every design carries, whatever its look: the icon font's cached copy.
  std::vector<std::string> base_fonts;
  std::optional<platform::async::queue::Sender<UiMessage>> events;

  std::mutex mutex;
  State state;

  WindowState* window(const owner::WindowOwner& owner) {
    auto found = state.windows.find(owner);
    return found == state.windows.end() ? nullptr : &found->second;
  }
};

// The log target of the runtime's diagnostics.
inline constexpr std::string_view kTarget = "ravu::ui";

// Spawns a task that flushes the window. The caller has set its flush-scheduled flag.
void schedule_flush(const std::shared_ptr<Inner>& shared, owner::WindowOwner owner);

// Builds and sends one batch of the window's accumulated changes, if it has any and no batch
// hold is active; while one is, the last release of the holds sends it.
void flush(const std::shared_ptr<Inner>& shared, const owner::WindowOwner& owner);

// Numbers the operations as the window's next batch and queues the text for the host. Under the
// lock.
void emit_batch(Inner& shared, const owner::WindowOwner& owner, WindowState& window,
                platform::json::Array ops);

// What the host was last sent of the input.
const platform::json::Value& sent_input(WindowState& window, std::size_t index);

// Keeps what was sent of the input before the application replaces its value.
void keep_sent(WindowState& window, std::size_t index);

// Takes the rows with these keys out of a list input that the host holds as it stands, keeping
// them for the flush, which tells the host to remove them; false, changing nothing, when the
// input has other changes since the last flush, and the caller replaces the value instead.
bool take_out_rows(WindowState& window, std::size_t index, std::string_view key_field,
                   const std::set<std::string, std::less<>>& keys);

// Puts the rows at the end of a list input, for the flush to insert them alone; when the input
// has changes since the last flush that allow no such thing, its value is replaced instead.
void append_rows(WindowState& window, std::size_t index, platform::json::Array rows);

// Keeps the row at the position as it was sent before the application replaces it; a row added
// since holds nothing that was sent.
void keep_sent_row(WindowState& window, std::size_t index, std::size_t position);

// Records that the host now holds the input's value.
void value_sent(WindowState& window, std::size_t index);

// Records that the host now holds every input's value.
void all_values_sent(WindowState& window);

// Lends every value that is also what was sent to `window.sent` for the object's life, so that
// code reading all inputs at once sees what was sent. `values` must not be read meanwhile.
class LentSent {
 public:
  explicit LentSent(WindowState& window);
  ~LentSent();
  LentSent(const LentSent&) = delete;
  LentSent& operator=(const LentSent&) = delete;

 private:
  WindowState& window_;
};

// Sets the flush-scheduled flag of a changed window and says whether the caller must schedule a
// flush once it has released the lock.
bool mark_for_flush(WindowState& window);

}  // namespace ravu::ui

namespace ravu::ui {

// The operations of a window's first batch: design, the tree, the initial rows, size and focus.
// Resets the window's change bookkeeping.
platform::json::Array initial_ops(const DesignState& design, WindowState& window);

// Appends the queued one-shot operations and at most one focus operation.
void append_focus_op(WindowState& window, platform::json::Array& ops);

// The "size-class" operation, once the host has reported a window size.
std::optional<platform::json::Object> size_op(const WindowState& window);

// Records a new size class and sends at once, as a batch of its own, what follows from it.
void record_size_class(Inner& shared, const owner::WindowOwner& owner, WindowState& window,
                       std::optional<std::string> size_class);

// Whether an event of a node in the row with that key may still be accepted: the row is both in
// what the host was sent and in what the application holds now.
bool live_row(WindowState& window, std::uint32_t node, std::string_view key);

// Handles one event record of the host. Runs on the event worker only.
void process_event(const std::shared_ptr<Inner>& shared, std::string_view text);

}  // namespace ravu::ui
